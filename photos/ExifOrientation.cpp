#include "photos/ExifOrientation.h"

#include <algorithm>
#include <cstring>

namespace patrimonio {

namespace {

constexpr unsigned orientationTag = 0x0112;
constexpr unsigned shortType = 3;
constexpr std::size_t headerBytes = 8;  // byte order, 42, offset of IFD0
constexpr std::size_t entryBytes = 12;  // tag, type, count, value

// The TIFF structure inside the EXIF block; every read is checked against its end by the caller.
class Tiff {
public:
    Tiff(const std::uint8_t* bytes, std::size_t size, bool bigEndian)
        : bytes_(bytes), size_(size), bigEndian_(bigEndian) {}
    std::size_t size() const { return size_; }
    unsigned u16(std::size_t at) const {
        const unsigned a = bytes_[at];
        const unsigned b = bytes_[at + 1];
        return bigEndian_ ? a << 8 | b : b << 8 | a;
    }
    std::uint32_t u32(std::size_t at) const {
        const std::uint32_t high = bigEndian_ ? u16(at) : u16(at + 2);
        const std::uint32_t low = bigEndian_ ? u16(at + 2) : u16(at);
        return high << 16 | low;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    bool bigEndian_;
};

}  // namespace

int exifOrientation(const std::uint8_t* payload, std::size_t size) {
    static constexpr std::uint8_t signature[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (payload == nullptr || size < sizeof signature + headerBytes ||
        std::memcmp(payload, signature, sizeof signature) != 0)
        return orientationAsStored;
    const std::uint8_t* start = payload + sizeof signature;
    bool bigEndian = false;
    if (start[0] == 'M' && start[1] == 'M')
        bigEndian = true;
    else if (start[0] != 'I' || start[1] != 'I')
        return orientationAsStored;
    const Tiff tiff(start, size - sizeof signature, bigEndian);
    if (tiff.u16(2) != 42) return orientationAsStored;

    // IFD0: a count of entries, then the entries. A directory cut short by the end of the block
    // keeps the entries that lie wholly inside it.
    const std::uint32_t ifd0 = tiff.u32(4);
    if (ifd0 > tiff.size() || tiff.size() - ifd0 < 2) return orientationAsStored;
    const std::size_t inside = (tiff.size() - ifd0 - 2) / entryBytes;
    const std::size_t entries = std::min<std::size_t>(tiff.u16(ifd0), inside);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd0 + 2 + i * entryBytes;
        if (tiff.u16(entry) != orientationTag) continue;
        if (tiff.u16(entry + 2) != shortType || tiff.u32(entry + 4) < 1) return orientationAsStored;
        // A SHORT value sits at the start of the entry's four value bytes.
        const unsigned value = tiff.u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : orientationAsStored;
    }
    return orientationAsStored;
}

}  // namespace patrimonio
