#pragma once
// The log file of one command-line run, Log_Execucao_<data>_<hora>.txt in the program's files
// folder: its whole text as the terminal showed it (the progress line aside), which the
// operator reads in the morning. It is written whole (never half a file) each time the run
// saves it: after each database and at the end, so that a run killed in the night still leaves
// what it did up to its last database.

#include <QDateTime>
#include <QString>

namespace patrimonio {

class ExecutionLog {
public:
    // Named after `start` in `folder` (with its trailing separator); a name another run took in
    // the same second gets " (2)", " (3)"...
    ExecutionLog(const QString& folder, const QDateTime& start);

    const QString& path() const { return path_; }
    // Writes `text` as the file's whole content (UTF-8). Returns why it could not, empty when
    // it was saved.
    QString save(const QString& text) const;

    static QString fileName(const QDateTime& start);

private:
    QString path_;
};

}  // namespace patrimonio
