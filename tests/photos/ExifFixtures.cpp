#include "ExifFixtures.h"

#include <stdexcept>

#include "photos/NearestSampling.h"

namespace patrimonio::test {

namespace {

// Writes TIFF numbers in the block's byte order.
class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : bigEndian_(bigEndian) {}
    void u8(int v) { bytes_.append(static_cast<char>(v & 0xFF)); }
    void u16(int v) {
        if (bigEndian_) {
            u8(v >> 8);
            u8(v);
        } else {
            u8(v);
            u8(v >> 8);
        }
    }
    void u32(long v) {
        if (bigEndian_) {
            u16(static_cast<int>((v >> 16) & 0xFFFF));
            u16(static_cast<int>(v & 0xFFFF));
        } else {
            u16(static_cast<int>(v & 0xFFFF));
            u16(static_cast<int>((v >> 16) & 0xFFFF));
        }
    }
    // One directory entry: tag, type, count and the value field (4 bytes). A value that fits
    // sits at the start of the field, in the byte order, the rest filled with zeros.
    void entry(int tag, int type, long count, long value) {
        u16(tag);
        u16(type);
        u32(count);
        switch (type) {
            case 3:  // SHORT
                u16(static_cast<int>(value));
                u16(0);
                break;
            case 1:  // BYTE
                u8(static_cast<int>(value));
                u8(0), u8(0), u8(0);
                break;
            default:  // LONG, and ASCII by its offset
                u32(value);
                break;
        }
    }
    void append(const QByteArray& bytes) { bytes_.append(bytes); }
    long size() const { return static_cast<long>(bytes_.size()); }
    const QByteArray& bytes() const { return bytes_; }

private:
    bool bigEndian_;
    QByteArray bytes_;
};

}  // namespace

QByteArray exifPayload(const ExifBlock& block) {
    const QByteArray make("Camera\0", 7), model("Phone 7\0", 8);
    const QByteArray date("2026:12:10 10:00:00\0", 20);
    const QByteArray thumbnail =
        block.thumbnailOrientation != 0 ? makeJpeg({16, 12}) : QByteArray();
    const int ifd0Entries = block.orientation != 0 ? 4 : 3;
    const long ifd0 = 8;
    const long strings = ifd0 + 2 + 12L * ifd0Entries + 4;
    const long ifd1 = strings + make.size() + model.size() + date.size();
    const long thumb = ifd1 + 2 + 4 * 12 + 4;

    TiffWriter t(block.bigEndian);
    t.append(block.bigEndian ? "MM" : "II");
    t.u16(42);
    t.u32(ifd0);
    // IFD0, its entries in the order of their tags as the format asks.
    t.u16(ifd0Entries);
    t.entry(0x010F, 2, make.size(), strings);                 // Make
    t.entry(0x0110, 2, model.size(), strings + make.size());  // Model
    if (block.orientation != 0) t.entry(0x0112, block.type, 1, block.orientation);
    t.entry(0x0132, 2, date.size(), strings + make.size() + model.size());  // DateTime
    t.u32(block.thumbnailOrientation != 0 ? ifd1 : 0);
    t.append(make);
    t.append(model);
    t.append(date);
    if (block.thumbnailOrientation != 0) {
        if (t.size() != ifd1) throw std::logic_error("EXIF layout");
        t.u16(4);
        t.entry(0x0103, 3, 1, 6);  // Compression: JPEG
        t.entry(0x0112, 3, 1, block.thumbnailOrientation);
        t.entry(0x0201, 4, 1, thumb);             // JPEGInterchangeFormat
        t.entry(0x0202, 4, 1, thumbnail.size());  // JPEGInterchangeFormatLength
        t.u32(0);
        t.append(thumbnail);
    }
    return QByteArray("Exif\0\0", 6) + t.bytes();
}

QByteArray withApp1(const QByteArray& jpeg, const QByteArray& payload) {
    if (!jpeg.startsWith("\xFF\xD8") || payload.size() > 0xFFFF - 2)
        throw std::invalid_argument("withApp1");
    const qsizetype length = payload.size() + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

QByteArray withOrientation(const QByteArray& jpeg, int orientation, bool bigEndian) {
    ExifBlock block;
    block.bigEndian = bigEndian;
    block.orientation = orientation;
    return withApp1(jpeg, exifPayload(block));
}

Picture referenceOrient(const Picture& stored, int orientation) {
    const int w = stored.width;
    const int h = stored.height;
    const bool turned = orientation >= 5 && orientation <= 8;
    Picture out(turned ? h : w, turned ? w : h);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Where the viewer's pixel (x, y) lies in the stored picture. 2 and 4 mirror left
            // to right and top to bottom, 3 turns by 180 degrees; from 5 on the stored rows
            // become columns: stored row 0 is the viewer's left side (5, 8) or right side (6,
            // 7), stored column 0 the viewer's top (5, 6) or bottom (7, 8).
            int sx = x;
            int sy = y;
            if (orientation == 2 || orientation == 3) sx = w - 1 - x;
            if (orientation == 3 || orientation == 4) sy = h - 1 - y;
            if (turned) {
                sx = orientation == 5 || orientation == 6 ? y : w - 1 - y;
                sy = orientation == 5 || orientation == 8 ? x : h - 1 - x;
            }
            for (int i = 0; i < 3; ++i) out.row(y)[x * 3 + i] = stored.row(sy)[sx * 3 + i];
        }
    }
    return out;
}

Picture referenceUprightBox(const QByteArray& jpeg, int orientation) {
    const Picture upright = referenceOrient(referenceDecode(jpeg), orientation);
    const PictureSize box = boxSize(upright.width, upright.height);
    return referenceSample(upright, box.width, box.height);
}

}  // namespace patrimonio::test
