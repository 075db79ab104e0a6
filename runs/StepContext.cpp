/*
 * Builds a step's context from the data module's connections and record sets, and turns the run's
 * early endings into the exceptions the run ends with. The stop points raise RunStopped only when
 * the host reports a pending stop. statementEnded sorts a failed statement into a stop (a cancel),
 * a lock conflict told in the operator's words, or the error as it came. For a lock conflict,
 * holderOf asks the target which attachment owns the other transaction, and any failure there
 * falls back to a fixed phrase.
 */
#include "runs/StepContext.h"

#include "db/DatabaseCheck.h"
#include "db/LockTimeout.h"

namespace patrimonio {

StepContext::StepContext(DataModule& data, ImportReport& report, RunHost& host,
                         RunCounters& counters, int photoWorkers)
    : source(data.Con_Novo),
      target(data.Con_Velho),
      reader(data.CdsNovo),
      lookups(data.CdsAux),
      writer(data.CdsAtualiza),
      report(report),
      host(host),
      counters(counters),
      photoWorkers(photoWorkers),
      data_(data) {}

std::unique_ptr<RecordSet> StepContext::targetQuery(const QString& sql,
                                                    std::optional<DatabaseError>* failure) const {
    return data_.SqlDinamicoCDS(sql, QStringLiteral("O"), failure);
}

namespace {

QString stoppedAt(const QString& where) {
    return QStringLiteral("Execução interrompida pelo operador ") + where + u'.';
}

// Who holds the row a statement gave up on, in the operator's words.
QString holderOf(Connection& target, const DatabaseError& e) {
    // A transaction number of zero or less means the server named none, so no lookup is tried.
    if (e.otherTransaction() > 0) {
        try {
            if (const auto holder = attachmentOfTransaction(target, e.otherTransaction()))
                return describeAttachment(*holder);
        } catch (const DatabaseError&) {
            // The target no longer answers: the run ends on the conflict all the same.
        }
    }
    return QStringLiteral("o servidor não disse qual");
}

}  // namespace

void StepContext::stopPoint(const QString& where) const {
    if (!host.stopRequested()) return;
    throw RunStopped(stoppedAt(where));
}

void StepContext::statementEnded(const DatabaseError& e, const QString& doing,
                                 const QString& where) const {
    // Only a stop cancels a statement of the run.
    if (e.cancelled()) throw RunStopped(stoppedAt(where));
    if (!e.lockConflict()) throw e;
    throw AppError(QStringLiteral("A importação parou: %1 esperou até %2 s por registros que outra "
                                  "conexão alterou e não confirmou (%3). Feche essa conexão, ou "
                                  "peça que confirme ou desfaça o que alterou, e importe de "
                                  "novo. (%4)")
                       .arg(doing)
                       .arg(int{kLockTimeoutSeconds})
                       .arg(holderOf(target, e), e.message().simplified()));
}

// Checked here first so the message is built only when a stop is pending; for table PAT_BEM with
// 500 rows written it reads "em PAT_BEM, depois de uma gravação completa: 500 registros gravados
// nessa tabela".
void StepContext::stopPointAfterWriteBack(const TableTally& tally) const {
    if (!host.stopRequested()) return;
    stopPoint(QStringLiteral("em %1, depois de uma gravação completa: %2 registros gravados "
                             "nessa tabela")
                  .arg(tally.table)
                  .arg(tally.written));
}

}  // namespace patrimonio
