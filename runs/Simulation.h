#pragma once
// A simulated run: the run itself, by the same code, on what it may not change. A simulated
// import puts the target's connection on a scratch copy of the target (db/ScratchCopy.h) for
// the run and back on the target after it, whatever the run ended with; the run saves no copy
// and writes no photo file. A simulated photo pass reads and recompresses every photo and
// writes nothing (runs/PhotoPass.h). Every line of a simulation's report, and its completion
// message, say it was one: nobody may take it for the real run's.

#include <QString>
#include <QStringList>
#include <memory>

#include "core/RunHost.h"
#include "db/DataModule.h"
#include "runs/Reconnect.h"

namespace patrimonio {

class ScratchCopy;

// The mark of a simulation's lines: "[Simulação] ".
extern const QString kSimulationMark;
QString simulationLine(const QString& line);
// The completion message of a simulated import: the real one's, each line marked, after the
// line that says nothing was changed.
QString simulationCompletion(const QString& importCompletion);

// The line that ends a simulated photo pass: the bytes of the photos it would write, before
// and after, and the database file's size now and about what a compaction after the real
// pass would leave of it.
void logSimulatedGain(RunReport& host, Connection& database, qint64 bytesBefore, qint64 bytesAfter);

// The summary of a simulated photo pass: the real one's, each line marked, after the line
// that says nothing was written.
QString simulatedPassSummary(const QString& passSummary);

// Removes what a killed simulation left beside the target Con_Velho is on, and says so in the
// log view. Whatever keeps it from looking is left for a later start.
void removeSimulationLeftovers(Connection& target, RunReport& host);

// For the life of this object, Con_Velho is on a scratch copy of its target. Raises AppError,
// with nothing changed, when the copy cannot be made (no room beside the target, the server
// refuses).
class SimulatedTarget {
public:
    SimulatedTarget(DataModule& data, RunReport& host);
    // Con_Velho back on its target, and the scratch copy gone.
    ~SimulatedTarget();
    SimulatedTarget(const SimulatedTarget&) = delete;
    SimulatedTarget& operator=(const SimulatedTarget&) = delete;

private:
    void backToTarget();

    DataModule& data_;
    OpenedAs target_;
    std::unique_ptr<ScratchCopy> scratch_;
};

}  // namespace patrimonio
