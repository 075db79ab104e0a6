#pragma once
// Import mode: the check of both databases, the copy of the target, the purge, then the ten copy
// steps in their fixed order, and the run's check of what the target holds.
//
// Where each part lives, under the name the program's history gives it; each file is named by
// what it holds:
//   SetTrataExclusoes               Purge.cpp (the purge, twelve tables)
//   SetIniciaImportacao             ImportRun.cpp (the steps in the order of their table)
//   SetImport_...                   ImportSteps.cpp: the table of the ten steps, each under its
//                                   historical name with the table it fills and its function:
//                                   PlainCopySteps.cpp (the seven plain copies),
//                                   ReserveRowsStep.cpp (the two reserve rows),
//                                   LocationStep.cpp (organ/unit keys translated),
//                                   AssetStep.cpp (pages, photos via PhotoCarrier)
// The chores around the steps: ImportCheck.cpp (both databases checked before any DELETE),
// TargetCopy.cpp (the target saved whole before the purge), TargetCheck.cpp (the rows each
// copied table ends with).
// Each step and chore works on its StepContext (what it reads, writes, reports and where it may
// stop). Shared by the steps: RowCopy (a row copied column by column), WriteBack (refused rows),
// ImportReport (the report's lines).

#include <QElapsedTimer>
#include <optional>

#include "core/RunCounters.h"
#include "core/RunHost.h"
#include "db/DataModule.h"
#include "db/DatabaseBackup.h"
#include "photos/RecompressionPool.h"
#include "runs/ImportReport.h"
#include "runs/RestoreOffer.h"
#include "runs/StatementCancel.h"
#include "runs/StepContext.h"

namespace patrimonio {

struct ImportStep;

// How a run ended, when it did not raise.
enum class ImportEnd {
    Completed,  // every step done: the window shows the completion message
    Stopped,    // stopped at the operator's request; the log view says where
};

class ImportRun {
public:
    // The asset step recompresses its photos on `photoWorkers` threads (0: one at a time on
    // the run's thread). From the first DELETE to the last write-back, `cancel` (when given)
    // lets a stop cancel the statement under way.
    ImportRun(DataModule& data, RunCounters& counters, RunHost& host,
              int photoWorkers = RecompressionPool::coreCount(), StatementCancel* cancel = nullptr)
        : host_(host), cancel_(cancel), steps_(data, report_, host, counters, photoWorkers) {}

    // The whole import-mode run: the quality read once, the check of both databases, purge,
    // steps and the report in the log view. Raises on an error that ends the run (the report
    // of what was done is still logged). The window then enables BtnLOG when reportLogged()
    // and, when the run completed, shows
    // completionMessage(report().refusedRows(), report().warnings).
    ImportEnd run();

    // The next runs are simulations (see runs/Simulation.h): no copy of the target is saved, no
    // photo file is written, and every line of the report is marked as a simulation's.
    void setSimulation(bool on) { steps_.simulation = on; }

    // The step that fills `table`, alone, with the quality as typed now.
    void runStep(const QString& table);

    // The copy of the last run, when it made one.
    std::optional<BackupFile> targetCopy() const;
    // The way back to the target as it was before the last run: only once its purge has
    // deleted something (before that the target is as it was).
    std::optional<WayBack> wayBack() const;

    const ImportReport& report() const { return report_; }
    // True when the last run left report lines in the log view.
    bool reportLogged() const { return reportLogged_; }

    // The completion message for a run with this many refused rows and these self-check
    // warnings.
    static QString completionMessage(int refusedRows, const QStringList& warnings = {});

private:
    // One step, timed into its table's tally, also when it stops or fails once its tally exists.
    void runTimed(const ImportStep& step);
    // The report's lines, then for a run that did not complete the way back, then `closing`
    // when given (where a stopped run stopped).
    enum class Ending { Completed, Stopped, Failed };
    void logReport(Ending ending, const QString& closing = {});

    RunHost& host_;
    StatementCancel* cancel_;
    ImportReport report_;
    QElapsedTimer runClock_;  // the whole run, for the report's total
    bool reportLogged_ = false;
    std::optional<WayBack> copy_;  // the target saved before the purge
    StepContext steps_;            // what each step works with
};

}  // namespace patrimonio
