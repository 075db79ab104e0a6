// The seven steps that copy a table as it stands, column by column by position, through the
// copy pipeline; how each one copies is its row of the step table (ImportSteps.cpp).

#include "core/StatusConvention.h"
#include "runs/CopyPipeline.h"
#include "runs/StepContext.h"

namespace patrimonio {

// The rows go through a pipeline (CopyPipeline.h): the source read ahead, the next write-back's
// rows built while the server runs the last one; what the step shows and writes stays that of
// the row-by-row copy.
void copyPlainTable(StepContext& step, const ImportStep& entry) {
    const PlainCopy& copy = *entry.plain;
    RunHost& host = step.host;
    openPhase(host, copy.status);
    // The source is read ahead instead: what an earlier step left here goes.
    step.reader.Close();
    CopyPipeline pipeline(copy, step.source, step.writer, host);
    TableTally& tally = step.report.table(copy.table);
    const int n = pipeline.rowCount();
    if (copy.rowCounter) setRangeMinFirst(host, n);
    tally.read += n;
    CopyPipeline::Hooks hooks;
    hooks.afterWriteBack = [&] { step.stopPointAfterWriteBack(tally); };
    hooks.rowHandled = [&](int j) {
        if (copy.rowCounter) {
            if (j + 1 < n) showRowCounter(host, j);
            keepAlive(host);
        }
        host.rowsDone(1);
    };
    pipeline.run(tally, hooks);
    closePhase(host);
}

}  // namespace patrimonio
