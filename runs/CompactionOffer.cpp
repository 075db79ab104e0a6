/*
 * Offers to compact the Firebird database file behind the new data connection. It estimates the
 * size, asks the user, releases the file, compacts it while keeping a whole copy in the copies
 * folder, logs the result and reconnects as before. Both record sets and the connection are closed
 * before compactDatabase. The connection is reopened afterwards whether compaction succeeded or
 * failed with an AppError.
 */
#include "runs/CompactionOffer.h"

#include <QDateTime>
#include <QDir>

#include "core/Amounts.h"
#include "core/AppPaths.h"
#include "core/Errors.h"
#include "db/DatabaseCompaction.h"
#include "runs/Reconnect.h"

namespace patrimonio {

const QString kCompactionStatus = QStringLiteral("Compactando o arquivo do banco de dados.");

QString compactionQuestion(qint64 bytesNow, qint64 bytesAfter, bool photosSmaller) {
    const QString why =
        photosSmaller ? QStringLiteral(
                            "As imagens ficaram menores, mas o arquivo do banco de dados não "
                            "diminui sozinho: o Firebird guarda o espaço liberado dentro dele.")
                      : QStringLiteral(
                            "O arquivo do banco de dados não diminui sozinho: o Firebird "
                            "guarda o espaço liberado dentro dele.");
    // With no estimated size above zero, the question shows only the current size.
    const QString sizes =
        bytesAfter > 0 ? QStringLiteral("O arquivo tem hoje %1; compactado, terá cerca de %2.")
                             .arg(sizeText(bytesNow), sizeText(bytesAfter))
                       : QStringLiteral("O arquivo tem hoje %1.").arg(sizeText(bytesNow));
    return why + u'\n' + sizes +
           QStringLiteral(
               "\nCompactar o arquivo do banco de dados agora? O arquivo atual será "
               "guardado inteiro na pasta Bancos_Antes.");
}

void offerCompaction(DataModule& data, RunHost& host, bool photosSmaller) {
    Connection& con = data.Con_Novo;
    CompactionEstimate estimate;
    try {
        // A size that cannot be read ends the offer with a log line, and the user is never asked.
        estimate = estimateCompaction(con);
    } catch (const AppError& e) {
        host.appendLogLine(
            QStringLiteral("O tamanho do arquivo do banco de dados não pôde ser lido, e a "
                           "compactação não foi oferecida: %1")
                .arg(e.message()));
        return;
    }
    if (!host.askYesNo(
            compactionQuestion(estimate.fileBytes, estimate.compactedBytes, photosSmaller)))
        return;

    host.setStatus(kCompactionStatus);
    // Pumping lets the status show before the blocking compaction starts.
    host.pumpMessages();
    // Nothing of ours may stay on the file: the record sets and the connection let go of it,
    // and come back to the same database afterwards.
    const OpenedAs before = OpenedAs::of(con);
    data.CdsNovo.Close();
    data.CdsAux.Close();
    con.Close();
    try {
        const Compaction done =
            compactDatabase(before.database, before.user, before.password, databaseCopiesFolder(),
                            QDateTime::currentDateTime());
        // Leftovers are listed only when an interrupted compaction left some that were removed.
        if (!done.leftoversRemoved.isEmpty()) {
            QStringList names;
            for (const QString& f : done.leftoversRemoved) names << QDir::toNativeSeparators(f);
            host.appendLogLine(QStringLiteral("Removidos os arquivos que uma compactação "
                                              "interrompida deixou ao lado do banco: %1.")
                                   .arg(names.join(QStringLiteral(", "))));
        }
        host.appendLogLine(
            QStringLiteral("Arquivo do banco de dados compactado: %1 passou de %2 para %3.")
                .arg(QDir::toNativeSeparators(done.database), sizeText(done.bytesBefore),
                     sizeText(done.bytesAfter)));
        host.appendLogLine(QStringLiteral("O arquivo como estava antes foi guardado inteiro em %1.")
                               .arg(QDir::toNativeSeparators(done.keptAt)));
    } catch (const AppError& e) {
        host.appendLogLine(
            QStringLiteral("O arquivo do banco de dados não foi compactado e continua como "
                           "estava: %1.")
                .arg(e.message()));
    }
    // Runs after either outcome, so the data module is connected again to the same database.
    reopenAsBefore(con, before);
}

}  // namespace patrimonio
