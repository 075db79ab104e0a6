#pragma once
// The log file Log_Imagens_Com_Erro.txt: the log view's whole text saved as a Rich Text Format
// document in the view's font, in the program's files folder. The window's "Salvar Log" and a
// photo-only pass run from the command line save it the same way.

#include <QString>

namespace patrimonio {

// The log view's font, which the saved document names.
inline const QString kLogFontFamily = QStringLiteral("Tahoma");
constexpr int kLogFontPixels = 11;

// Saves `text` as the log file, whole or not at all (a log that cannot be saved leaves the
// last one saved as it was), and returns the confirmation the operator reads. Raises AppError
// "Cannot create file "<path>". <reason>" when the file cannot be made, "Failed to Save Stream
// "<path>". <reason>" when it cannot be written whole; the reason in Portuguese with the
// system's words (core/SystemErrorText.h).
QString saveErrorLog(const QString& text);

}  // namespace patrimonio
