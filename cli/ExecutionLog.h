#pragma once
// The log file of one command-line run, Log_Execucao_<data>_<hora>.txt in the program's files
// folder: its whole text as the terminal showed it (the progress line aside), which the
// operator reads in the morning. Each line is appended and handed to the system as it is
// printed, so that a run killed or hung in the night leaves every line said until then (the
// copy of the target, the tables emptied, the last step reached). So the file is not written
// whole like the program's other files: a write that fails is cut back to the last whole line,
// never left half a line, and said; the lines after it are tried again with the next one, so a
// disk that has room again gets the log whole.

#include <QDateTime>
#include <QFile>
#include <QString>

#include "cli/ConsoleOutput.h"

namespace patrimonio {

class ExecutionLog {
public:
    // Named after `start` in `folder` (with its trailing separator); a name another run took in
    // the same second gets " (2)", " (3)"... Nothing is written yet.
    ExecutionLog(const QString& folder, const QDateTime& start);
    ~ExecutionLog();
    ExecutionLog(const ExecutionLog&) = delete;
    ExecutionLog& operator=(const ExecutionLog&) = delete;

    const QString& path() const { return path_; }

    // Appends what `transcript` holds beyond what was appended before (the run's text grows
    // only at its end, by whole lines). Returns the reason when the log stops being written
    // (once: the first failure since it was last whole), empty otherwise.
    QString follow(const QString& transcript);
    // Everything followed so far is in the file.
    bool whole() const { return failure_.isEmpty(); }
    // Why it is not ("<path>: o disco está cheio (No space left on device)"); empty when whole.
    const QString& failure() const { return failure_; }

    static QString fileName(const QDateTime& start);

private:
    QString path_;
    QFile file_;
    qsizetype charsWritten_ = 0;  // of the transcript
    qint64 bytesWritten_ = 0;     // in the file
    QString failure_;
    bool failureTold_ = false;
};

// The log following a console's transcript: a log that stops being written is said on the
// terminal at once, as an error line.
ConsoleOutput::Follower followerOf(ExecutionLog& log);

}  // namespace patrimonio
