#pragma once
// What a command-line run ends with, for the shell, cron or the script that started it. The
// codes and their meaning are promised in --help, the README and the manual page.

#include <QString>
#include <exception>

#include "runs/RunSession.h"

namespace patrimonio {

enum class ExitCode : int {
    Done = 0,              // everything done
    DoneWithFailures = 1,  // done, but rows were refused or photos failed (listed)
    BadArguments = 2,
    CouldNotStart = 3,    // a database does not open, the checks before the purge refused, the
                          // files folder cannot be written: nothing was changed
    StoppedOrFailed = 4,  // stopped (SIGTERM) or failed once the run had begun its work
    Interrupted = 130,    // stopped by SIGINT (Ctrl+C), as shells count a death by SIGINT
};

// How the operator asked the run to stop, if they did.
enum class StopSignal { None, Interrupt, Terminate };

// The code of one run from what it ended with: `error` is what it raised, if anything.
ExitCode exitCodeOf(const RunOutcome& outcome, std::exception_ptr error, StopSignal stop);

// Of several runs (one per database), the code that says the most: a stop, then a failure in
// the middle, then one that could not start, then refused rows or failed photos.
ExitCode worse(ExitCode a, ExitCode b);

// "3 (não pôde começar)": the code with its meaning, for the last line of a run.
QString exitCodeText(ExitCode code);

}  // namespace patrimonio
