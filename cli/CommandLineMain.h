#pragma once
// The program's face without a window.

namespace patrimonio {

// Runs what the command line asks for and returns the process's exit code. Makes only a core
// application: nothing on this path needs a display or the toolkit's window plugins.
int commandLineMain(int argc, char* argv[]);

}  // namespace patrimonio
