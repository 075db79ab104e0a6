#pragma once
// Why a photo was not recompressed, in the operator's words, with what kind of fault it was so
// that a run can count the photos alike. The codec's own words (libjpeg's, in English) follow
// in parentheses for the technician; the sentence before them says what they mean.

#include <QByteArray>
#include <QString>

#include "core/Errors.h"
#include "photos/StoredFormat.h"

namespace patrimonio {

enum class PhotoFault {
    OtherFormat,     // a picture or document of another format, which format() names
    UnknownFormat,   // not a JPEG, nor any format told by its first bytes
    Empty,           // no bytes at all
    CutOff,          // the file ends before its picture does
    Damaged,         // a JPEG the codec stops on
    TooLarge,        // more pixels than a photo is decoded for
    TooCostly,       // more scans, or scans over more blocks, than a photo is decoded for
    CodecFailed,     // the codec could not start, or could not encode the picture made
    FileNotWritten,  // the recompressed photo's file could not be written
    Other,           // anything else raised on the way (memory, for one)
};

class PhotoError : public AppError {
public:
    PhotoError(PhotoFault fault, const QString& message, StoredFormat format = StoredFormat::Jpeg)
        : AppError(message), fault_(fault), format_(format) {}
    PhotoFault fault() const noexcept { return fault_; }
    StoredFormat format() const noexcept { return format_; }

private:
    PhotoFault fault_;
    StoredFormat format_;
};

// The error for stored bytes that are not a JPEG: another format named, an empty file, the
// start of a file cut short, or bytes of no known format (their first bytes given).
PhotoError notJpegError(const QByteArray& stored);

// The error for a fault the codec stopped on, with its own words: a damaged or cut-off JPEG,
// or the codec failing to start or to encode.
PhotoError codecError(PhotoFault fault, const QString& codecWords);

}  // namespace patrimonio
