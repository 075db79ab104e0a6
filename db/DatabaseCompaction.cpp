#include "db/DatabaseCompaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "core/Errors.h"
#include "core/SystemErrorText.h"
#include "core/WholeFile.h"
#include "db/Connection.h"
#include "db/DatabaseServices.h"
#include "db/RebuildBeside.h"

namespace patrimonio {

namespace {

// Byte for byte.
bool sameBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    if (fa.size() != fb.size()) return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kChunk);
        if (x.isEmpty() || x != fb.read(kChunk)) return false;
    }
    return true;
}

// Keeps the old file whole under the first free numbered name of `wanted`: a second name for
// the same file where the file system allows one (instant, and the file stays in its place
// until the new one replaces it), else a copy written whole and compared byte for byte.
QString keepWhole(const QString& file, const QString& wanted) {
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = numberedFileName(wanted, n);
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink()) continue;
        std::error_code error;
        std::filesystem::create_hard_link(fsPath(file), fsPath(candidate), error);
        if (!error) return candidate;
        if (error == std::errc::file_exists) continue;
        break;  // another file system, or one without links: a copy then
    }
    QFile in(file);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("o arquivo %1 não pôde ser lido para guardar uma cópia (%2)")
                           .arg(file, systemReasonOr(lastSystemError(), in.errorString())));
    }
    WholeFileWriter writer(wanted);
    FileWrite written = writer.open();
    constexpr qint64 kChunk = 1 << 20;
    while (written.ok() && !in.atEnd()) {
        errno = 0;
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty()) {
            const int error = lastSystemError();
            const QString reason = systemReasonOr(error, in.errorString());
            written = {FileWrite::Failure::Write, QStringLiteral("%1: %2").arg(file, reason),
                       reason, error};
            break;
        }
        written = writer.append(chunk.constData(), chunk.size());
    }
    if (written.ok()) written = writer.commitUnderFreeName();
    if (!written.ok()) {
        throw AppError(QStringLiteral("o arquivo atual não pôde ser guardado em %1 (%2)")
                           .arg(wanted, written.detail));
    }
    if (!sameBytes(file, writer.path())) {
        QFile::remove(writer.path());
        throw AppError(QStringLiteral("a cópia do arquivo atual em %1 não confere com ele")
                           .arg(writer.path()));
    }
    return writer.path();
}

// Runs f; the engine's refusal becomes the reason in the operator's words.
void step(const QString& what, const std::function<void()>& f) {
    try {
        f();
    } catch (const DatabaseError& e) {
        throw AppError(
            QStringLiteral("%1: %2").arg(what, withSystemReason(e.message().simplified())));
    }
}

}  // namespace

CompactionEstimate estimateCompaction(Connection& connection) {
    connection.Open();
    // The old versions of rows a change left behind (the photos a pass replaced, with every
    // page of theirs) count as pages in use until the engine collects them, which it does in
    // its own time: a sweep collects them now, so that the pages in use are those of the
    // database as it stands, which is what a restore writes again.
    bool swept = true;
    try {
        DatabaseServices(connection.databaseString(),
                         connection.openedParameter(QStringLiteral("USER_NAME")),
                         connection.openedParameter(QStringLiteral("PASSWORD")))
            .sweep();
    } catch (const DatabaseError&) {
        // Without it the pages in use may be many times what a restore writes: no number.
        swept = false;
    }
    const std::vector<std::int64_t> sizes =
        connection.numbers(QStringLiteral("SELECT MON$PAGE_SIZE, MON$PAGES FROM MON$DATABASE"));
    const qint64 pageSize = sizes.size() == 2 ? sizes[0] : 0;
    const qint64 pages = sizes.size() == 2 ? sizes[1] : 0;
    const qint64 used = connection.pagesInUse().value_or(pages);
    return {pages * pageSize, swept ? std::min(used, pages) * pageSize : 0};
}

QString keptDatabaseName(const QString& file, const QDateTime& when) {
    const QFileInfo info(file);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return info.completeBaseName() + u'_' + when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           suffix;
}

Compaction compactDatabase(const QString& databaseString, const QString& user,
                           const QString& password, const QString& copiesFolder,
                           const QDateTime& when) {
    DatabaseServices services(databaseString, user, password);
    if (!services.target().onThisMachine()) {
        throw AppError(QStringLiteral("o banco está no servidor %1, e este programa só compacta "
                                      "um arquivo que está neste computador")
                           .arg(services.target().server));
    }
    // What the old file holds, with no one else on it.
    RebuildBeside rebuild(databaseString, user, password, QStringLiteral("compactando"));
    const QString& file = rebuild.file();
    if (!QFileInfo(file).isFile()) {
        throw AppError(QStringLiteral("o arquivo %1 não está ao alcance deste programa").arg(file));
    }
    const qint64 bytesBefore = QFileInfo(file).size();

    // The backup and the restore are both made by the engine that holds the database (the
    // server, or this process's own for a bare path): the files never travel through the
    // client, and the new file belongs to whoever owns the database's engine.
    const QString backup = rebuild.scratch(QStringLiteral("fbk"));
    step(QStringLiteral("a cópia de segurança do banco falhou"), [&] {
        // The old file is set aside whole anyway: cleaning its old row versions on the way
        // would only cost time (measured: about 40 % of the backup on the 415 MB file).
        services.backupInto(backup, false);
    });
    step(QStringLiteral("a restauração num arquivo novo falhou"),
         [&] { services.restoreFrom(backup, rebuild.scratchDatabase(), false); });
    QFile::remove(backup);

    step(QStringLiteral("o arquivo novo não pôde ser conferido"), [&] {
        rebuild.proveRows(QStringLiteral("antes"), QStringLiteral("depois"),
                          QStringLiteral("o arquivo novo não tem as mesmas linhas (%1)"));
    });
    rebuild.giveOldFilesGroupAndMode(true);

    // Nobody came meanwhile: right before the swap, once more.
    step(QStringLiteral("o banco não pôde ser conferido antes da troca"), [&] {
        rebuild.requireAlone(
            QStringLiteral("outro programa conectou-se ao banco durante a "
                           "compactação (%1 conexão(ões)); o banco não foi "
                           "trocado"));
    });
    if (!QDir().mkpath(copiesFolder)) {
        throw AppError(QStringLiteral("a pasta %1 não pôde ser criada").arg(copiesFolder));
    }
    const QString kept = keepWhole(file, copiesFolder + keptDatabaseName(file, when));
    try {
        rebuild.swap(QStringLiteral("o arquivo novo não pôde tomar o lugar do antigo (%1)"));
    } catch (const AppError&) {
        // The old file is still in its place: the second name of it is not needed.
        QFile::remove(kept);
        throw;
    }
    return {file, kept, bytesBefore, QFileInfo(file).size(), rebuild.leftoversRemoved()};
}

}  // namespace patrimonio
