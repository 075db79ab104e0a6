#pragma once
// Recompression of one photo held in memory: decode the stored JPEG, bring it to the 600/800
// box by nearest-pixel sampling, encode it again at a bounded quality. Its files are
// photos/PhotoFiles.h's.

#include <QByteArray>
#include <QString>

#include "photos/Picture.h"

namespace patrimonio {

constexpr int maxWidth = 600;   // width of a landscape picture
constexpr int maxHeight = 800;  // height of a portrait or square picture

// A photo recompressed in memory: the encoded JPEG and the box-sized picture it was encoded
// from (what the window shows of the photo being handled).
struct RecompressedPhoto {
    QByteArray jpeg;
    Picture picture;
};

// Decodes the stored photo into its box and encodes it at boundedQuality(requested). Touches
// no file and keeps no state, so any number of threads may call it at once. Raises PhotoError
// when the photo cannot be decoded or encoded.
RecompressedPhoto recompressInMemory(int requested, const QByteArray& stored);

// Replaces Bit by a copy scaled to the box (boxSize) by nearest-pixel sampling.
// recompressInMemory does the same while decoding, without holding the full-size picture.
void SetResize(Picture& Bit);

// The quality used for the one requested: its absolute value, 0 raised to 1, above 100 lowered to
// 100; the most negative 32-bit value, which has no absolute value, gives 100.
int boundedQuality(int requested);

}  // namespace patrimonio
