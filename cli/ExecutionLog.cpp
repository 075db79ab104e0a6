#include "cli/ExecutionLog.h"

#include <QDir>
#include <QFileInfo>

#include "core/WholeFile.h"

namespace patrimonio {

QString ExecutionLog::fileName(const QDateTime& start) {
    return QStringLiteral("Log_Execucao_%1.txt")
        .arg(start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
}

ExecutionLog::ExecutionLog(const QString& folder, const QDateTime& start) {
    const QString first = folder + fileName(start);
    path_ = first;
    for (int n = 2; QFileInfo::exists(path_); ++n) path_ = numberedFileName(first, n);
}

QString ExecutionLog::save(const QString& text) const {
    const FileWrite written = writeWholeFile(path_, text.toUtf8());
    return written.ok() ? QString() : written.detail;
}

}  // namespace patrimonio
