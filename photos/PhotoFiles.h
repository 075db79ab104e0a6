#pragma once
// The rules for the files of a photo, the same for the asset step and the photo-only pass: where
// the photo as stored and the recompressed one are written, the name a photo without an
// extension is given, the names refused because they would leave their folder, and the saving
// of an original that never writes over another (files are written whole, core/WholeFile.h).

#include <QByteArray>
#include <QString>
#include <optional>

#include "core/WholeFile.h"

namespace patrimonio {

// The photo as stored: <files>/Imagens_Antes/<code>__<name>, in the program's files folder
// (core/AppPaths.h), beside the executable or in the operator's home.
QString beforeFile(const QString& code, const QString& name);
// The recompressed photo: <files>/Imagens_Depois/<code> <name>.
QString afterFile(const QString& code, const QString& name);

// The name a stored photo name without an extension is given: its first 40 characters and
// ".jpg".
QString newImageName(const QString& name);

// True when the name holds a folder separator ('/' or '\\'): as part of a file name it would
// put the file in another folder.
bool containsFolderSeparator(const QString& name);

// Saves the photo as stored without ever replacing an earlier original. A file under the
// before name (or one of its numbered names) holding the same bytes is the photo's backup
// already: nothing is written. Otherwise the photo takes the first free name of the sequence
// path, "path (2)", "path (3)"...
struct BeforeFileSave {
    enum class Outcome { Written, AlreadySaved, Failed };
    Outcome outcome = Outcome::Failed;
    QString path;         // where the photo's backup is (when not Failed)
    QString detail;       // why it failed
    int systemError = 0;  // the system's error number of the failure, when it gave one
    bool ok() const { return outcome != Outcome::Failed; }
};
BeforeFileSave saveBeforeFile(const QString& path, const QByteArray& bytes);

// The files of one photo, in their order: its original `stored` kept under `before`
// (saveBeforeFile), unless `kept` is that save made already (ahead, on another thread); then,
// once the original is kept, `jpeg`, the recompressed photo (none: no after file), written
// whole under `after`, replacing an earlier after file.
struct PhotoFilesSaved {
    BeforeFileSave original;
    // Why the after file was not written ("o arquivo da foto recompactada não pôde ser criado:
    // <path>: <reason>"); empty when it was, or when there was none to write.
    QString afterFailure;
    int afterSystemError = 0;  // the system's error number of that failure, when it gave one
    // A file of the photo met a disk with no room left: the photos after it will not fit.
    bool outOfRoom() const;
};
PhotoFilesSaved savePhotoFiles(const QString& before, const QByteArray& stored,
                               const std::optional<BeforeFileSave>& kept, const QString& after,
                               const std::optional<QByteArray>& jpeg);

}  // namespace patrimonio
