// The copy of the target an import saves before its purge: the way back for an operator who
// chose the wrong pair, or whose run stopped half-way.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "core/Amounts.h"
#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/SystemErrorText.h"
#include "db/DatabaseBackup.h"
#include "db/DatabaseCheck.h"
#include "db/DatabaseSize.h"
#include "runs/RestoreOffer.h"
#include "runs/StepContext.h"

namespace patrimonio {

const QString kTargetCopyStatus = QStringLiteral("Salvando uma cópia do banco a ser atualizado.");

WayBack saveTargetCopy(StepContext& step) {
    step.host.setStatus(kTargetCopyStatus);
    step.host.pumpMessages();
    Connection& target = step.target;
    const QString database = target.databaseString();
    const QString folder = databaseCopiesFolder();
    const auto refuse = [](const QString& reason) {
        return AppError(
            QStringLiteral("A importação não foi iniciada e o banco a ser atualizado não foi "
                           "alterado: não foi possível salvar uma cópia dele antes da exclusão "
                           "(%1).")
                .arg(reason));
    };
    // A copy that fails leaves no empty folder of copies behind it.
    const bool folderExisted = QFileInfo(folder).isDir();
    const auto tidy = [&] {
        if (!folderExisted) QDir().rmdir(folder);
    };
    if (!ensureFolder(folder)) {
        throw refuse(QStringLiteral("a pasta %1 não pôde ser criada").arg(folder));
    }
    const QString user = target.openedParameter(QStringLiteral("USER_NAME"));
    const QString password = target.openedParameter(QStringLiteral("PASSWORD"));
    WayBack copy;
    try {
        copy.copy = backupDatabase(database, user, password,
                                   folder + backupFileName(database, QDateTime::currentDateTime()));
        // What the restore is checked against: every table's rows as the copy holds them.
        copy.rows = tableRowCounts(target);
    } catch (const AppError& e) {
        tidy();
        // The server's words for a full disk or a refused folder, told in Portuguese.
        throw refuse(withSystemReason(e.message()));
    }
    // A restored file is about as large as the database it was copied from.
    qint64 databaseBytes = 0;
    try {
        databaseBytes = databaseFileBytes(target);
    } catch (const DatabaseError&) {
        // The command is still given, without a word on its room.
    }
    const HandRestore byHand = handRestore(copy.copy, database, user, password, databaseBytes);
    copy.command = byHand.command;
    copy.room = byHand.room;
    logTargetCopy(step.host, copy);
    return copy;
}

void logTargetCopy(RunReport& host, const WayBack& copy) {
    host.appendLogLine(
        QStringLiteral("Cópia do banco a ser atualizado, salva antes da exclusão: %1 (%2).")
            .arg(copy.copy.path, sizeText(copy.copy.bytes)));
    // The command last on its line: what follows the colon is pasted into a terminal as it is.
    host.appendLogLine(
        QStringLiteral("Para voltar ao banco como estava, restaure a cópia num arquivo novo%1: %2")
            .arg(copy.room.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(copy.room),
                 copy.command));
}

}  // namespace patrimonio
