#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <optional>
#include <string>

#include "ExifFixtures.h"
#include "JpegFixtures.h"
#include "photos/JpegRecompressor.h"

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
    struct Block {
        const char* what;
        std::optional<test::ExifBlock> block;
    };
    const Block blocks[] = {
        {"no EXIF", std::nullopt},
        {"orientation 1", test::ExifBlock{false, 1}},
        {"orientation 1, big-endian", test::ExifBlock{true, 1}},
        {"no orientation entry", test::ExifBlock{}},
        {"orientation 9", test::ExifBlock{false, 9}},
        {"orientation 6 for the thumbnail only", test::ExifBlock{true, 0, 6}},
    };
    for (const Case& c : cases) {
        const QByteArray plain = test::makeJpeg(c.shape, wholeNumberTexture());
        for (const Block& b : blocks) {
            const QByteArray stored =
                b.block ? test::withApp1(plain, test::exifPayload(*b.block)) : plain;
            EXPECT_EQ(sha256(recompressInMemory(60, stored).jpeg), c.sha256)
                << c.what << ", " << b.what;
        }
    }
}

}  // namespace
}  // namespace patrimonio
