#pragma once
// What a command-line run needs of its console that each system gives its own way: the
// operator's requests to stop (SIGINT and SIGTERM; on Windows Ctrl+C, Ctrl+Break and the
// console closed), whether an output is a terminal, and how wide it is. Everything
// system-specific of the command line is in Console.cpp.

#include <cstdio>

#include "cli/ExitCode.h"

namespace patrimonio {

// From now on a stop request is noted instead of ending the program: the run sees it at its
// next stop point, where nothing is half written. Further requests change nothing. Call it
// first, before any thread is made.
void installStopHandlers();
// The first stop requested since then; None until then.
StopSignal stopSignal();

bool isTerminal(std::FILE* stream);
// Columns of the terminal `stream` writes to; 80 when it cannot be told.
int terminalColumns(std::FILE* stream);

}  // namespace patrimonio
