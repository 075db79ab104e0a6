#pragma once
// A stop that reaches a statement under way. The run looks for a stop only where nothing is
// half written, and a statement that waits for a row another program holds, or one that runs
// long, would keep it from getting there: at a stop the host also cancels, from its own thread,
// what the import's connections run or wait in. The statement then fails, its transaction is
// undone, and the run ends as a stop does (StepContext::statementEnded).
//
// Only between the first DELETE and the last write-back: the checks and the copy before the
// purge end by themselves, and the way back after the run must not be cancelled. And only once
// the run has had time to reach its next stop point by itself: a stop point comes at least
// every second or so (the purge's pause, a write-back of at most 500 rows), so a stop that is
// still pending after kGraceMs waits in a statement, and nothing that would have stopped
// cleanly anyway is cancelled half-way.

#include <QElapsedTimer>

#include "core/Worker.h"
#include "db/DataModule.h"

namespace patrimonio {

class StatementCancel {
public:
    static constexpr int kGraceMs = 2000;

    explicit StatementCancel(DataModule& data) : data_(data) {}

    // From any thread, again and again while a stop is pending: the first call inside the
    // opening starts the grace; once it is over, the statement that each connection runs now
    // is cancelled, once; a connection that ran none is asked again at the next call, so a
    // statement begun just after a call is still reached. Outside the opening, nothing is done.
    void cancel();

    // On the run's thread, around the statements that a stop may cancel. close() forgets a
    // cancel the server may still hold for a connection, so the next statement runs.
    void open();
    void close();

private:
    struct State {
        bool open = false;
        QElapsedTimer pending;  // since the first call of this opening
        bool sent = false;      // a cancel was asked for during this opening
        bool reachedSource = false;
        bool reachedTarget = false;
    };
    DataModule& data_;
    // Held while a cancel is asked, so close() waits for one under way and none comes after it.
    Monitor<State> state_;
};

}  // namespace patrimonio
