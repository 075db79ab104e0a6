#include "db/DatabaseRestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "core/SystemErrorText.h"
#include "db/DatabaseCheck.h"
#include "db/DatabaseServices.h"
#include "db/RebuildBeside.h"

namespace patrimonio {

namespace {

const QString kWhenMade = QStringLiteral("quando a cópia foi feita");
// The word of a way back's scratch files: "<nome>.restaurando-1a2b3c4d.fdb".
const QString kRestoreScratch = QStringLiteral("restaurando");

RestoreError refused(const QString& reason) {
    return RestoreError(reason, false);
}

// A server running as another user reaches a file of this one only when everyone may read it
// and pass through every folder above it (a home folder is 0700).
bool reachableByAnyone(const QString& path) {
    const QFileInfo file(path);
    if (!file.permission(QFileDevice::ReadOther)) return false;
    for (QDir dir = file.absoluteDir();;) {
        if (!QFileInfo(dir.absolutePath()).permission(QFileDevice::ExeOther)) return false;
        if (dir.isRoot() || !dir.cdUp()) return true;
    }
}

// The copy as it was made: a file cut short or changed since is refused before anything.
void requireCopyAsMade(const BackupFile& copy) {
    const QFileInfo info(copy.path);
    if (!info.isFile()) {
        throw refused(
            QStringLiteral("a cópia %1 não existe mais").arg(QDir::toNativeSeparators(copy.path)));
    }
    if (info.size() != copy.bytes) {
        throw refused(QStringLiteral("a cópia %1 está danificada: tem %2 bytes, e tinha %3 quando "
                                     "foi feita")
                          .arg(QDir::toNativeSeparators(copy.path))
                          .arg(info.size())
                          .arg(copy.bytes));
    }
}

// The copy restored into the database file `into` (as the engine names it), read by the
// engine from its file or sent from here. Raises AppError with the engine's words.
void restoreCopy(DatabaseServices& services, const BackupFile& copy, RestoreTransport transport,
                 const QString& into, bool replace) {
    try {
        if (transport == RestoreTransport::ByPath) {
            services.restoreFrom(copy.path, into, replace);
            return;
        }
        QFile in(copy.path);
        // The system's reason, taken right after the call that failed.
        const auto unreadable = [&] {
            return AppError(QStringLiteral("a cópia %1 não pôde ser lida (%2)")
                                .arg(QDir::toNativeSeparators(copy.path),
                                     systemReasonOr(lastSystemError(), in.errorString())));
        };
        errno = 0;
        if (!in.open(QIODevice::ReadOnly)) throw unreadable();
        services.restoreStreamed(
            [&](char* bytes, qint64 room) {
                errno = 0;
                const qint64 got = in.read(bytes, room);
                if (got < 0) throw unreadable();
                return got;
            },
            into, replace);
    } catch (const DatabaseError& e) {
        throw AppError(QStringLiteral("o servidor não restaurou a cópia: %1")
                           .arg(withSystemReason(e.message().simplified())));
    }
}

// The restored copy, in the scratch database beside the file, holds every table's rows as
// they were when the copy was made.
void restoreBeside(DatabaseServices& services, RebuildBeside& rebuild, const BackupFile& copy,
                   RestoreTransport transport, bool dropOnceCounted) {
    try {
        restoreCopy(services, copy, transport, rebuild.scratchDatabase(), false);
        rebuild.proveRows(kWhenMade, QStringLiteral("na cópia restaurada"),
                          QStringLiteral("a cópia restaurada não tem as linhas que o banco tinha "
                                         "quando ela foi feita (%1)"),
                          dropOnceCounted);
    } catch (const AppError& e) {
        throw refused(e.message());
    }
}

// The server's own shutdown of the database: refused while anyone else is attached.
void shutDownOrRefuse(DatabaseServices& services) {
    try {
        services.shutDown();
    } catch (const DatabaseError& e) {
        throw refused(QStringLiteral("outro programa conectou-se ao banco e o servidor não pôde "
                                     "reservá-lo para a restauração (%1)")
                          .arg(e.message().simplified()));
    }
}

// Restored beside the database, proved, and renamed over it once the server's shutdown has
// made sure nobody is attached.
void restoreRenamed(DatabaseServices& services, RebuildBeside& rebuild, const BackupFile& copy,
                    RestoreTransport transport) {
    restoreBeside(services, rebuild, copy, transport, false);
    rebuild.giveOldFilesGroupAndMode(false);
    shutDownOrRefuse(services);
    try {
        rebuild.swap(QStringLiteral("o arquivo restaurado não pôde tomar o lugar do banco (%1)"));
    } catch (const AppError& e) {
        try {
            services.bringOnline();
        } catch (const AppError&) {
            // Already online is fine; anything else shows at the next connect.
        }
        throw refused(e.message());
    }
}

// The server's own replace over the database. It drops the database before it reads the
// copy: the copy is proved first, in a scratch database dropped once counted.
void restoreReplaced(DatabaseServices& services, RebuildBeside& rebuild, const BackupFile& copy,
                     RestoreTransport transport) {
    restoreBeside(services, rebuild, copy, transport, true);
    shutDownOrRefuse(services);
    try {
        restoreCopy(services, copy, transport, services.target().database, true);
    } catch (const AppError& e) {
        throw RestoreError(e.message(), true);
    }
}

}  // namespace

QString restoreRouteText(const Restore& restore) {
    const QString route =
        restore.route == RestoreRoute::NewFileRenamed
            ? QStringLiteral(
                  "restaurada num arquivo novo ao lado do banco, conferida e posta "
                  "no lugar dele")
            : QStringLiteral(
                  "provada numa restauração à parte e depois restaurada pelo "
                  "servidor por cima do banco");
    const QString transport = restore.transport == RestoreTransport::Streamed
                                  ? QStringLiteral("enviada ao servidor por este programa")
                                  : QStringLiteral("lida pelo servidor no seu arquivo");
    return route + QStringLiteral(", ") + transport;
}

QStringList removeKilledRestoreLeftovers(const QString& databaseString, const QString& user,
                                         const QString& password) {
    const ServerDatabase target = ServerDatabase::of(databaseString);
    if (!target.onThisMachine()) return {};
    QString file;
    try {
        file = DatabaseCheck(databaseString, user, password).fileName();
    } catch (const DatabaseError&) {
        return {};
    }
    // A bare path is the file this process opened itself.
    if (!QFileInfo(file).isFile() && target.server.isEmpty())
        file = QFileInfo(target.database).absoluteFilePath();
    if (!QFileInfo(file).isFile()) return {};
    const QString prefix = target.server.isEmpty() ? QString() : target.server + u':';
    return RebuildBeside::removeLeftovers(file, kRestoreScratch, prefix, user, password);
}

Restore restoreDatabase(const QString& databaseString, const QString& user, const QString& password,
                        const BackupFile& copy, const QMap<QString, qint64>& expectedRows,
                        const RestoreChoice& choice) {
    DatabaseServices services(databaseString, user, password);
    if (!services.target().onThisMachine()) {
        throw refused(QStringLiteral("o banco está no servidor %1, e este programa só restaura um "
                                     "banco que está neste computador")
                          .arg(services.target().server));
    }
    requireCopyAsMade(copy);

    std::optional<RebuildBeside> rebuild;
    try {
        rebuild.emplace(databaseString, user, password, kRestoreScratch, expectedRows);
    } catch (const DatabaseError& e) {
        throw refused(QStringLiteral("o banco não pôde ser aberto para a conferência (%1)")
                          .arg(e.message().simplified()));
    } catch (const AppError& e) {
        throw refused(e.message());
    }
    const QFileInfo fileInfo(rebuild->file());
    Restore done;
    done.file = rebuild->file();
    done.bytesBefore = fileInfo.isFile() ? fileInfo.size() : -1;
    done.tables = static_cast<int>(expectedRows.size());
    done.leftoversRemoved = rebuild->leftoversRemoved();
    const bool mayRename = fileInfo.isFile() && QFileInfo(fileInfo.absolutePath()).isWritable();
    done.route = choice.route.value_or(mayRename ? RestoreRoute::NewFileRenamed
                                                 : RestoreRoute::ServerReplace);
    done.transport = choice.transport.value_or(
        reachableByAnyone(copy.path) ? RestoreTransport::ByPath : RestoreTransport::Streamed);

    if (done.route == RestoreRoute::NewFileRenamed) {
        restoreRenamed(services, *rebuild, copy, done.transport);
    } else {
        restoreReplaced(services, *rebuild, copy, done.transport);
    }

    // Counted once more where the database now is.
    try {
        DatabaseCheck check(databaseString, user, password);
        done.differences = rowCountDifferences(expectedRows, check.rowCounts(), kWhenMade,
                                               QStringLiteral("agora"));
    } catch (const DatabaseError& e) {
        throw RestoreError(QStringLiteral("o banco restaurado não pôde ser aberto (%1)")
                               .arg(e.message().simplified()),
                           true);
    }
    done.bytesAfter = QFileInfo(done.file).isFile() ? QFileInfo(done.file).size() : -1;
    return done;
}

}  // namespace patrimonio
