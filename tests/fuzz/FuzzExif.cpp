// Arbitrary bytes as the payload of an APP1 segment: read alone for the orientation, then put
// into a small landscape JPEG and decoded. Besides crashes and reads outside the bytes given,
// a finding is: an orientation outside 1..8; one read that changes when bytes are appended
// (only what lies inside the block may be read); a decoded photo that does not take the orientation
// read, or whose box is not the one of its upright picture.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/Errors.h"
#include "photos/ExifOrientation.h"
#include "photos/JpegDecoder.h"
#include "photos/JpegEncoder.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_exif: %s\n", what);
    std::abort();
}

// A 64 x 48 picture as a JPEG, made once.
const QByteArray& landscape() {
    static const QByteArray jpeg = [] {
        patrimonio::Picture picture(64, 48);
        for (std::size_t i = 0; i < picture.rgb.size(); ++i)
            picture.rgb[i] = static_cast<std::uint8_t>(i * 7);
        return patrimonio::encodeJpeg(picture, 90, false);
    }();
    return jpeg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace patrimonio;
    // Exactly the bytes given, so that the sanitizer sees a read past them.
    const std::vector<std::uint8_t> payload(data, data + size);
    const int orientation = exifOrientation(payload.data(), payload.size());
    if (orientation < 1 || orientation > 8) fail("an orientation outside 1..8");
    // An orientation read lies wholly inside the bytes: more bytes after them cannot change it
    // (they may complete an entry cut short, so an orientation of 1 may change).
    std::vector<std::uint8_t> longer = payload;
    longer.insert(longer.end(), 64, 0x12);
    if (orientation != 1 && exifOrientation(longer.data(), longer.size()) != orientation)
        fail("bytes after the block changed the orientation read");

    if (size > 0xFFFF - 2) return 0;  // more than one segment holds
    const QByteArray& plain = landscape();
    QByteArray jpeg = plain.left(2);
    jpeg.append('\xFF').append('\xE1');
    jpeg.append(static_cast<char>((size + 2) >> 8)).append(static_cast<char>((size + 2) & 0xFF));
    jpeg.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    jpeg.append(plain.mid(2));
    SampledPhoto photo;
    try {
        photo = decodeSampled(jpeg);
    } catch (const AppError&) {
        fail("a readable JPEG with an APP1 segment failed");
    }
    if (photo.orientation != orientation) fail("the decoder took another orientation");
    const bool upright = swapsSides(orientation);  // 48 x 64 once turned
    if (photo.picture.width != 600 || photo.picture.height != (upright ? 800 : 450))
        fail("the box is not the one of the upright picture");
    return 0;
}
