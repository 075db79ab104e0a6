#pragma once
// What a stored photo is, told by its first bytes. Only JPEG is recompressed; the other formats
// an asset's photo is found in (a picture saved by another program, a scanned document) are
// named, so that the operator knows what to convert.

#include <QByteArray>
#include <QString>

namespace patrimonio {

enum class StoredFormat {
    Jpeg,  // starts as a JPEG does (0xFF 0xD8); whether it decodes is the codec's to say
    Png,
    Gif,
    Bmp,
    Tiff,
    WebP,
    Heif,  // HEIC/HEIF, as phones save them
    Pdf,
    Empty,    // no bytes at all
    CutOff,   // fewer bytes than a format's own mark: the start of a file cut short
    Unknown,  // none of these
};

StoredFormat storedFormatOf(const QByteArray& bytes);

// The name the operator knows the format by ("PNG", "HEIC/HEIF"); empty for Jpeg, Empty,
// CutOff and Unknown.
QString formatName(StoredFormat format);

// The first bytes in hexadecimal, for a file no format is told from: "0x00 0x01 0x02 0x03".
QString leadingBytes(const QByteArray& bytes, int count = 4);

}  // namespace patrimonio
