/*
 * Gathers per-table tallies in order of first use and turns them, with the photo, duration and
 * location counts, into the log lines shown at the end of an import.
 */
#include "runs/ImportReport.h"

#include <algorithm>

#include "core/Amounts.h"

namespace patrimonio {

// A linear search by name. A new tally goes to the back of the vector, so a reference returned
// earlier can be invalidated when a later call adds a table.
TableTally& ImportReport::table(const QString& name) {
    for (TableTally& t : tables_) {
        if (t.table == name) return t;
    }
    tables_.push_back(TableTally{name});
    return tables_.back();
}

void ImportReport::addStepTime(const QString& table, std::int64_t ms) {
    TableTally* tally = find(table);
    // A table with no tally gets no time. An untimed -1 counts as 0, so -1 plus 1200 gives 1200,
    // and a second step of 300 makes it 1500.
    if (!tally) return;
    // A table copied in several steps (none today) would add them up.
    tally->elapsedMs = std::max<std::int64_t>(tally->elapsedMs, 0) + ms;
}

TableTally* ImportReport::find(const QString& name) {
    for (TableTally& t : tables_) {
        if (t.table == name) return &t;
    }
    return nullptr;
}

int ImportReport::refusedRows() const {
    int sum = 0;
    for (const TableTally& t : tables_) sum += t.refused;
    return sum;
}

QStringList ImportReport::lines() const {
    QStringList out;
    for (const TableTally& t : tables_) {
        out << QStringLiteral("%1: %2 lidos, %3 gravados, %4 recusados")
                   .arg(t.table)
                   .arg(t.read)
                   .arg(t.written)
                   .arg(t.refused);
        // held and elapsedMs stay -1 until set, and each is left out of the line while it is.
        if (t.held >= 0) out.last() += QStringLiteral("; %1 no banco a ser atualizado").arg(t.held);
        if (t.elapsedMs >= 0) {
            out.last() += QStringLiteral("; %1 (%2)")
                              .arg(durationText(t.elapsedMs), rowRateText(t.read, t.elapsedMs));
        }
    }
    if (photos.any()) {
        out << QStringLiteral(
                   "Fotos dos bens: %1 recompactadas, %2 mantidas sem recompactar, %3 bens sem "
                   "foto; %4 antes, %5 depois")
                   .arg(photos.recompressed)
                   .arg(photos.kept)
                   .arg(photos.none)
                   .arg(sizeText(photos.bytesBefore), sizeText(photos.bytesAfter));
        if (photos.lost > 0) {
            out.last() += QStringLiteral("; %1 não importadas").arg(photos.lost);
        }
    }
    // Only the durations that happened, each not -1, appear; with none, the line is left out.
    QStringList durations;
    if (copyMs >= 0) durations << QStringLiteral("cópia do banco %1").arg(durationText(copyMs));
    if (purgeMs >= 0) durations << QStringLiteral("exclusão %1").arg(durationText(purgeMs));
    if (totalMs >= 0) durations << QStringLiteral("total %1").arg(durationText(totalMs));
    if (!durations.isEmpty())
        out << QStringLiteral("Duração: ") + durations.join(QStringLiteral(", "));
    out << QStringLiteral("Localizações sem órgão/unidade traduzido: %1")
               .arg(untranslatedLocations);
    // Warnings come last, one line each.
    out << warnings;
    return out;
}

}  // namespace patrimonio
