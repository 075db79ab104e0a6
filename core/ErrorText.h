#pragma once
// An error in the words the operator reads, whatever shows it: the window's stop box or a line
// of the command line's output.

#include <QString>
#include <exception>
#include <optional>

namespace patrimonio {

// The message as it is shown: a full stop is added when the last character's code is above
// that of '.', so "Falhou" gets one and "Falhou." or "Falhou!" do not.
QString errorDialogText(const QString& message);

// The text shown for the error the pointer holds; nothing for a silent abort, which is never
// shown.
std::optional<QString> shownErrorText(std::exception_ptr error);

}  // namespace patrimonio
