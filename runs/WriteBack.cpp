/*
 * Writes a record set's pending changes, one try after another, until a try refuses nothing. Each
 * try calls ApplyUpdates(0). When a try refuses, the record set's last refusal names one change by
 * index; that change is dropped, passed to the caller's callback and said, and the rest are tried
 * again.
 */
#include "runs/WriteBack.h"

#include "core/Errors.h"

namespace patrimonio {

QString refusedRowLine(const QString& table, const QString& key, const QString& message) {
    QString oneLine = message;
    // CRLF is replaced first, so a Windows line break becomes one space and not two.
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    return QStringLiteral("Registro recusado em %1, chave %2: %3")
        .arg(table, key.isEmpty() ? QStringLiteral("(nula)") : key, oneLine.trimmed());
}

WriteBackTry tryWriteBack(RecordSet& target) {
    WriteBackTry t;
    t.pending = target.pendingCount();
    t.refused = target.ApplyUpdates(0);
    return t;
}

int writeBackAfter(const WriteBackTry& first, RecordSet& target, RunReport& host, TableTally& tally,
                   const std::function<void(int changeIndex)>& dropped, const SayRefusal& say) {
    int refused = 0;
    // With 10 changes pending and change 3 refused, that change is dropped and the next try has 9
    // pending and refuses none, so written grows by 9 and refused by 1.
    for (WriteBackTry t = first;; t = tryWriteBack(target)) {
        if (t.refused == 0) {
            tally.written += t.pending;
            break;
        }
        if (!target.lastRefusal() || target.lastRefusal()->changeIndex < 0 ||
            target.lastRefusal()->changeIndex >= t.pending) {
            // Nothing to drop: sending the same changes again would be refused again.
            throw AppError(QStringLiteral("A gravação em %1 foi recusada sem indicar o registro.")
                               .arg(tally.table));
        }
        // Dropped before it is said: whatever saying it raises, the refused row is no longer
        // pending.
        const Refusal refusal = *target.lastRefusal();
        target.dropPendingChange(refusal.changeIndex);
        if (dropped) dropped(refusal.changeIndex);
        ++refused;
        if (say) {
            say(refusal);
        } else {
            host.appendLogLine(
                refusedRowLine(tally.table, refusal.firstColumn.toString(), refusal.message));
        }
    }
    // The refused count reaches the tally only after a try refuses nothing.
    tally.refused += refused;
    return refused;
}

int writeBack(RecordSet& target, RunReport& host, TableTally& tally,
              const std::function<void(int changeIndex)>& dropped, const SayRefusal& say) {
    return writeBackAfter(tryWriteBack(target), target, host, tally, dropped, say);
}

}  // namespace patrimonio
