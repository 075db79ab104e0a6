/*
 * Asks the operator whether to put the target database on Con_Velho back from the copy taken
 * before the import, and does it on yes. The steps run in order: save the target as it is now,
 * close the dataset and the connection, restore from the copy, then reopen with the parameters
 * captured before closing. A failed save, or a restore raising RestoreError, becomes a log line
 * naming the copy and the by-hand command instead of an exception.
 */
#include "runs/RestoreOffer.h"

#include <QDateTime>
#include <QDir>

#include "core/Amounts.h"
#include "core/AppPaths.h"
#include "core/Errors.h"
#include "db/DatabaseRestore.h"
#include "runs/Reconnect.h"
#include "runs/UnfinishedRestore.h"

namespace patrimonio {

const QString kRestoreStatus = QStringLiteral("Restaurando o banco a ser atualizado.");

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A negative byte count is shown as an unknown size; e.g. -1 gives "tamanho desconhecido" instead
// of a size text.
QString sizeOrUnknown(qint64 bytes) {
    return bytes < 0 ? QStringLiteral("tamanho desconhecido") : sizeText(bytes);
}

QString byHand(const WayBack& wayBack) {
    return QStringLiteral("para restaurar à mão num arquivo novo: %1").arg(wayBack.command);
}

// The target as it is now, beside the first copy: the half-done state is kept too. None, and
// said in the log view, when it cannot be made: nothing is restored then.
std::optional<BackupFile> saveTargetAsItIs(const OpenedAs& target, RunHost& host,
                                           const WayBack& wayBack) {
    try {
        const QString folder = databaseCopiesFolder();
        // A folder that cannot be made, or any AppError from the backup, lands in the catch below,
        // and nothing is restored.
        if (!ensureFolder(folder)) {
            throw AppError(QStringLiteral("a pasta %1 não pôde ser criada").arg(native(folder)));
        }
        const BackupFile now =
            backupDatabase(target.database, target.user, target.password,
                           folder + backupFileName(target.database, QDateTime::currentDateTime()));
        host.appendLogLine(
            QStringLiteral("Cópia do banco a ser atualizado como ficou, salva antes da "
                           "restauração: %1 (%2).")
                .arg(native(now.path), sizeText(now.bytes)));
        return now;
    } catch (const AppError& e) {
        host.appendLogLine(
            QStringLiteral("O banco a ser atualizado não foi restaurado e continua como está: "
                           "não foi possível salvar antes uma cópia dele como está agora (%1). A "
                           "cópia feita antes da importação continua em %2; %3")
                .arg(e.message(), native(wayBack.copy.path), byHand(wayBack)));
        return std::nullopt;
    }
}

// The copy put back over the target, and what came of it in the log view.
void restoreAndSay(const OpenedAs& target, RunHost& host, const WayBack& wayBack,
                   const BackupFile& now) {
    try {
        // The result carries the restored file, the sizes before and after, any leftover files
        // removed and any differences, each reported below.
        const Restore done = restoreDatabase(target.database, target.user, target.password,
                                             wayBack.copy, wayBack.rows);
        if (!done.leftoversRemoved.isEmpty()) {
            QStringList names;
            for (const QString& f : done.leftoversRemoved) names << native(f);
            host.appendLogLine(QStringLiteral("Removidos os arquivos que uma restauração "
                                              "interrompida deixou ao lado do banco: %1.")
                                   .arg(names.join(QStringLiteral(", "))));
        }
        host.appendLogLine(
            QStringLiteral("Banco a ser atualizado restaurado como estava antes da importação: "
                           "%1 (%2 antes da restauração, %3 agora), a partir da cópia %4 (%5), "
                           "%6.")
                .arg(native(done.file), sizeOrUnknown(done.bytesBefore),
                     sizeOrUnknown(done.bytesAfter), native(wayBack.copy.path),
                     sizeText(wayBack.copy.bytes), restoreRouteText(done)));
        // An empty difference list means all done.tables tables have the rows they had at the
        // copy; otherwise the differences are joined with "; " and the copy is offered for a
        // restore by hand.
        if (done.differences.isEmpty()) {
            host.appendLogLine(QStringLiteral("Conferido: as %1 tabelas têm as mesmas linhas que "
                                              "tinham quando a cópia foi feita.")
                                   .arg(done.tables));
        } else {
            host.appendLogLine(
                QStringLiteral("Atenção: o banco restaurado não confere com a cópia (%1). A cópia "
                               "continua em %2; %3")
                    .arg(done.differences.join(QStringLiteral("; ")), native(wayBack.copy.path),
                         byHand(wayBack)));
        }
    } catch (const RestoreError& e) {
        // A lost target has no usable state, so both copies are named: the one before the import
        // and the one saved just before the restore.
        if (e.targetLost()) {
            host.appendLogLine(
                QStringLiteral("A restauração parou no meio e o banco a ser atualizado não pode "
                               "ser usado: %1. Restaure à mão, num arquivo novo, uma das duas "
                               "cópias: %2 (como estava antes da importação) ou %3 (como estava "
                               "antes da restauração); %4")
                    .arg(e.message(), native(wayBack.copy.path), native(now.path),
                         byHand(wayBack)));
        } else {
            host.appendLogLine(
                QStringLiteral("O banco a ser atualizado não foi restaurado e continua como "
                               "estava: %1. A cópia feita antes da importação continua em %2; %3")
                    .arg(e.message(), native(wayBack.copy.path), byHand(wayBack)));
        }
    }
}

}  // namespace

QString restoreQuestion(const WayBack& wayBack) {
    return QStringLiteral(
               "A importação não foi até o fim e o banco a ser atualizado ficou incompleto.\n"
               "Voltar o banco a ser atualizado ao que era antes desta importação, restaurando a "
               "cópia feita no início (%1, %2)?\n"
               "Antes disso o banco como está agora também será guardado na pasta Bancos_Antes.")
        .arg(native(wayBack.copy.path), sizeText(wayBack.copy.bytes));
}

std::optional<bool> offerRestore(DataModule& data, RunHost& host, const WayBack& wayBack) {
    // Declining returns no value, telling a refusal apart from a restore that left the connection
    // closed.
    if (!host.askYesNo(restoreQuestion(wayBack))) return std::nullopt;

    host.setStatus(kRestoreStatus);
    host.pumpMessages();
    Connection& con = data.Con_Velho;
    const OpenedAs before = OpenedAs::of(con);
    const std::optional<BackupFile> now = saveTargetAsItIs(before, host, wayBack);
    // Without a copy of the current state nothing is closed or restored, and the result is only
    // whether the connection is still open.
    if (!now) return con.Connected();

    // Nothing of ours may stay on the database while the server puts it back.
    data.CdsAtualiza.Close();
    con.Close();
    {
        // RestoreNote lives only for this block: it is made with the target, both copies, the
        // command and the time before the restore, and ends once restoreAndSay returns or raises.
        const RestoreNote note(databaseCopiesFolder(),
                               {before.database, wayBack.copy.path, now->path, wayBack.command,
                                QDateTime::currentDateTime()});
        restoreAndSay(before, host, wayBack, *now);
    }
    // The reopen runs whatever the restore gave; an AppError from it is logged, not raised.
    try {
        reopenAsBefore(con, before);
    } catch (const AppError& e) {
        host.appendLogLine(
            QStringLiteral("O banco a ser atualizado não pôde ser aberto de novo: %1")
                .arg(e.message()));
    }
    // True only when the reopen succeeded.
    return con.Connected();
}

}  // namespace patrimonio
