#pragma once
// What became of one photo carried into its row, and the one table of what the log says of it.
// The two runs word their lines differently (the import names the asset and whether its photo
// arrived, the photo-only pass lists codes), but a reason reads the same in both.

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "photos/PhotoError.h"

namespace patrimonio {

enum class PhotoOutcome {
    NoPhoto,       // nothing stored: an empty before file; the row's photo is not touched
    Recompressed,  // the row holds the recompressed photo, which the after file holds too
    // Not recompressed, for one of these reasons:
    FolderSeparator,      // the name would put the files in another folder: nothing written
    BeforeFileFailed,     // the photo as stored could not be saved: nothing replaces it
    NoQuality,            // the quality typed is not a whole number
    NoExtension,          // the name has no extension and is kept as stored
    Unreadable,           // the stored photo could not be read from its row
    RecompressionFailed,  // the codec refused the photo, or the after file was not written
    RowRefusedPhoto,      // the row did not take the recompressed photo
    NoPhotoColumn,        // the row has no photo column
};

// One photo carried: its outcome and what the run reports of it.
struct CarriedPhoto {
    PhotoOutcome outcome = PhotoOutcome::NoPhoto;
    QString code;      // the asset's
    QString name;      // the photo name as stored
    QString madeName;  // the name made for a photo without an extension, which the row takes
    QString detail;    // the system's, the codec's or the database's reason, when there is one
    // What kept a RecompressionFailed photo from its recompression, and what it is stored as.
    PhotoFault fault = PhotoFault::Other;
    StoredFormat format = StoredFormat::Jpeg;
    // The database's reason when the row took neither the recompressed photo nor the photo as
    // stored (a run that keeps the stored photo on failure); empty otherwise.
    QString refusedAsStored;
    // A file of the photo met a disk with no room left (its reason is in `detail`).
    bool outOfRoom = false;
    std::int64_t storedBytes = 0;   // the photo as its row held it
    std::int64_t writtenBytes = 0;  // what the row received (0: nothing)

    bool recompressed() const { return outcome == PhotoOutcome::Recompressed; }
    // A photo stored that the row did not receive in any form.
    bool lost() const {
        return outcome == PhotoOutcome::NoPhotoColumn || !refusedAsStored.isEmpty();
    }
};

// How a reason's detail joins it: in parentheses, or after a colon where the reason itself
// stands in parentheses.
enum class DetailJoin { Parentheses, Colon };

// The reason a photo was not recompressed, as the log says it; `qualityText` is the quality as
// typed. Empty for NoPhoto and Recompressed.
QString photoReason(const CarriedPhoto& photo, const QString& qualityText, DetailJoin join);

// True for the reasons the photo-only pass names beside a failed code: those the operator has
// to act on. Any other failure is the code alone.
bool passNamesReason(PhotoOutcome outcome);

// The import's log line of a photo that did not arrive recompressed; empty for one that did,
// and for an asset without a photo.
QString assetPhotoLine(const CarriedPhoto& photo, const QString& qualityText);

// The reason of a failed write of a photo into its row, fit for a log line: a refused value may
// be quoted in it, and the bytes of a photo read as text hold characters a log should not.
QString printableReason(const QString& message);

}  // namespace patrimonio
