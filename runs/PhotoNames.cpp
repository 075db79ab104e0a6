/*
 * Finds a photo's file names before anything is written. It uses the stored name, or a made one
 * under GivenAName when the name has no extension. It then builds the before and after paths
 * unless the name holds a folder separator.
 */
#include "runs/PhotoNames.h"

#include "core/AppPaths.h"
#include "core/Text.h"
#include "photos/PhotoFiles.h"

namespace patrimonio {

PhotoNames photoNamesOf(const QString& code, const QString& name, NameWithoutExtension rule) {
    PhotoNames names;
    names.fileName = name;
    if (rule == NameWithoutExtension::GivenAName && extensionOf(name).isEmpty()) {
        names.madeName = newImageName(name);
        // A made name that is blank after trimming is ignored, and the stored name stays.
        if (!trimmed(names.madeName).isEmpty()) names.fileName = names.madeName;
    }
    // A name holding a folder separator would write the files outside their folders.
    names.leavesFolder = containsFolderSeparator(names.fileName);
    if (!names.leavesFolder) {
        names.before = beforeFile(code, names.fileName);
        names.after = afterFile(code, names.fileName);
    }
    // When leavesFolder is set, before is empty, so noExtension is true as well.
    names.noExtension = trimmed(extensionOf(names.before)).isEmpty();
    return names;
}

}  // namespace patrimonio
