#include "core/ErrorLogFile.h"

#include <QDir>

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/RtfWriter.h"
#include "core/WholeFile.h"

namespace patrimonio {

namespace {

// The reason is a sentence of its own.
QString capitalised(QString reason) {
    if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

}  // namespace

QString saveErrorLog(const QString& text) {
    const QString path = logFilePath();
    const FileWrite written =
        writeWholeFile(path, rtfDocument(text, kLogFontFamily, kLogFontPixels));
    if (written.failure == FileWrite::Failure::Create) {
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2")
                           .arg(QDir::toNativeSeparators(path), capitalised(written.reason)));
    }
    // The stream's failure names its file and the system's reason, as the failed creation does.
    if (!written.ok()) {
        throw AppError(QStringLiteral("Failed to Save Stream \"%1\". %2")
                           .arg(QDir::toNativeSeparators(path), capitalised(written.reason)));
    }
    // Saved elsewhere than beside the executable, the usual words would send the operator to
    // the wrong folder.
    if (filesFolder().besideExecutable) {
        return QStringLiteral("LOG criada com sucesso, salvo junto a este executável.");
    }
    return QStringLiteral("LOG criada com sucesso, salvo em %1.")
        .arg(QDir::toNativeSeparators(path));
}

}  // namespace patrimonio
