#pragma once
// The ten copy steps of an import, in the order the run calls them: the one place that order is
// written. Each row (ImportStep, beside the context every step works on) gives the step's name
// in the program's history (operators' notes and older documentation call the steps so), the
// table it fills in the target, the function that does it, and what the count at the run's
// start, the check before the purge and the plain copies need to know of it.

#include <QString>
#include <vector>

#include "runs/StepContext.h"

namespace patrimonio {

// The steps in their order.
const std::vector<ImportStep>& importSteps();

// The step that fills `table`; raises AppError for a table no step fills.
const ImportStep& stepFilling(const QString& table);

}  // namespace patrimonio
