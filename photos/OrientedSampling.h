#pragma once
// Which stored pixel each pixel of the box takes when the picture is shown in an EXIF
// orientation: the box rule and the nearest-pixel sampling applied to the upright picture,
// traced back to the stored rows and columns. A decoder delivers stored rows top to bottom; the
// plan lists the lines of the box in the order those rows fill them, so that the box is filled
// as the rows arrive and the upright full-size picture is never made.

#include <cstddef>
#include <vector>

#include "photos/NearestSampling.h"

namespace patrimonio {

struct OrientedSampling {
    PictureSize box;  // the box of the upright picture
    // A line is a row of the box, or a column of it when the orientation makes stored rows into
    // columns. For each line, in the order they are filled: the stored row it is taken from
    // (never decreasing) and the byte offset of its first pixel in the box picture.
    std::vector<int> rows;
    std::vector<std::size_t> lineStarts;
    // For each pixel along a line, in the line's order: the stored column it takes.
    std::vector<int> columns;
    std::size_t pixelStep = 3;  // bytes from one pixel of a line to the next in the box picture
};

// The plan for a stored picture of width x height shown in `orientation` (1..8, see
// ExifOrientation.h; anything else counts as 1). For orientation 1 it is exactly boxSize and
// nearestSourceMap on the stored picture, its lines the box's rows from the top.
OrientedSampling orientedSampling(int width, int height, int orientation);

}  // namespace patrimonio
