#include "photos/OrientedSampling.h"

#include "photos/ExifOrientation.h"

namespace patrimonio {

OrientedSampling orientedSampling(int width, int height, int orientation) {
    if (orientation < 1 || orientation > 8) orientation = orientationAsStored;
    const bool swapped = swapsSides(orientation);
    const int uprightWidth = swapped ? height : width;
    const int uprightHeight = swapped ? width : height;
    OrientedSampling plan;
    plan.box = boxSize(uprightWidth, uprightHeight);
    // The upright pixel each box pixel takes, by the same sampling as a picture without a turn.
    const std::vector<int> across = nearestSourceMap(plan.box.width, uprightWidth);
    const std::vector<int> down = nearestSourceMap(plan.box.height, uprightHeight);

    // Lines are the box's rows, or its columns when stored rows stand upright as columns.
    const std::vector<int>& lineSource = swapped ? across : down;
    const std::vector<int>& pixelSource = swapped ? down : across;
    // Whether the upright picture's lines and pixels run against the stored rows and columns:
    // stored row 0 at the bottom (3, 4) or on the right (6, 7), stored column 0 on the right
    // (2, 3) or at the bottom (7, 8).
    const bool linesReversed =
        orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const bool pixelsReversed =
        orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(plan.box.width);
    const std::size_t lineStep = swapped ? 3 : rowBytes;
    plan.pixelStep = swapped ? rowBytes : 3;

    const std::size_t lines = lineSource.size();
    plan.rows.reserve(lines);
    plan.lineStarts.reserve(lines);
    for (std::size_t k = 0; k < lines; ++k) {
        // Reversed lines are filled from the last: the stored rows still come top to bottom.
        const std::size_t line = linesReversed ? lines - 1 - k : k;
        plan.rows.push_back(linesReversed ? height - 1 - lineSource[line] : lineSource[line]);
        plan.lineStarts.push_back(line * lineStep);
    }
    plan.columns.reserve(pixelSource.size());
    for (const int source : pixelSource)
        plan.columns.push_back(pixelsReversed ? width - 1 - source : source);
    return plan;
}

}  // namespace patrimonio
