#pragma once
// A way back the program did not see to its end (killed half-way, the machine switched off)
// leaves the target as the stop left it, and the operator does not know. A note in the copies
// folder, written as the way back begins and removed once its outcome is in the log view,
// outlives such a stop: the next time the program opens that database it says so, with where
// both copies are.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace patrimonio {

// What a way back under way works with.
struct RestoreUnderWay {
    QString database;    // the database string it works on
    QString copyBefore;  // the copy made before the import
    QString copyNow;     // the copy of the target as it was when the way back began
    QString command;     // the command that restores the first copy by hand
    QDateTime started;
};

// The note in `folder`, written whole when made and removed when dropped.
class RestoreNote {
public:
    RestoreNote(const QString& folder, const RestoreUnderWay& restore);
    ~RestoreNote();
    RestoreNote(const RestoreNote&) = delete;
    RestoreNote& operator=(const RestoreNote&) = delete;

private:
    QString path_;
};

// What the notes in `folder` say of ways back on `database` (another spelling of the same
// local file included) that did not finish, one text each; those notes are removed once read.
QStringList takeUnfinishedRestores(const QString& folder, const QString& database);

}  // namespace patrimonio
