#include "cli/ExecutionLog.h"

#include <QFileInfo>
#include <cerrno>

#include "core/SystemErrorText.h"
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

ExecutionLog::~ExecutionLog() {
    // A log of which not one line could be written says nothing: the terminal said why.
    if (file_.isOpen() && bytesWritten_ == 0) file_.remove();
}

QString ExecutionLog::follow(const QString& transcript) {
    if (transcript.size() <= charsWritten_) return {};
    const auto fail = [&](int errorNumber, const QString& words) {
        if (errorNumber == 0) errorNumber = probableWriteError(path_);
        failure_ = errorNumber != 0 ? fileFault(path_, errorNumber)
                                    : QStringLiteral("%1: %2").arg(path_, words);
        if (failureTold_) return QString();
        failureTold_ = true;
        return failure_;
    };
    if (!file_.isOpen()) {
        file_.setFileName(path_);
        errno = 0;
        // Unbuffered: each line reaches the system at once, and stays there when the process
        // is killed.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            return fail(lastSystemError(), file_.errorString());
        }
    }
    const QByteArray bytes = transcript.mid(charsWritten_).toUtf8();
    errno = 0;
    const qint64 written = file_.write(bytes);
    if (written != bytes.size()) {
        const int error = lastSystemError();
        const QString words = file_.errorString();
        // Never half a line: what the failed write left is cut off again.
        file_.resize(bytesWritten_);
        file_.unsetError();
        return fail(error, words);
    }
    bytesWritten_ += written;
    charsWritten_ = transcript.size();
    failure_.clear();
    failureTold_ = false;
    return {};
}

ConsoleOutput::Follower followerOf(ExecutionLog& log) {
    return [&log](const QString& transcript) {
        const QString failure = log.follow(transcript);
        if (failure.isEmpty()) return QString();
        return QStringLiteral(
                   "Erro: o log desta execução não pode ser gravado (%1); o que segue fica só "
                   "no terminal enquanto não puder.")
            .arg(failure);
    };
}

}  // namespace patrimonio
