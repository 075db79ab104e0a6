#pragma once
// A way back the program did not see to its end (killed half-way, the machine switched off)
// leaves the target as the stop left it, and the operator does not know. A note in the copies
// folder, written as the way back begins and removed once its outcome is in the log view,
// outlives such a stop: the next time the program opens that database it says so, with where
// both copies are, and removes the half-made file the stop left beside the database. A lock
// beside the note, held by the process of the way back while it runs, tells a way back still
// under way in another window from one that was killed: only the latter is said.

#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>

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
    std::unique_ptr<QLockFile> running_;
};

// What the notes in `folder` say of ways back on `database` (another spelling of the same
// local file included) that did not finish, one text each; those notes are removed once read,
// and so are the half-made files those ways back left beside the database (through the
// database's engine, as `user`, where this process may not remove them).
QStringList takeUnfinishedRestores(const QString& folder, const QString& database,
                                   const QString& user, const QString& password);

}  // namespace patrimonio
