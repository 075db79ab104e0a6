#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <array>
#include <string>
#include <vector>

#include "ExifFixtures.h"
#include "JpegFixtures.h"
#include "photos/ExifOrientation.h"
#include "photos/JpegDecoder.h"
#include "photos/JpegEncoder.h"
#include "photos/JpegRecompressor.h"
#include "photos/NearestSampling.h"

namespace patrimonio {
namespace {

using test::JpegShape;
using test::Layout;

// A texture made with whole numbers only, so that the same file is made on every platform.
test::PixelSource wholeNumberTexture() {
    return [](int x, int y, std::uint8_t* px) {
        std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                          static_cast<std::uint32_t>(y) * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 13;
        const int noise = static_cast<int>(h % 48) - 24;
        const int values[4] = {(3 * x + y) % 256 + noise, (2 * y) % 256 - noise,
                               ((x ^ y) & 0xFF) + noise / 2, (x + 2 * y) % 200};
        for (int i = 0; i < 4; ++i)
            px[i] =
                static_cast<std::uint8_t>(values[i] < 0 ? 0 : (values[i] > 255 ? 255 : values[i]));
    };
}

std::string sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// A photo without an orientation to apply comes out byte for byte as it did before orientations
// were read: the hashes were taken from the recompression as it stood then (libjpeg-turbo). An
// EXIF block that says "as stored", says nothing, or cannot be read changes nothing either.
TEST(Orientation, PhotosWithoutATurnComeOutByteForByteAsBefore) {
    struct Case {
        const char* what;
        JpegShape shape;
        const char* sha256;
    };
    const Case cases[] = {
        {"4:2:0", {640, 480}, "5df8e1483e6aaa2ced7fbdcbf89121581362c811b2532a2ebd287fc63fe045fe"},
        {"4:2:0 progressive portrait",
         {481, 643, Layout::Ycc420, true},
         "0026f7ec26df52154d46a324432f72cd8881f60b446184813c87af967ecc1e95"},
        {"4:2:2 enlarged",
         {333, 250, Layout::Ycc422},
         "91e079e3f28d5c426ace632106457628b3f2aa04d2496948b5f63544349e16c7"},
        {"4:4:4",
         {700, 525, Layout::Ycc444},
         "6090855227e98b230cc022a0ae8d3091b2458afd2943a2ea92026102ffa06f2c"},
        {"4:4:0",
         {500, 375, Layout::Ycc440},
         "1255a155d67bd85d9a60f1c7c17843880efc6152b6c853ef107599039a92d864"},
        {"grey",
         {640, 480, Layout::Grey},
         "0f1ae77db994c4c12c59589a422e24062d4c9d61e73d60296ad2b7dddfc3851e"},
        {"CMYK",
         {400, 300, Layout::CmykAdobe},
         "673ce429446e3b8fa74b29e034da9ae9d0ff5d31817b43a4b6d8f4848af9c101"},
        {"4:2:0 restart markers",
         {1203, 901, Layout::Ycc420, false, 75, 2},
         "5b6893052f550f60f5756dd5f986736bf3e91bbd03c6e413493186c9be427803"},
    };
    QByteArray cutShort = test::exifPayload({false, 6});
    cutShort.truncate(test::orientationEntry + 10);
    QByteArray pastTheEnd = test::exifPayload({true, 6});
    pastTheEnd[test::tiffStart + 4] = '\x7F';  // IFD0 at 2 GB
    struct Block {
        const char* what;
        QByteArray payload;  // empty: no APP1 segment
    };
    const Block blocks[] = {
        {"no EXIF", {}},
        {"orientation 1", test::exifPayload({false, 1})},
        {"orientation 1, big-endian", test::exifPayload({true, 1})},
        {"no orientation entry", test::exifPayload({})},
        {"orientation 9", test::exifPayload({false, 9})},
        {"orientation 6 for the thumbnail only", test::exifPayload({true, 0, 6})},
        {"cut short in the orientation entry", cutShort},
        {"IFD0 past the end", pastTheEnd},
    };
    for (const Case& c : cases) {
        const QByteArray plain = test::makeJpeg(c.shape, wholeNumberTexture());
        for (const Block& b : blocks) {
            const QByteArray stored =
                b.payload.isEmpty() ? plain : test::withApp1(plain, b.payload);
            EXPECT_EQ(sha256(recompressInMemory(60, stored).jpeg), c.sha256)
                << c.what << ", " << b.what;
        }
    }
}

// The orientation read from the bytes of an APP1 payload, copied to a buffer of exactly their
// size so that a read past the end shows under the address sanitizer.
int orientationOf(const QByteArray& payload) {
    const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    return exifOrientation(bytes.data(), bytes.size());
}

QByteArray withU16(QByteArray payload, int at, int value, bool bigEndian) {
    payload[at + (bigEndian ? 0 : 1)] = static_cast<char>(value >> 8);
    payload[at + (bigEndian ? 1 : 0)] = static_cast<char>(value & 0xFF);
    return payload;
}

TEST(Orientation, ReadFromTheFirstDirectoryInEitherByteOrder) {
    for (const bool bigEndian : {false, true})
        for (int value = 1; value <= 8; ++value)
            EXPECT_EQ(orientationOf(test::exifPayload({bigEndian, value})), value)
                << value << (bigEndian ? " big-endian" : " little-endian");

    const int valueAt = test::orientationEntry + 8;
    const QByteArray six = test::exifPayload({false, 6});
    const QByteArray sixBig = test::exifPayload({true, 6});
    QByteArray pastTheEnd = six;
    pastTheEnd[test::tiffStart + 7] = '\x7F';  // IFD0 at 2 GB
    QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + six.mid(test::tiffStart);
    struct Case {
        const char* what;
        QByteArray payload;
        int orientation;
    };
    const Case cases[] = {
        {"value 0", withU16(six, valueAt, 0, false), 1},
        {"value 9", withU16(six, valueAt, 9, false), 1},
        {"value 0xFFFF, big-endian", withU16(sixBig, valueAt, 0xFFFF, true), 1},
        {"value in the wrong half for its byte order", withU16(sixBig, valueAt, 0x0600, true), 1},
        {"type LONG", test::exifPayload({false, 6, 0, 4}), 1},
        {"type BYTE", test::exifPayload({true, 6, 0, 1}), 1},
        {"count 0", withU16(six, test::orientationEntry + 4, 0, false), 1},
        {"no orientation entry", test::exifPayload({}), 1},
        {"the thumbnail's orientation alone", test::exifPayload({false, 0, 6}), 1},
        {"the thumbnail turned otherwise", test::exifPayload({true, 3, 6}), 3},
        {"the picture turned, its thumbnail not", test::exifPayload({false, 8, 1}), 8},
        {"cut in the orientation entry", six.left(test::orientationEntry + 10), 1},
        {"cut right after the orientation entry", six.left(test::orientationEntry + 12), 6},
        {"cut in the TIFF header", six.left(test::tiffStart + 5), 1},
        {"nothing after the signature", six.left(test::tiffStart), 1},
        {"empty", QByteArray(), 1},
        {"IFD0 past the end", pastTheEnd, 1},
        {"IFD0 at the last byte",
         six.left(test::ifd0Start - 4) + QByteArray("\x0D\0\0\0", 4) + six.mid(test::ifd0Start, 6),
         1},
        {"more entries counted than the block holds", withU16(six, test::ifd0Start, 0xFFFF, false),
         6},
        {"no EXIF signature (XMP)", xmp, 1},
        {"byte order mark neither II nor MM", six.left(6) + "IM" + six.mid(8), 1},
        {"TIFF number 43", withU16(six, test::tiffStart + 2, 43, false), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(orientationOf(c.payload), c.orientation) << c.what;

    // A block cut anywhere reads only what lies inside it.
    for (const QByteArray& whole :
         {test::exifPayload({false, 6, 8}), test::exifPayload({true, 6, 8})})
        for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
            const int read = orientationOf(whole.left(cut));
            EXPECT_EQ(read, cut >= test::orientationEntry + 12 ? 6 : 1) << cut;
        }
}

// A picture in four flat quarters (red, green / blue, yellow), so that each of the eight
// orientations puts a different colour in each corner; flat blocks of colour come through two
// JPEG encodings within a few levels.
const test::PixelSource quarters = [](int x, int y, std::uint8_t* px) {
    static constexpr std::uint8_t colours[4][3] = {
        {200, 30, 30}, {30, 180, 30}, {30, 30, 200}, {220, 220, 40}};
    const int quarter = (y < 24 ? 0 : 2) + (x < 32 ? 0 : 1);
    for (int i = 0; i < 3; ++i) px[i] = colours[quarter][i];
};
enum Colour { Red, Green, Blue, Yellow };
constexpr std::array<int, 3> rgbOf[4] = {
    {200, 30, 30}, {30, 180, 30}, {30, 30, 200}, {220, 220, 40}};

std::array<int, 3> pixelOf(const Picture& picture, int x, int y) {
    const std::uint8_t* p = picture.row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

// The corners of a picture, a few pixels in: top left, top right, bottom left, bottom right.
std::array<std::array<int, 3>, 4> cornersOf(const Picture& picture) {
    const int right = picture.width - 5;
    const int bottom = picture.height - 5;
    return {pixelOf(picture, 4, 4), pixelOf(picture, right, 4), pixelOf(picture, 4, bottom),
            pixelOf(picture, right, bottom)};
}

// The eight orientations on a 64 x 48 picture, as a viewer shows each: the corners come from
// the tag's definition, the size from the box rule on the upright picture.
TEST(Orientation, EachOfTheEightStandsAsAViewerShowsIt) {
    struct Case {
        int orientation;
        int width, height;
        std::array<Colour, 4> corners;  // top left, top right, bottom left, bottom right
    };
    const Case cases[] = {
        {1, 600, 450, {Red, Green, Blue, Yellow}},  // as stored
        {2, 600, 450, {Green, Red, Yellow, Blue}},  // mirrored left to right
        {3, 600, 450, {Yellow, Blue, Green, Red}},  // turned by 180 degrees
        {4, 600, 450, {Blue, Yellow, Red, Green}},  // mirrored top to bottom
        {5, 600, 800, {Red, Blue, Green, Yellow}},  // transposed
        {6, 600, 800, {Blue, Red, Yellow, Green}},  // a quarter clockwise
        {7, 600, 800, {Yellow, Green, Blue, Red}},  // transverse
        {8, 600, 800, {Green, Yellow, Red, Blue}},  // a quarter counter-clockwise
    };
    const QByteArray stored = test::makeJpeg({64, 48}, quarters);
    for (const Case& c : cases) {
        for (const bool bigEndian : {false, true}) {
            const std::string what = "orientation " + std::to_string(c.orientation) +
                                     (bigEndian ? " big-endian" : " little-endian");
            const RecompressedPhoto out =
                recompressInMemory(60, test::withOrientation(stored, c.orientation, bigEndian));
            const test::JpegFacts facts = test::factsOf(out.jpeg);
            EXPECT_EQ(facts.width, c.width) << what;
            EXPECT_EQ(facts.height, c.height) << what;
            EXPECT_TRUE(facts.jfif) << what;
            // The box picture (shown in the window) and the JPEG written both stand upright.
            const Picture written = test::referenceDecode(out.jpeg);
            ASSERT_EQ(out.picture.width, c.width) << what;
            ASSERT_EQ(out.picture.height, c.height) << what;
            const auto shown = cornersOf(out.picture);
            const auto decoded = cornersOf(written);
            for (int k = 0; k < 4; ++k) {
                for (int i = 0; i < 3; ++i) {
                    EXPECT_NEAR(shown[k][i], rgbOf[c.corners[k]][i], 12) << what << " corner " << k;
                    EXPECT_NEAR(decoded[k][i], rgbOf[c.corners[k]][i], 16)
                        << what << " corner " << k;
                }
            }
        }
    }
}

// The written JPEG carries no EXIF block, so no viewer turns the upright picture again.
TEST(Orientation, TheOutputCarriesNoOrientation) {
    const RecompressedPhoto out =
        recompressInMemory(60, test::withOrientation(test::makeJpeg({64, 48}, quarters), 6));
    EXPECT_EQ(out.jpeg.indexOf("Exif"), -1);
    EXPECT_EQ(out.jpeg.indexOf("\xFF\xE1"), -1);
}

// Exactly what a full decode, the turn and the nearest-pixel sampling give, then the same
// encoding, for every layout and orientation, on both routes of the decoder.
TEST(Orientation, UprightBoxEqualsFullDecodeThenTurnThenSampling) {
    struct Case {
        const char* what;
        JpegShape shape;
    };
    const Case cases[] = {
        {"4:2:0 odd sizes", {1001, 667}},
        {"4:2:0 portrait", {667, 1001}},
        {"4:2:0 enlarged", {300, 200}},
        {"4:2:0 restart markers", {1203, 901, Layout::Ycc420, false, 75, 2}},
        {"4:2:0 progressive", {801, 601, Layout::Ycc420, true}},
        {"4:2:2", {777, 555, Layout::Ycc422}},
        {"4:4:4 progressive", {601, 457, Layout::Ycc444, true}},
        {"4:4:0", {500, 375, Layout::Ycc440}},
        {"greyscale", {640, 480, Layout::Grey}},
        {"CMYK", {400, 300, Layout::CmykAdobe}},
        {"YCCK", {300, 400, Layout::YcckAdobe}},
        {"thin", {3000, 2}},
    };
    for (const Case& c : cases) {
        const QByteArray plain = test::makeJpeg(c.shape);
        const Picture full = test::referenceDecode(plain);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const Picture upright = test::referenceOrient(full, orientation);
            const PictureSize box = boxSize(upright.width, upright.height);
            const Picture expected = test::referenceSample(upright, box.width, box.height);
            const QByteArray tagged = test::withOrientation(plain, orientation, orientation % 2);
            for (const DecodeRoute route : {DecodeRoute::Fastest, DecodeRoute::Scanlines}) {
                const std::string what = std::string(c.what) + ", orientation " +
                                         std::to_string(orientation) +
                                         (route == DecodeRoute::Fastest ? " (fastest)" : " (rows)");
                const SampledPhoto photo = decodeSampled(tagged, route);
                EXPECT_EQ(photo.orientation, orientation) << what;
                ASSERT_EQ(photo.picture.width, box.width) << what;
                ASSERT_EQ(photo.picture.height, box.height) << what;
                EXPECT_TRUE(photo.picture.rgb == expected.rgb) << what;
            }
            EXPECT_TRUE(recompressInMemory(60, tagged).jpeg ==
                        encodeJpeg(expected, 60, c.shape.progressive))
                << c.what << ", orientation " << orientation << " encoded";
        }
    }
}

// The EXIF block is found among the other APP1 segments (XMP comes as APP1 too); the first
// EXIF block is the one that counts.
TEST(Orientation, TheFirstExifBlockAmongTheApp1SegmentsCounts) {
    const QByteArray plain = test::makeJpeg({64, 48});
    const QByteArray xmp("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
    // withApp1 puts each segment first: the last added comes first in the file.
    const QByteArray xmpFirst = test::withApp1(test::withOrientation(plain, 6), xmp);
    EXPECT_EQ(decodeSampled(xmpFirst).orientation, 6);
    EXPECT_EQ(decodeSampled(xmpFirst).picture.height, 800);
    const QByteArray twoBlocks = test::withOrientation(test::withOrientation(plain, 3), 8);
    EXPECT_EQ(decodeSampled(twoBlocks).orientation, 8);
}

}  // namespace
}  // namespace patrimonio
