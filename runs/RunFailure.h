#pragma once
// The error that ended a run, told whole before the operator reads it: a connection lost in
// the middle says which database it was on and whether the server still answers; a server
// that could not write (a full disk) says so in Portuguese, its own words in parentheses. Any
// other error is left as it is.

#include <exception>

#include "db/DataModule.h"

namespace patrimonio {

// `error` as the operator is told it; `photoOnly`: the pass's one database (the target field's)
// is on Con_Novo.
std::exception_ptr explainRunFailure(std::exception_ptr error, DataModule& data, bool photoOnly);

}  // namespace patrimonio
