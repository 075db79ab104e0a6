#include "db/RebuildBeside.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <filesystem>
#include <system_error>

#include "core/Errors.h"
#include "core/UserAccount.h"
#include "core/WholeFile.h"
#include "db/DatabaseCheck.h"
#include "db/ServiceManager.h"

namespace patrimonio {

namespace {

namespace fs = std::filesystem;

// What stands before the path in a database string ("127.0.0.1/3052:", empty for a bare
// path): the engine that holds the database opens a scratch file beside it the same way.
QString prefixOf(const QString& databaseString) {
    const ServerDatabase target = ServerDatabase::of(databaseString);
    return target.server.isEmpty() ? QString() : target.server + u':';
}

QString suffixOf(const QString& file) {
    const QString suffix = QFileInfo(file).suffix();
    return suffix.isEmpty() ? QStringLiteral("fdb") : suffix;
}

// Removed, or not there. A database the engine made where this process may not remove files
// (the server's user owns the folder) goes through that engine.
void removeScratch(const QString& path, const QString& databaseSuffix, const QString& prefix,
                   const QString& user, const QString& password) {
    std::error_code error;
    if (fs::remove(fsPath(path), error) || !error) return;
    if (!path.endsWith(u'.' + databaseSuffix)) return;
    try {
        DatabaseCheck(prefix + path, user, password).dropDatabase();
    } catch (const std::exception&) {
        // Still being written by an engine that outlived its client, or not a database: it
        // stays, and the next run of this kind tries again.
    }
}

// `message`, whose %1 takes how many, when another program is attached.
void refuseOthers(DatabaseCheck& check, const QString& message) {
    if (const int others = check.otherAttachments(); others > 0)
        throw AppError(message.arg(others));
}

}  // namespace

RebuildBeside::RebuildBeside(const QString& databaseString, const QString& user,
                             const QString& password, const QString& kind,
                             const std::optional<QMap<QString, qint64>>& expectedRows)
    : databaseString_(databaseString), user_(user), password_(password) {
    const ServerDatabase target = ServerDatabase::of(databaseString);
    prefix_ = prefixOf(databaseString);
    {
        DatabaseCheck check(databaseString, user, password);
        refuseOthers(check, QStringLiteral("outro programa está conectado ao banco (%1 "
                                           "conexão(ões) além desta); feche-o e tente de novo"));
        file_ = check.fileName();
        // A bare path is the file this process opened itself.
        if (!QFileInfo(file_).isFile() && target.server.isEmpty())
            file_ = QFileInfo(target.database).absoluteFilePath();
        if (file_.isEmpty()) file_ = target.database;
        rows_ = expectedRows ? *expectedRows : check.rowCounts();
    }
    const QFileInfo info(file_);
    suffix_ = suffixOf(file_);
    stem_ = info.absolutePath() + u'/' + info.completeBaseName() + u'.' + kind + u'-' +
            QUuid::createUuid().toString(QUuid::Id128).left(8);

    leftovers_ = removeLeftovers(databaseString, file_, kind, user, password);
}

RebuildBeside::~RebuildBeside() {
    removeScratch(scratch(QStringLiteral("fbk")), suffix_, prefix_, user_, password_);
    if (!swapped_) removeScratch(scratchDatabase(), suffix_, prefix_, user_, password_);
}

QString RebuildBeside::scratch(const QString& suffix) const {
    return stem_ + u'.' + suffix;
}

QString RebuildBeside::scratchDatabase() const {
    return scratch(suffix_);
}

QString RebuildBeside::scratchDatabaseString() const {
    return prefix_ + scratchDatabase();
}

QStringList RebuildBeside::removeLeftovers(const QString& databaseString, const QString& file,
                                           const QString& kind, const QString& user,
                                           const QString& password) {
    const QFileInfo info(file);
    const QString suffix = suffixOf(file);
    const QRegularExpression own(QStringLiteral("^%1\\.%2-[0-9a-f]{8}\\.(fbk|%3)$")
                                     .arg(QRegularExpression::escape(info.completeBaseName()),
                                          QRegularExpression::escape(kind),
                                          QRegularExpression::escape(suffix)));
    QStringList removed;
    for (const QFileInfo& left :
         info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!own.match(left.fileName()).hasMatch()) continue;
        removeScratch(left.absoluteFilePath(), suffix, prefixOf(databaseString), user, password);
        if (!QFileInfo::exists(left.absoluteFilePath())) removed << left.absoluteFilePath();
    }
    return removed;
}

void RebuildBeside::proveRows(const QString& before, const QString& after, const QString& message,
                              bool drop) {
    DatabaseCheck scratch(scratchDatabaseString(), user_, password_);
    const QStringList differ = rowCountDifferences(rows_, scratch.rowCounts(), before, after);
    if (drop) scratch.dropDatabase();
    if (!differ.isEmpty()) throw AppError(message.arg(differ.join(QStringLiteral("; "))));
}

void RebuildBeside::giveOldFilesGroupAndMode(bool groupRequired) {
    // The same group first (a server running as its own user often reaches the file through
    // it), then the same permissions.
    if (QString why; !giveGroupOf(file_, scratchDatabase(), &why) && groupRequired) {
        throw AppError(QStringLiteral("o arquivo novo não pôde receber o grupo do antigo (%1), e "
                                      "o servidor Firebird poderia não conseguir abri-lo")
                           .arg(why));
    }
    std::error_code ignored;
    fs::permissions(fsPath(scratchDatabase()), fs::status(fsPath(file_)).permissions(),
                    fs::perm_options::replace, ignored);
}

void RebuildBeside::requireAlone(const QString& message) const {
    DatabaseCheck check(databaseString_, user_, password_);
    refuseOthers(check, message);
}

void RebuildBeside::swap(const QString& failure) {
    std::error_code error;
    fs::rename(fsPath(scratchDatabase()), fsPath(file_), error);
    if (error) throw AppError(failure.arg(QString::fromLocal8Bit(error.message().c_str())));
    swapped_ = true;
}

}  // namespace patrimonio
