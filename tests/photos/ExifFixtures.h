#pragma once
// EXIF blocks as cameras and phones write them, put into real JPEG files, and the eight turns
// and mirrors written plainly from the tag's definition, to compare the decoder against.

#include <QByteArray>

#include "JpegFixtures.h"
#include "photos/Picture.h"

namespace patrimonio::test {

// One EXIF block: a TIFF header in either byte order, a first directory (IFD0) with a camera's
// usual entries and, when `orientation` is not 0, the orientation entry among them; when
// `thumbnailOrientation` is not 0, a second directory (IFD1, the thumbnail's) with an
// orientation entry of its own, followed by a small JPEG thumbnail.
struct ExifBlock {
    bool bigEndian = false;
    int orientation = 0;           // 0: IFD0 has no orientation entry
    int thumbnailOrientation = 0;  // 0: no IFD1
    int type = 3;                  // TIFF type of the orientation entry (3 = SHORT)
};

// The APP1 payload: "Exif\0\0" and the TIFF structure.
QByteArray exifPayload(const ExifBlock& block);

// Offsets inside a payload made by exifPayload, counted from its start: the TIFF header after
// "Exif\0\0", IFD0 right after it, and the orientation entry, third in IFD0 after Make and Model.
inline constexpr int tiffStart = 6;
inline constexpr int ifd0Start = tiffStart + 8;
inline constexpr int orientationEntry = ifd0Start + 2 + 2 * 12;

// The JPEG with `payload` as an APP1 segment right after its start-of-image marker.
QByteArray withApp1(const QByteArray& jpeg, const QByteArray& payload);

// The JPEG with an EXIF block of this orientation (and the other fields' defaults).
QByteArray withOrientation(const QByteArray& jpeg, int orientation, bool bigEndian = false);

// The picture as a viewer shows it for an orientation tag 1..8, following the tag's definition
// of where the stored 0th row and 0th column go.
Picture referenceOrient(const Picture& stored, int orientation);

// The stored photo brought upright and into its box the plain way: the codec's full decode
// (CMYK converted as the decoder does), then referenceOrient, then referenceSample.
Picture referenceUprightBox(const QByteArray& jpeg, int orientation);

}  // namespace patrimonio::test
