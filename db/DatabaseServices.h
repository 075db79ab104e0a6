#pragma once
// The jobs this program has a database's engine run on its own (the server, or the engine in
// this process for a bare path), each by its name: a backup, a restore, a shutdown, back
// online, a sweep. Every services request is assembled here and nowhere else; the waiting is
// db/ServiceManager's.

#include <QByteArray>
#include <QString>
#include <functional>

#include "db/ServiceManager.h"

namespace patrimonio {

class DatabaseServices {
public:
    // `databaseString`: "127.0.0.1/3052:/caminho/banco.fdb", or a bare path.
    DatabaseServices(const QString& databaseString, const QString& user, const QString& password);

    const ServerDatabase& target() const { return target_; }

    // The backup written by the engine itself into `file` (a path as the engine sees it).
    // `collectGarbage` false leaves the old versions of rows alone on the way. Raises
    // DatabaseError.
    void backupInto(const QString& file, bool collectGarbage = true);
    // The backup streamed to this process: each piece goes to `sink` as it comes, which may
    // raise to end it. Raises DatabaseError.
    using Sink = std::function<void(const char* bytes, qint64 length)>;
    void backupStreamed(const Sink& sink);

    // A copy restored into the database file `into` (as the engine names it): read by the
    // engine from `copy`, or sent from here by `source` (it fills at most `room` bytes and
    // returns how many, 0 at the end). `replace` drops a database already at `into` first;
    // otherwise only a new file is made. Raises DatabaseError with the engine's words, and
    // AppError when the engine did not say the restore went to its end.
    void restoreFrom(const QString& copy, const QString& into, bool replace);
    using Source = std::function<qint64(char* bytes, qint64 room)>;
    void restoreStreamed(const Source& source, const QString& into, bool replace);

    // The database's full shutdown: refused while anyone else is attached, and keeps everyone
    // out until it is online again or replaced. Raises DatabaseError.
    void shutDown();
    // Back online after a shutdown. Raises DatabaseError.
    void bringOnline();
    // A sweep: the old versions of rows no one reads any longer collected now. Raises
    // DatabaseError.
    void sweep();

private:
    ServiceManager attach() const;
    void restore(const QByteArray& from, const QString& into, bool replace, const Source& source);

    ServerDatabase target_;
    QString user_;
    QString password_;
};

}  // namespace patrimonio
