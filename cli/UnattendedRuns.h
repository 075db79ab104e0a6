#pragma once
// The runs a command line asked for, hosted by the console instead of the window: the same
// session, fields, checks and runs the window drives, one database after another for photo
// passes. Returns the exit code.

#include <QStringList>

#include "cli/CommandLine.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCode.h"

namespace patrimonio {

// `arguments` are the program's, named in the log; `photoWorkers` as the window's.
ExitCode runUnattended(const CommandLine& command, const QStringList& arguments, ConsoleOutput& out,
                       int photoWorkers);

}  // namespace patrimonio
