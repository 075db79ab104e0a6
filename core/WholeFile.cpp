#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/SystemErrorText.h"
#include "core/Text.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace patrimonio {

namespace {

// Asks the system to put the file's bytes on the disk, so that a disk that is full or failing
// says so now rather than after the file has been renamed into place. On Windows the checked
// close is what is relied on. Returns the system's error number, 0 when synced.
int syncToDisk(QFileDevice& file) {
#ifndef _WIN32
    const int fd = file.handle();
    // A file system that cannot sync (EINVAL) has nothing to flush beyond the close.
    if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL) return errno;
#else
    Q_UNUSED(file);
#endif
    return 0;
}

}  // namespace

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

WholeFileWriter::WholeFileWriter(const QString& path) : path_(path) {}

WholeFileWriter::~WholeFileWriter() = default;

bool FileWrite::outOfRoom() const {
    return !ok() && isOutOfRoom(systemError);
}

FileWrite WholeFileWriter::failed(FileWrite::Failure failure, int systemError,
                                  const QString& reason) const {
    return {failure, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_), reason), reason,
            systemError};
}

FileWrite WholeFileWriter::failedNow(FileWrite::Failure failure, const QString& words) const {
    // Qt's own words are often "Unknown error" where the system knew the cause: its error
    // number, taken before anything else runs, says it; when there is none, the folder is
    // looked at (full, read-only, not writable).
    int error = lastSystemError();
    if (error == 0 || error == EINTR || error == EEXIST) error = probableWriteError(path_);
    if (error != 0) return failed(failure, error, systemReason(error));
    return failed(failure, 0, words);
}

FileWrite WholeFileWriter::open() {
    const QFileInfo target(path_);
    // A short name of our own in the target's folder: the rename then never crosses file
    // systems, and a long name cannot make the temporary name too long.
    temporary_ = std::make_unique<QTemporaryFile>(target.absolutePath() +
                                                  QStringLiteral("/importador-XXXXXX.tmp"));
    errno = 0;
    if (!temporary_->open())
        return failedNow(FileWrite::Failure::Create, temporary_->errorString());
    // Asking for the name gives the temporary file one on every system, before it is closed.
    (void)temporary_->fileName();
    temporary_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadGroup | QFileDevice::ReadOther);
    written_ = 0;
    return {};
}

FileWrite WholeFileWriter::append(const char* bytes, qint64 size) {
    if (!temporary_) return failed(FileWrite::Failure::Write, 0, QStringLiteral("o arquivo não está aberto"));
    errno = 0;
    if (temporary_->write(bytes, size) != size) {
        return failedNow(FileWrite::Failure::Write, temporary_->errorString());
    }
    written_ += size;
    return {};
}

QString WholeFileWriter::temporaryName() const {
    return temporary_ ? temporary_->fileName() : QString();
}

FileWrite WholeFileWriter::adoptWrittenByOther() {
    if (!temporary_) return failed(FileWrite::Failure::Write, 0, QStringLiteral("o arquivo não está aberto"));
    const qint64 size = QFileInfo(temporary_->fileName()).size();
    if (size <= 0) {
        return failed(FileWrite::Failure::Write, 0,
                      QStringLiteral("nada foi gravado no arquivo temporário"));
    }
    written_ = size;
    return {};
}

FileWrite WholeFileWriter::finish() {
    if (finished_) return {};
    if (!temporary_) return failed(FileWrite::Failure::Write, 0, QStringLiteral("o arquivo não está aberto"));
    errno = 0;
    if (!temporary_->flush())
        return failedNow(FileWrite::Failure::Write, temporary_->errorString());
    if (const int notSynced = syncToDisk(*temporary_); notSynced != 0) {
        return failed(FileWrite::Failure::Write, notSynced, systemReason(notSynced));
    }
    temporaryName_ = temporary_->fileName();
    errno = 0;
    temporary_->close();
    if (temporary_->error() != QFileDevice::NoError) {
        return failedNow(FileWrite::Failure::Write, temporary_->errorString());
    }
    // What reached the disk is what was appended, to the byte.
    const qint64 onDisk = QFileInfo(temporaryName_).size();
    if (onDisk != written_) {
        const int error = probableWriteError(temporaryName_);
        const QString held =
            QStringLiteral("o arquivo ficou com %1 de %2 bytes").arg(onDisk).arg(written_);
        return failed(FileWrite::Failure::Write, error,
                      error != 0 ? held + QStringLiteral("; ") + systemReason(error) : held);
    }
    finished_ = true;
    return {};
}

FileWrite WholeFileWriter::renameTo(const QString& path, Existing existing) {
    path_ = path;
    if (existing == Existing::Keep) {
        // This rename refuses a name that exists, at the moment of the rename itself.
        errno = 0;
        if (QFile::rename(temporaryName_, path_)) {
            temporary_->setAutoRemove(false);
            return {};
        }
        const int renameError = lastSystemError();
        if (QFileInfo::exists(path_) || QFileInfo(path_).isSymLink()) {
            return failed(FileWrite::Failure::Exists, EEXIST,
                          QStringLiteral("o arquivo já existe"));
        }
        int error = renameError;
        if (error == 0 || error == EEXIST) error = probableWriteError(path_);
        return failed(
            FileWrite::Failure::Write, error,
            QStringLiteral("não foi possível renomear %1 (%2)")
                .arg(QDir::toNativeSeparators(temporaryName_),
                     error != 0 ? systemReason(error) : QStringLiteral("sem motivo dado")));
    }
    std::error_code error;
    std::filesystem::rename(fsPath(temporaryName_), fsPath(path_), error);
    if (error) {
        return failed(FileWrite::Failure::Write, error.default_error_condition().value(),
                      systemReason(error.default_error_condition().value()));
    }
    temporary_->setAutoRemove(false);
    return {};
}

FileWrite WholeFileWriter::commit(Existing existing) {
    if (const FileWrite done = finish(); !done.ok()) return done;
    return renameTo(path_, existing);
}

FileWrite WholeFileWriter::commitUnderFreeName() {
    if (const FileWrite done = finish(); !done.ok()) return done;
    const QString base = path_;
    constexpr int kMaxNumberedNames = 10000;
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const QString candidate = numberedFileName(base, n);
        const QFileInfo info(candidate);
        if (info.exists() || info.isSymLink()) continue;
        const FileWrite renamed = renameTo(candidate, Existing::Keep);
        // Taken between the look and the rename: the next name is tried.
        if (renamed.failure == FileWrite::Failure::Exists) continue;
        return renamed;
    }
    path_ = base;
    return failed(FileWrite::Failure::Exists, EEXIST,
                  QStringLiteral("todos os nomes numerados já existem"));
}

FileWrite writeWholeFile(const QString& path, const QByteArray& bytes, Existing existing) {
    WholeFileWriter writer(path);
    FileWrite step = writer.open();
    if (step.ok()) step = writer.append(bytes.constData(), bytes.size());
    if (step.ok()) step = writer.commit(existing);
    return step;
}

bool fileHolds(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != bytes.size()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.readAll() == bytes && file.error() == QFileDevice::NoError;
}

QString numberedFileName(const QString& path, int n) {
    if (n <= 1) return path;
    const QString number = QStringLiteral(" (%1)").arg(n);
    const QString extension = extensionOf(path);
    return path.left(path.size() - extension.size()) + number + extension;
}

}  // namespace patrimonio
