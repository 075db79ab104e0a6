/*
 * recompressInMemory bounds the quality, decodes the stored JPEG straight into its box and encodes
 * it again. It encodes progressively only when the input had several scans. SetResize does the
 * same box sampling on a picture that is already decoded, copying nearest source pixels row by
 * row.
 */
#include "photos/JpegRecompressor.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/Errors.h"
#include "photos/JpegDecoder.h"
#include "photos/JpegEncoder.h"
#include "photos/NearestSampling.h"

namespace patrimonio {

RecompressedPhoto recompressInMemory(int requested, const QByteArray& stored) {
    const int quality = boundedQuality(requested);
    // Decoding samples each kept row as it comes, so the full-size picture is never held.
    SampledPhoto sampled = decodeSampled(stored);
    RecompressedPhoto out;
    // Progression follows the input: a multi-scan photo is encoded again with simple progression.
    out.jpeg = encodeJpeg(sampled.picture, quality, sampled.multipleScans);
    // The picture is moved out only after encodeJpeg has read it.
    out.picture = std::move(sampled.picture);
    return out;
}

int boundedQuality(int requested) {
    // std::abs(INT_MIN) is undefined, so that value is handled first. Examples: -75 gives 75, 0
    // gives 1, 250 gives 100.
    if (requested == INT_MIN) return 100;
    const int quality = std::abs(requested);
    if (quality == 0) return 1;
    return quality > 100 ? 100 : quality;
}

void SetResize(Picture& Bit) {
    // A picture with no width or no height raises AppError instead of being sampled.
    if (Bit.width <= 0 || Bit.height <= 0)
        throw AppError(QStringLiteral("uma imagem sem pixels não pode ser redimensionada"));
    const PictureSize box = boxSize(Bit.width, Bit.height);
    const std::vector<int> columns = nearestSourceMap(box.width, Bit.width);
    const std::vector<int> rows = nearestSourceMap(box.height, Bit.height);
    Picture scaled(box.width, box.height);
    for (int y = 0; y < box.height; ++y) {
        // rows[y] is the source row sampled for output row y; columns likewise gives a source
        // column for each output column.
        const std::uint8_t* src = Bit.row(rows[y]);
        std::uint8_t* dst = scaled.row(y);
        for (const int sx : columns) {
            // Pixels are 3-byte RGB, so source column sx starts at byte 3*sx.
            std::memcpy(dst, src + std::size_t{3} * sx, 3);
            dst += 3;
        }
    }
    Bit = std::move(scaled);
}

}  // namespace patrimonio
