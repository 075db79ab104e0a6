#include "db/DatabaseBackup.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <memory>

#include "core/Amounts.h"
#include "core/Errors.h"
#include "core/WholeFile.h"
#include "db/DatabaseServices.h"
#include "db/ServerCredentials.h"

namespace patrimonio {

namespace {

// The server writes the backup itself into the writer's temporary file: by far the fastest way
// (no stream through the wire protocol), possible when the server is on this machine and may
// write into the folder. False when it could not; the caller then has the backup streamed.
bool backupWrittenByTheServer(DatabaseServices& services, WholeFileWriter& writer) {
    if (!services.target().onThisMachine()) return false;
    try {
        services.backupInto(writer.temporaryName());
    } catch (const std::exception&) {
        // A folder the server's user may not write, a full disk, a server that sees another
        // file system: the stream is tried next, on a fresh temporary file.
        return false;
    }
    return writer.adoptWrittenByOther().ok();
}

void streamBackup(DatabaseServices& services, WholeFileWriter& writer,
                  const std::function<void(qint64)>& progress) {
    services.backupStreamed([&](const char* bytes, qint64 length) {
        if (const FileWrite w = writer.append(bytes, length); !w.ok()) {
            throw AppError(QStringLiteral("o arquivo não pôde ser gravado (%1)").arg(w.detail));
        }
        if (progress) progress(writer.written());
    });
}

void openOrRefuse(WholeFileWriter& writer) {
    if (const FileWrite opened = writer.open(); !opened.ok()) {
        throw AppError(QStringLiteral("a pasta não aceita o arquivo (%1)").arg(opened.detail));
    }
}

}  // namespace

BackupFile backupDatabase(const QString& databaseString, const QString& user,
                          const QString& password, const QString& file,
                          const std::function<void(qint64)>& progress, BackupRoute route) {
    DatabaseServices services(databaseString, user, password);

    // The file first: a folder that cannot take it stops everything before the server works.
    auto writer = std::make_unique<WholeFileWriter>(file);
    openOrRefuse(*writer);
    if (route == BackupRoute::Streamed || !backupWrittenByTheServer(services, *writer)) {
        // Whatever the server left in the first temporary file goes with it.
        writer = std::make_unique<WholeFileWriter>(file);
        openOrRefuse(*writer);
        streamBackup(services, *writer, progress);
    } else if (progress) {
        progress(writer->written());
    }
    if (writer->written() == 0) {
        throw AppError(QStringLiteral("o servidor não enviou nada da cópia"));
    }
    // A name that exists is never replaced: the copy takes the next free numbered name.
    const FileWrite committed = writer->commitUnderFreeName();
    if (!committed.ok()) {
        throw AppError(QStringLiteral("o arquivo não pôde ser gravado (%1)").arg(committed.detail));
    }
    return {writer->path(), QFileInfo(writer->path()).size()};
}

QString backupFileName(const QString& databaseString, const QDateTime& when) {
    const QString file = QFileInfo(ServerDatabase::of(databaseString).database).completeBaseName();
    return file + u'_' + when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".fbk");
}

namespace {

// Free bytes on the disk of `folder`; -1 when the system does not say.
qint64 freeBytes(const QString& folder) {
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.isReady() ? disk.bytesAvailable() : -1;
}

QString quoted(const QString& path) {
    return u'"' + path + u'"';
}

// gbak through a server, with the user and password it takes: the public built-in password as
// it is; the package's server's is read from its file by the shell that runs the command, so
// that it never stands on a command line nor in a log.
QString gbakThroughServer(const QString& databaseString, const QString& user,
                          const QString& password, const QString& copy, const QString& into) {
    const ServerCredentials credentials = credentialsFor(databaseString);
    if (credentials.from == ServerCredentials::From::BuiltIn && password == kBuiltInPassword) {
        return QStringLiteral("gbak -c -user %1 -password %2 %3 %4")
            .arg(user, password, quoted(copy), quoted(into));
    }
    return QStringLiteral("( . %1; export ISC_USER ISC_PASSWORD; gbak -c %2 %3 )")
        .arg(quoted(credentials.file.isEmpty() ? packagePasswordFile() : credentials.file),
             quoted(copy), quoted(into));
}

}  // namespace

HandRestore handRestore(const BackupFile& copy, const QString& databaseString, const QString& user,
                        const QString& password, qint64 bytesNeeded) {
    const ServerDatabase target = ServerDatabase::of(databaseString);
    const QFileInfo original(target.database);
    const QString name = original.completeBaseName() + QStringLiteral("_restaurado.fdb");
    const QString targetFolder = original.absolutePath();
    const QString beside = targetFolder + u'/' + name;
    HandRestore r{
        gbakThroughServer(databaseString, user, password, copy.path,
                          target.server.isEmpty() ? beside : target.server + u':' + beside),
        {}};
    if (bytesNeeded <= 0 || !target.onThisMachine()) return r;

    const QString needed = sizeText(bytesNeeded);
    const qint64 targetFree = freeBytes(targetFolder);
    if (targetFree < 0 || targetFree >= bytesNeeded) {
        r.room =
            QStringLiteral("o arquivo restaurado precisa de cerca de %1 livres em %2%3")
                .arg(needed, targetFolder,
                     targetFree < 0 ? QString()
                                    : QStringLiteral(", que tem %1").arg(sizeText(targetFree)));
        return r;
    }
    const QString copyFolder = QFileInfo(copy.path).absolutePath();
    const qint64 copyFree = freeBytes(copyFolder);
    if (copyFree >= bytesNeeded) {
        // Restored by this user's own engine: the file is the operator's, in the operator's
        // folder, which the server's user may not be able to write.
        const QString into = copyFolder + u'/' + name;
        r.command = QStringLiteral("gbak -c %1 %2").arg(quoted(copy.path), quoted(into));
        r.room =
            QStringLiteral(
                "o arquivo restaurado precisa de cerca de %1 livres; a pasta do "
                "banco (%2) tem só %3, por isso o comando restaura na pasta da "
                "cópia (%4), que tem %5")
                .arg(needed, targetFolder, sizeText(targetFree), copyFolder, sizeText(copyFree));
        return r;
    }
    r.room = QStringLiteral(
                 "o arquivo restaurado precisa de cerca de %1 livres, e nem a pasta do "
                 "banco (%2, %3 livres) nem a pasta da cópia (%4, %5 livres) têm "
                 "isso: libere espaço numa delas antes de restaurar")
                 .arg(needed, targetFolder, sizeText(targetFree), copyFolder,
                      copyFree < 0 ? QStringLiteral("?") : sizeText(copyFree));
    return r;
}

QString restoreCommand(const BackupFile& copy, const QString& databaseString, const QString& user,
                       const QString& password) {
    return handRestore(copy, databaseString, user, password, 0).command;
}

}  // namespace patrimonio
