/*
 * Makes a working copy of a database that is on this machine. The server backs the database up,
 * then restores that backup into a new file beside it, and the backup is deleted. The fields file_
 * and backup_ record what exists, and remove() relies on them both when the constructor fails and
 * in the destructor. removeLeftovers and the constructor both resolve the engine's real file with
 * fileOf. The server prefix is kept, so the copy is opened through the same server as the
 * original.
 */
#include "db/ScratchCopy.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QUuid>
#include <filesystem>
#include <system_error>

#include "core/Amounts.h"
#include "core/Errors.h"
#include "core/WholeFile.h"
#include "db/DatabaseCheck.h"
#include "db/DatabaseServices.h"
#include "db/RebuildBeside.h"

namespace patrimonio {

const QString ScratchCopy::kKind = QStringLiteral("simulacao");

namespace {

QString prefixOf(const QString& databaseString) {
    const ServerDatabase target = ServerDatabase::of(databaseString);
    return target.server.isEmpty() ? QString() : target.server + u':';
}

// The database's file as its engine opened it (a link or an alias resolved).
QString fileOf(const QString& databaseString, const QString& user, const QString& password) {
    QString file = DatabaseCheck(databaseString, user, password).fileName();
    // When the engine reports no file name, the path part of the database string is used instead.
    if (file.isEmpty()) file = ServerDatabase::of(databaseString).database;
    return QFileInfo(file).absoluteFilePath();
}

}  // namespace

QStringList ScratchCopy::removeLeftovers(const QString& databaseString, const QString& user,
                                         const QString& password) {
    const QString file = fileOf(databaseString, user, password);
    return RebuildBeside::removeLeftovers(file, kKind, prefixOf(databaseString), user, password);
}

ScratchCopy::ScratchCopy(const QString& databaseString, const QString& user,
                         const QString& password)
    : prefix_(prefixOf(databaseString)), user_(user), password_(password) {
    DatabaseServices services(databaseString, user, password);
    if (!services.target().onThisMachine()) {
        throw AppError(QStringLiteral("o banco está no servidor %1, e a simulação só copia um "
                                      "banco que está neste computador")
                           .arg(services.target().server));
    }
    original_ = fileOf(databaseString, user, password);
    const QFileInfo info(original_);
    // Checked before anything is written: a 100 MB database needs 200 MB free on its disk.
    const qint64 needed = roomNeeded(info.size());
    QStorageInfo disk(info.absolutePath());
    disk.refresh();
    if (disk.bytesAvailable() < needed) {
        throw AppError(QStringLiteral("não há espaço para a cópia de trabalho ao lado do banco "
                                      "(%1): ela precisa de até %2, e o disco tem %3 livres")
                           .arg(info.absolutePath(), sizeText(needed),
                                sizeText(std::max<qint64>(0, disk.bytesAvailable()))));
    }
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("fdb") : info.suffix();
    // The first eight hex digits of a fresh UUID keep copies made in the same directory apart.
    const QString stem = info.absolutePath() + u'/' + info.completeBaseName() + u'.' + kKind +
                         u'-' + QUuid::createUuid().toString(QUuid::Id128).left(8);
    file_ = stem + u'.' + suffix;
    backup_ = stem + QStringLiteral(".fbk");
    try {
        // The old versions of rows are left alone: collecting them would write into the
        // database the run promised not to change.
        services.backupInto(backup_, false);
        services.restoreFrom(backup_, file_, false);
    } catch (...) {
        // file_ and backup_ are already set here, so remove() deletes whichever of them the server
        // managed to write.
        remove();
        throw;
    }
    std::error_code ignored;
    std::filesystem::remove(fsPath(backup_), ignored);
    // Cleared so that remove() does not try to delete the backup a second time.
    backup_.clear();
}

ScratchCopy::~ScratchCopy() {
    remove();
}

void ScratchCopy::remove() const {
    std::error_code ignored;
    if (!backup_.isEmpty()) std::filesystem::remove(fsPath(backup_), ignored);
    // If the restore never created the file, there is nothing to drop.
    if (file_.isEmpty() || !QFileInfo::exists(file_)) return;
    // Through its engine first, so that the server lets go of the file as it goes.
    try {
        DatabaseCheck(databaseString(), user_, password_).dropDatabase();
    } catch (const std::exception&) {
        // Removed below, or left for the next run to find by its name.
    }
    std::filesystem::remove(fsPath(file_), ignored);
}

}  // namespace patrimonio
