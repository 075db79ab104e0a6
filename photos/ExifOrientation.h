#pragma once
// The orientation a camera records for its picture in the EXIF block: how the stored rows and
// columns are to be turned for the picture to stand as it was taken. A phone held upright
// stores its picture lying on its side and says so here; every viewer applies it.

#include <cstddef>
#include <cstdint>

namespace patrimonio {

// The tag's values: 1 as stored; 2 mirrored left to right; 3 turned by 180 degrees; 4 mirrored
// top to bottom; 5 transposed (stored rows become columns, row 0 on the left); 6 turned a
// quarter clockwise; 7 transverse (the anti-diagonal mirror); 8 turned a quarter
// counter-clockwise.
inline constexpr int orientationAsStored = 1;

// True for the orientations that make stored rows into columns (5 to 8).
constexpr bool swapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The orientation recorded in the payload of an APP1 segment (the bytes after its length):
// tag 0x0112 of the first directory (IFD0), in either byte order. Anything else counts as 1:
// a segment that is not EXIF, a directory or entry past the end of the block, an entry of
// another type than SHORT, a value outside 1..8. The second directory (IFD1) describes the
// thumbnail and is not read. Reads nothing outside the `size` bytes given, whatever they hold.
int exifOrientation(const std::uint8_t* payload, std::size_t size);

}  // namespace patrimonio
