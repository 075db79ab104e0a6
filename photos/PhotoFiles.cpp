/*
 * Builds the before and after paths of a photo and writes its files. savePhotoFiles keeps the
 * original first, through saveBeforeFile unless a save made ahead is passed in, and only after it
 * succeeds writes the recompressed JPEG. saveBeforeFile walks numbered names, reusing one that
 * already holds the same bytes and never writing over any existing file.
 */
#include "photos/PhotoFiles.h"

#include <QFileInfo>

#include "core/AppPaths.h"
#include "core/SystemErrorText.h"
#include "core/Text.h"

namespace patrimonio {

namespace {

// Characters of the stored name kept by newImageName.
constexpr int kNameKeep = 40;
// Numbered names tried before saving a photo is given up as failed.
constexpr int kMaxNumberedNames = 10000;

}  // namespace

QString beforeFile(const QString& code, const QString& name) {
    // "__" here and a space in afterFile are the only difference in how the two names join code
    // and name.
    return beforeFolder() + code + QStringLiteral("__") + name;
}

QString afterFile(const QString& code, const QString& name) {
    return afterFolder() + code + QStringLiteral(" ") + name;
}

// A name without an extension gets one, so that the recompressed photo has a JPEG file name.
QString newImageName(const QString& name) {
    // "foto" becomes "foto.jpg"; a 50-character name keeps its first 40 before ".jpg".
    return name.left(kNameKeep) + QStringLiteral(".jpg");
}

bool containsFolderSeparator(const QString& name) {
    return name.contains(u'/') || name.contains(u'\\');
}

BeforeFileSave saveBeforeFile(const QString& path, const QByteArray& bytes) {
    // Names are tried in order 1 to kMaxNumberedNames; the first one holding the same bytes or
    // free to write ends the search.
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const QString candidate = numberedFileName(path, n);
        // Same bytes are checked before existence, so a backup left by an earlier run is found and
        // reused rather than duplicated.
        if (fileHolds(candidate, bytes)) {
            return {BeforeFileSave::Outcome::AlreadySaved, candidate, {}};
        }
        const QFileInfo info(candidate);
        // A symlink is skipped even when its target is missing and exists() says false, so no link
        // is written through.
        if (info.exists() || info.isSymLink()) continue;
        // Existing::Keep makes the write refuse a file that appeared since the check above.
        const FileWrite written = writeWholeFile(candidate, bytes, Existing::Keep);
        if (written.ok()) return {BeforeFileSave::Outcome::Written, candidate, {}};
        // Taken between the look and the rename: the next name is tried.
        if (written.failure == FileWrite::Failure::Exists) continue;
        // Any failure other than a taken name stops the search with the write's reason.
        return {BeforeFileSave::Outcome::Failed, {}, written.detail, written.systemError};
    }
    return {BeforeFileSave::Outcome::Failed,
            {},
            QStringLiteral("%1: todos os nomes numerados até (%2) já existem")
                .arg(path)
                .arg(kMaxNumberedNames)};
}

bool PhotoFilesSaved::outOfRoom() const {
    // Either file's system error can mean a full disk; the after file counts only when it actually
    // failed.
    return (!original.ok() && isOutOfRoom(original.systemError)) ||
           (!afterFailure.isEmpty() && isOutOfRoom(afterSystemError));
}

PhotoFilesSaved savePhotoFiles(const QString& before, const QByteArray& stored,
                               const std::optional<BeforeFileSave>& kept, const QString& after,
                               const std::optional<QByteArray>& jpeg) {
    PhotoFilesSaved saved;
    // A save made ahead is taken as it is: the original is not written a second time.
    saved.original = kept ? *kept : saveBeforeFile(before, stored);
    // A photo without its backup gets no other file.
    if (!saved.original.ok() || !jpeg) return saved;
    const FileWrite written = writeWholeFile(after, *jpeg);
    saved.afterSystemError = written.systemError;
    // A file that could not be created and one that failed while being written get different
    // sentences; a success leaves afterFailure empty.
    if (written.failure == FileWrite::Failure::Create) {
        saved.afterFailure =
            QStringLiteral("o arquivo da foto recompactada não pôde ser criado: ") + written.detail;
    } else if (!written.ok()) {
        saved.afterFailure =
            QStringLiteral("o arquivo da foto recompactada não pôde ser gravado: ") +
            written.detail;
    }
    return saved;
}

}  // namespace patrimonio
