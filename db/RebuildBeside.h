#pragma once
// A database rebuilt into a new file beside its own, proved, and swapped in: the one routine
// of the compaction and of the way back. A scratch name beside the file (the same folder keeps
// the final rename on one file system, and the engine may create files there: it created the
// database), what a killed run of the same kind left there removed first, no other program
// attached, the rows proved table by table, the old file's group and mode given to the new
// one, and one rename. Whatever fails before the rename leaves the database where and as it
// was, and the scratch files go.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace patrimonio {

class RebuildBeside {
public:
    // Opens the database for the checks: refuses with AppError while another program is
    // attached to it, learns the file its engine opened, and the rows to prove: `expectedRows`
    // when given, else every user table's rows now. Then removes what a run of this `kind`
    // ("compactando", "restaurando") killed earlier left beside the file: its own names only.
    // Raises DatabaseError when the database cannot be opened.
    RebuildBeside(const QString& databaseString, const QString& user, const QString& password,
                  const QString& kind,
                  const std::optional<QMap<QString, qint64>>& expectedRows = std::nullopt);
    // The scratch files go unless the new file took the database's place.
    ~RebuildBeside();
    RebuildBeside(const RebuildBeside&) = delete;
    RebuildBeside& operator=(const RebuildBeside&) = delete;

    // The database file as its engine opened it (a link or an alias resolved).
    const QString& file() const { return file_; }
    const QMap<QString, qint64>& rows() const { return rows_; }
    const QStringList& leftoversRemoved() const { return leftovers_; }

    // Removes what a run of this `kind` killed earlier left beside `file` (the database file as
    // its engine opens it, reached by `databaseString`): its own names only, never whole, each
    // through the engine when this process may not remove it. Returns the files removed.
    static QStringList removeLeftovers(const QString& databaseString, const QString& file,
                                       const QString& kind, const QString& user,
                                       const QString& password);

    // Scratch files beside the database, of this run's own name: "<nome>.<kind>-1a2b3c4d.fbk";
    // the scratch database takes the file's own suffix.
    QString scratch(const QString& suffix) const;
    QString scratchDatabase() const;
    // The scratch database as the engine that holds the database opens it.
    QString scratchDatabaseString() const;

    // The scratch database holds the rows to prove, table by table; else AppError with
    // `message`, whose %1 takes the differences, each as "TABELA: 12 <before>, 10 <after>".
    // `drop` drops it through its engine once counted. Raises DatabaseError when it cannot be
    // opened.
    void proveRows(const QString& before, const QString& after, const QString& message,
                   bool drop = false);
    // The new file opens for whoever may open the old one: the old file's group (when that
    // cannot be given, AppError if `groupRequired`), then its permissions.
    void giveOldFilesGroupAndMode(bool groupRequired);
    // No other program on the database now; else AppError with `message`, whose %1 takes the
    // number of other attachments. Raises DatabaseError when it cannot be opened.
    void requireAlone(const QString& message) const;
    // The scratch database renamed over the file, in one step. Raises AppError with `failure`
    // (%1: the system's reason) when it cannot be, the file then still in its place.
    void swap(const QString& failure);

private:
    QString databaseString_, user_, password_;
    QString prefix_;  // "127.0.0.1/3052:" or empty for a bare path
    QString file_;
    QString stem_;  // "<folder>/<nome>.<kind>-1a2b3c4d"
    QString suffix_;
    QMap<QString, qint64> rows_;
    QStringList leftovers_;
    bool swapped_ = false;
};

}  // namespace patrimonio
