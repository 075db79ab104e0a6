#pragma once
// What an import step works with, handed to it by the run: the source it reads (and looks up
// in), the target it writes into, the report it adds to, the window's side of the run, the
// run's counters, what the photos are recompressed with, and the stop point. The run fills it
// once, from the connections and record sets the window owns. Beside it, the shape every step
// has: the context and the step's own row of the step table.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/Errors.h"
#include "core/RunCounters.h"
#include "core/RunHost.h"
#include "db/DataModule.h"
#include "runs/ImportReport.h"
#include "runs/PlainCopy.h"

namespace patrimonio {

struct StepContext {
    StepContext(DataModule& data, ImportReport& report, RunHost& host, RunCounters& counters,
                int photoWorkers);

    Connection& source;  // the database the rows come from
    Connection& target;  // the database they go into
    RecordSet& reader;   // the rows a step reads from the source
    RecordSet& lookups;  // what a step looks up in the source beside its rows
    RecordSet& writer;   // the rows a step adds to the target
    ImportReport& report;
    RunHost& host;
    RunCounters& counters;  // the window's counters: the asset step counts its pages there
    int photoWorkers;       // threads the photos are recompressed on (0: on the run's thread)
    // "% Compressão" as typed, read once before the first step: what the operator types during
    // the run changes nothing in it.
    QString quality;
    // A simulated run: the target is a scratch copy, no copy of it is saved and no photo file
    // is written.
    bool simulation = false;

    // A query on the target read whole into a record set of its own; none when it failed, with
    // the database's error in `failure`.
    std::unique_ptr<RecordSet> targetQuery(const QString& sql,
                                           std::optional<DatabaseError>* failure) const;

    // A stop point: raises RunStopped, saying where, when the operator asked to stop.
    void stopPoint(const QString& where) const;
    // The stop point after a whole write-back into the table.
    void stopPointAfterWriteBack(const TableTally& tally) const;
    // A statement that did not end on its own, raised as what the run ends with: one cancelled
    // at the operator's stop as RunStopped saying `where`; one that gave up on a row another
    // connection holds as AppError saying what it was `doing` ("a exclusão de PAT_BEM") and,
    // when the server can tell, who holds the row; any other error as it came.
    [[noreturn]] void statementEnded(const DatabaseError& e, const QString& doing,
                                     const QString& where) const;

private:
    DataModule& data_;
};

// One row of the step table (ImportSteps.h): one copy step of the import.
struct ImportStep {
    const char* historicalName;
    QString table;  // the table it fills in the target
    // The step itself, given its own row (a plain copy reads how it copies there).
    void (*run)(StepContext& step, const ImportStep& entry);
    // It copies the source's table of the same name; the reserve rows only add two rows.
    bool copiesSource = true;
    // Source columns it does not copy by position: left out, or carried by their name.
    QStringList notByPosition = {};
    // It reads the source in pages of this many rows, each opened by its own pause; 0: the
    // whole table after one pause.
    int pageRows = 0;
    // How a plain copy copies; none for the steps with rules of their own.
    std::optional<PlainCopy> plain = std::nullopt;
};

struct WayBack;

// The import's copy steps, each on its context and given its own row of the step table, which
// calls them in their order.
void copyPlainTable(StepContext& step, const ImportStep& entry);
void addReserveRows(StepContext& step, const ImportStep& entry);
void copyLocations(StepContext& step, const ImportStep& entry);
// The assets in pages, their photos recompressed at the context's quality on its workers; its
// pages counted in the run's counters.
void copyAssets(StepContext& step, const ImportStep& entry);

// The run's chores around the steps, in the order the run does them.

// Both connections open on their databases, two different databases, and every table and
// view the run reads or writes there with the columns the steps need. Raises AppError naming
// everything that is missing, in one message, before the purge has touched anything.
void checkBeforePurge(StepContext& step);
// Saves the whole target as it stands into the folder of database copies, with the server's
// own backup, and says in the log view where it is and how to restore it. Raises AppError with
// the reason when the copy cannot be made whole: nothing is purged then.
WayBack saveTargetCopy(StepContext& step);
// Says in the log view where the copy is, and the command that restores it.
void logTargetCopy(RunReport& host, const WayBack& copy);
// The status text while the target is saved.
extern const QString kTargetCopyStatus;
// The tables the purge empties, in its order.
QStringList purgedTables();
// Empties the target's tables, children before parents, counting in the report each table
// emptied: from the first one on, the target is no longer as its copy holds it.
void purgeTarget(StepContext& step);
// Counts the rows each copied table of the target holds and warns in the report of a count that
// the rows read and refused do not explain.
void checkTargetRows(StepContext& step);

}  // namespace patrimonio
