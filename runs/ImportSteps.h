#pragma once
// The ten copy steps of an import, in the order the run calls them: the one place that order is
// written. Each row gives the step's name in the program's history (operators' notes and older
// documentation call the steps so), the table it fills in the target, the function that does
// it, and what the count at the run's start, the check before the purge and the plain copies
// need to know of it.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "runs/PlainCopy.h"

namespace patrimonio {

struct StepContext;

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

// The steps in their order.
const std::vector<ImportStep>& importSteps();

// The step that fills `table`; raises AppError for a table no step fills.
const ImportStep& stepFilling(const QString& table);

}  // namespace patrimonio
