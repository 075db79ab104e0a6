/*
 * Tests the photo recompressor: the sizing rule, the nearest-pixel source map, the quality bounds
 * and whole-picture resizing, then full recompression from bytes in memory. The Recompression
 * fixture passes each test photo through recompressInMemory and then savePhotoFiles, with the
 * original marked as already kept. It then checks that the after file on disk equals the returned
 * bytes, so every end-to-end case also covers the save path. The failure cases expect an AppError
 * or PhotoError with a set fault and Portuguese message, and expect that no after file was left.
 * Output properties are read back from the produced JPEG through the fixture helpers in
 * JpegFixtures.h.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <climits>
#include <cstdio>

#include "JpegFixtures.h"
#include "TestDatabase.h"
#include "core/Errors.h"
#include "photos/JpegDecoder.h"
#include "photos/JpegLib.h"
#include "photos/JpegRecompressor.h"
#include "photos/NearestSampling.h"
#include "photos/PhotoError.h"
#include "photos/PhotoFiles.h"

namespace patrimonio {
namespace {

using test::JpegShape;
using test::Layout;

// The original of the photo, kept already: only the after file is written.
const BeforeFileSave kKept{BeforeFileSave::Outcome::AlreadySaved, {}, {}};

// The recompression as the runs make it: the stored photo in memory, recompressed, and the
// after file written from the bytes the row receives.
class Recompression : public ::testing::Test {
protected:
    // A fresh temporary folder for each test, so "no after file" checks start from an empty
    // folder.
    test::TempFolder folder;

    // Every case in a test writes to this one name, so each successful recompression overwrites
    // the previous case's after file.
    QString after() const { return folder.path(QStringLiteral("1 foto.jpg")); }

    // Recompresses the stored photo and writes the after file (its original kept already).
    QByteArray recompress(const QByteArray& stored, int quality = 60) {
        // Failing input throws here, before savePhotoFiles runs, which is why the failure tests
        // can expect that no after file exists.
        const QByteArray out = recompressInMemory(quality, stored).jpeg;
        // The original's path and the stored bytes do not matter because kKept reports the
        // original as already saved; an empty afterFailure means the after file was written.
        EXPECT_EQ(savePhotoFiles({}, stored, kKept, after(), out).afterFailure, QString());
        EXPECT_EQ(out, test::readFile(after())) << "the after file must hold the row's bytes";
        return out;
    }
};

// Landscape pictures are scaled so their width is 600; portrait and square ones so their height is
// 800. Small pictures are enlarged and the other side is truncated. For example, 1000 x 667 gives
// 667 * 600 / 1000 = 400.2, so 400; 700 x 750 gives 700 * 800 / 750 = 746.67, so 746; 1000 x 1000
// counts as portrait and gives 800 x 800.
TEST(BoxRule, SidesFollowTheLongerSideAndTruncate) {
    struct Case {
        int w, h, newW, newH;
    };
    const Case cases[] = {
        {4000, 3000, 600, 450}, {1024, 768, 600, 450},    {1000, 667, 600, 400},
        {601, 450, 600, 449},   {300, 200, 600, 400},     {3000, 4000, 600, 800},
        {700, 750, 746, 800},   {599, 800, 599, 800},     {799, 800, 799, 800},
        {1000, 1000, 800, 800}, {100, 100, 800, 800},     {4000, 1, 600, 1},
        {1, 4000, 1, 800},      {65535, 65535, 800, 800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boxSize(c.w, c.h), (PictureSize{c.newW, c.newH})) << c.w << " x " << c.h;
}

// The expected indices fit floor((i + 0.5) * source / count). For 3 from 6: 0.5*2, 1.5*2 and 2.5*2
// give 1, 3, 5. For 600 from 4000 the last index is 599.5 * 4000 / 600 = 3996.67, so 3996, which
// stays inside the source.
TEST(BoxRule, NearestSourceDropsAndRepeatsWithoutLeavingThePicture) {
    EXPECT_EQ(nearestSourceMap(3, 6), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(nearestSourceMap(4, 2), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(nearestSourceMap(1, 5), (std::vector<int>{2}));
    EXPECT_EQ(nearestSourceMap(600, 4000).back(), 3996);
    EXPECT_EQ(nearestSourceMap(800, 1).back(), 0);
}

// Negative qualities use their magnitude (-70 becomes 70), 0 becomes 1, and anything above 100
// becomes 100. INT_MIN also gives 100 even though its magnitude does not fit in an int.
TEST(BoxRule, QualityIsBoundedToOneToHundred) {
    struct Case {
        int given, used;
    };
    const Case cases[] = {{60, 60},   {-70, 70},  {-5, 5},    {0, 1},         {1, 1},
                          {100, 100}, {101, 100}, {250, 100}, {INT_MIN, 100}, {INT_MAX, 100}};
    for (const Case& c : cases) EXPECT_EQ(boundedQuality(c.given), c.used) << c.given;
}

// A 3 x 2 landscape picture grows to 600 x 400, so each source pixel fills a 200 x 200 block.
// Pixel (199, 199) is still source (0, 0), (200, 0) is source (1, 0), and (599, 399) is source (2,
// 1), at byte (1*3 + 2)*3 = 15.
TEST(BoxRule, SetResizeSamplesTheWholePicture) {
    Picture bit(3, 2);  // every pixel distinct
    // 18 bytes are 3 x 2 pixels times three channels; the largest value, 170, fits in a byte.
    for (int i = 0; i < 18; ++i) bit.rgb[i] = static_cast<std::uint8_t>(i * 10);
    SetResize(bit);
    ASSERT_EQ(bit.width, 600);
    ASSERT_EQ(bit.height, 400);
    const auto pixel = [&](int x, int y) {
        return std::vector<int>(bit.row(y) + x * 3, bit.row(y) + x * 3 + 3);
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(pixel(199, 199), (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(pixel(200, 0), (std::vector<int>{30, 40, 50}));
    EXPECT_EQ(pixel(599, 399), (std::vector<int>{150, 160, 170}));

    Picture empty;
    // A default picture has no pixels, and resizing it must throw instead of producing a 600 x 400
    // result.
    EXPECT_THROW(SetResize(empty), AppError);
}

// The same sizing rule as boxSize, checked on the JPEG that is actually encoded and written.
TEST_F(Recompression, EveryPictureEndsInTheBox) {
    struct Case {
        int w, h, newW, newH;
    };
    const Case cases[] = {
        {4000, 3000, 600, 450}, {1000, 667, 600, 400}, {601, 450, 600, 449}, {300, 200, 600, 400},
        {3000, 4000, 600, 800}, {700, 750, 746, 800},  {599, 800, 599, 800}, {1000, 1000, 800, 800},
        {100, 100, 800, 800},   {4000, 1, 600, 1},
    };
    for (const Case& c : cases) {
        const test::JpegFacts out = test::factsOf(recompress(test::makeJpeg({c.w, c.h})));
        EXPECT_EQ(out.width, c.newW) << c.w << " x " << c.h;
        EXPECT_EQ(out.height, c.newH) << c.w << " x " << c.h;
    }
}

// Whatever quality is given, the quantization tables must be the ones for the bounded quality. The
// output is always three-component JFIF YCbCr, with luma sampled 2 x 2 against both chroma
// components.
TEST_F(Recompression, EncodesWithTheBoundedQualityAndTheCodecDefaults) {
    const QByteArray input = test::makeJpeg({800, 600});
    struct Case {
        int given, used;
    };
    const Case cases[] = {{60, 60}, {-70, 70}, {0, 1}, {101, 100}, {INT_MIN, 100}};
    for (const Case& c : cases) {
        const test::JpegFacts out = test::factsOf(recompress(input, c.given));
        EXPECT_EQ(out.quantTables, test::expectedQuantTables(c.used)) << c.given;
        EXPECT_EQ(out.components, 3);
        EXPECT_EQ(out.colourSpace, JCS_YCbCr);
        EXPECT_TRUE(out.jfif);
        EXPECT_EQ(out.hSampling, (std::array<int, 3>{2, 1, 1}));
        EXPECT_EQ(out.vSampling, (std::array<int, 3>{2, 1, 1}));
    }
}

// Baseline JPEG stores 8-bit quantization entries, so even at the lowest qualities every table
// entry must stay at or below 255.
TEST_F(Recompression, LowQualitiesStayBaseline) {
    const QByteArray input = test::makeJpeg({800, 600});
    for (int quality = 1; quality <= 10; ++quality) {
        const test::JpegFacts out = test::factsOf(recompress(input, quality));
        EXPECT_TRUE(out.baseline) << quality;
        EXPECT_EQ(out.width, 600);
        EXPECT_EQ(out.height, 450);
        for (const auto& table : out.quantTables)
            for (const int entry : table) EXPECT_LE(entry, 255) << quality;
    }
}

// The input's scan mode carries over: progressive input gives progressive output with several
// scans, and sequential input gives a single-scan sequential file, for greyscale as well as
// colour.
TEST_F(Recompression, ProgressiveStaysProgressiveAndSequentialStaysSequential) {
    struct Case {
        Layout layout;
        bool progressive;
    };
    const Case cases[] = {{Layout::Ycc420, false},
                          {Layout::Ycc420, true},
                          {Layout::Ycc444, true},
                          {Layout::Grey, true},
                          {Layout::Grey, false}};
    for (const Case& c : cases) {
        JpegShape shape{640, 480, c.layout, c.progressive};
        const test::JpegFacts out = test::factsOf(recompress(test::makeJpeg(shape)));
        EXPECT_EQ(out.progressive, c.progressive) << static_cast<int>(c.layout);
        EXPECT_EQ(out.multipleScans, c.progressive) << static_cast<int>(c.layout);
    }
}

// Pixel (x, y) of a decoded output, to compare colours.
std::array<int, 3> pixelAt(const QByteArray& jpeg, int x, int y) {
    // Each call decodes the whole JPEG with the reference decoder, three bytes per pixel.
    const Picture full = test::referenceDecode(jpeg);
    const std::uint8_t* p = full.row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

void expectNear(const std::array<int, 3>& got, const std::array<int, 3>& want, const char* what) {
    // A tolerance of 12 per channel absorbs JPEG loss and chroma subsampling.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 12) << what << " channel " << i;
}

// The 300 x 200 grey source becomes 600 x 400, so each 100-pixel band becomes 200 wide. Points x =
// 100, 300 and 500 are band centres, and y = 200 is mid-height.
TEST_F(Recompression, GreyscaleComesOutInColourWithItsGreys) {
    const test::PixelSource bands = [](int x, int, std::uint8_t* px) {
        px[0] = x < 100 ? 30 : (x < 200 ? 128 : 220);
    };
    const QByteArray out = recompress(test::makeJpeg({300, 200, Layout::Grey}, bands));
    const test::JpegFacts facts = test::factsOf(out);
    EXPECT_EQ(facts.components, 3);
    EXPECT_EQ(facts.colourSpace, JCS_YCbCr);
    expectNear(pixelAt(out, 100, 200), {30, 30, 30}, "dark");
    expectNear(pixelAt(out, 300, 200), {128, 128, 128}, "middle");
    expectNear(pixelAt(out, 500, 200), {220, 220, 220}, "light");
}

// Each layout must decode its inks to the same RGB: full cyan, magenta or yellow ink removes red,
// green or blue, full black gives black, and no ink gives white.
TEST_F(Recompression, CmykComesOutAsTheRightRgb) {
    // Five bands of ink: cyan, magenta, yellow, black, none.
    const test::PixelSource inks = [](int x, int, std::uint8_t* px) {
        // Band 4 (x from 400 to 499) matches no ink index, so all four inks are 0 there.
        const int band = x / 100;
        for (int i = 0; i < 4; ++i) px[i] = (i == band) ? 255 : 0;
    };
    const std::array<int, 3> expected[] = {
        {0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}, {255, 255, 255}};
    // 500 x 100 is landscape, so it becomes 600 x 120; y = 60 is mid-height.
    for (const Layout layout : {Layout::CmykAdobe, Layout::CmykPlain, Layout::YcckAdobe}) {
        const QByteArray out = recompress(test::makeJpeg({500, 100, layout}, inks));
        EXPECT_EQ(test::factsOf(out).components, 3);
        for (int band = 0; band < 5; ++band)  // 500 -> 600 wide: bands 120 pixels apart
            expectNear(pixelAt(out, band * 120 + 60, 60), expected[band],
                       ("layout " + std::to_string(static_cast<int>(layout)) + " band " +
                        std::to_string(band))
                           .c_str());
    }
}

TEST_F(Recompression, WhatIsNotAJpegFailsAndLeavesNoAfterFile) {
    // A whole 1 x 1 PNG.
    const QByteArray png = QByteArray::fromHex(
        "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
        "1f15c4890000000d49444154789c6360f8cfc0f01f0005000201a5f5"
        "3d520000000049454e44ae426082");
    const QByteArray bmp = QByteArray::fromHex(
        "424d3a0000000000000036000000280000000100000001000000010018000000"
        "000004000000130b0000130b00000000000000000000ff000000");
    const QByteArray jpeg = test::makeJpeg({64, 48});
    struct Case {
        const char* what;
        std::optional<QByteArray> content;
    };
    const Case cases[] = {
        {"png", png},
        {"bmp", bmp},
        {"empty", QByteArray()},
        {"text", QByteArray("not a photo at all")},
        {"start of image only", QByteArray::fromHex("ffd8")},
        {"header cut before the frame", jpeg.left(30)},
        {"no photo at all (null)", std::nullopt},
    };
    for (const Case& c : cases) {
        // An absent photo is tested as empty bytes, since value_or turns nullopt into an empty
        // QByteArray.
        EXPECT_THROW(recompress(c.content.value_or(QByteArray())), AppError) << c.what;
        // The throw must come before anything is written, even for input that starts like a JPEG.
        EXPECT_FALSE(QFile::exists(after())) << c.what;
    }
}

// Each reason a photo is not recompressed names what the stored file is, in the operator's
// words; the codec's own words follow in parentheses where it stopped. The photo's first bytes
// are what tells one format from another: each file here is a real one of its format, or its
// opening.
TEST_F(Recompression, EachFailureSaysWhatTheStoredPhotoIs) {
    const QByteArray jpeg = test::makeJpeg({64, 48});
    // The frame's sample precision set to 7 bits: a header no codec decodes.
    QByteArray badPrecision = jpeg;
    // JPEG places the two-byte segment length after the marker and the sample precision byte after
    // that, so offset 4 is the precision. The marker cannot be at offset 0, where the
    // start-of-image marker sits.
    const qsizetype frame = badPrecision.indexOf(QByteArray::fromHex("ffc0"));
    ASSERT_GT(frame, 0);
    badPrecision[frame + 4] = 7;
    // Only format mismatches get this suffix; the empty, cut, damaged, too-large and too-costly
    // reasons stand alone.
    const QString onlyJpeg = QStringLiteral("; só fotos JPEG são recompactadas");
    struct Case {
        const char* what;
        QByteArray stored;
        PhotoFault fault;
        QString reason;  // whole, or up to the codec's words in parentheses
        bool codecWords;
    };
    // The text case quotes the first four bytes of "not " in hex. A single byte counts as cut off
    // rather than empty. Only the cut and damaged JPEG cases carry the codec's message.
    const Case cases[] = {
        {"PNG",
         QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                             "1f15c4890000000d49444154789c6360f8cfc0f01f0005000201a5f5"
                             "3d520000000049454e44ae426082"),
         PhotoFault::OtherFormat, QStringLiteral("a foto está em PNG, não em JPEG") + onlyJpeg,
         false},
        {"GIF",
         QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c000000"
                             "00010001000002024401003b"),
         PhotoFault::OtherFormat, QStringLiteral("a foto está em GIF, não em JPEG") + onlyJpeg,
         false},
        {"BMP",
         QByteArray::fromHex("424d3a0000000000000036000000280000000100000001000000010018000000"
                             "000004000000130b0000130b00000000000000000000ff000000"),
         PhotoFault::OtherFormat, QStringLiteral("a foto está em BMP, não em JPEG") + onlyJpeg,
         false},
        {"TIFF, Intel order", QByteArray::fromHex("49492a000800000000000000"),
         PhotoFault::OtherFormat, QStringLiteral("a foto está em TIFF, não em JPEG") + onlyJpeg,
         false},
        {"TIFF, Motorola order", QByteArray::fromHex("4d4d002a0000000800000000"),
         PhotoFault::OtherFormat, QStringLiteral("a foto está em TIFF, não em JPEG") + onlyJpeg,
         false},
        {"WebP",
         QByteArray::fromHex("524946461a000000574542505650384c0d0000002f000000100710111188"
                             "88fe0700"),
         PhotoFault::OtherFormat, QStringLiteral("a foto está em WebP, não em JPEG") + onlyJpeg,
         false},
        {"HEIC", QByteArray::fromHex("000000186674797068656963000000006d69663168656963"),
         PhotoFault::OtherFormat,
         QStringLiteral("a foto está em HEIC/HEIF, não em JPEG") + onlyJpeg, false},
        {"PDF", QByteArray("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n"), PhotoFault::OtherFormat,
         QStringLiteral("a foto está em PDF, não em JPEG") + onlyJpeg, false},
        {"text", QByteArray("not a photo at all"), PhotoFault::UnknownFormat,
         QStringLiteral("a foto não está em JPEG nem em outro formato conhecido (começa com 0x6E "
                        "0x6F 0x74 0x20)") +
             onlyJpeg,
         false},
        {"empty", QByteArray(), PhotoFault::Empty, QStringLiteral("a foto está vazia (0 bytes)"),
         false},
        {"one byte", QByteArray("\xff", 1), PhotoFault::CutOff,
         QStringLiteral("a foto está cortada: o arquivo tem só 1 byte"), false},
        {"start of image only", QByteArray::fromHex("ffd8"), PhotoFault::CutOff,
         QStringLiteral("a foto JPEG está cortada: o arquivo termina antes da imagem"), true},
        {"JPEG cut after 200 bytes", jpeg.left(200), PhotoFault::CutOff,
         QStringLiteral("a foto JPEG está cortada: o arquivo termina antes da imagem"), true},
        {"JPEG of 7-bit samples", badPrecision, PhotoFault::Damaged,
         QStringLiteral("a foto JPEG está danificada"), true},
        {"frame of 65000 x 65000", test::withFrameSize(jpeg, 65000, 65000), PhotoFault::TooLarge,
         QStringLiteral("a foto é grande demais para ser decodificada (65000 x 65000 pixels)"),
         false},
        {"2112 scans", test::makeJpegWithManyScans(64, 48, 3), PhotoFault::TooCostly,
         QStringLiteral("a foto tem varreduras demais para ser decodificada (2112)"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The result is discarded; each case is meant to throw.
            recompressInMemory(60, c.stored);
            ADD_FAILURE() << "recompressed";
        } catch (const PhotoError& e) {
            // Prints each reason so the wording can be read in the test output.
            std::printf("[ motivo   ] %-26s %s\n", c.what, qPrintable(e.message()));
            EXPECT_EQ(e.fault(), c.fault);
            // libjpeg builds word their messages differently, so only the prefix, the opening
            // parenthesis and the closing one are checked.
            if (c.codecWords) {
                // The codec's own words, whatever libjpeg build says them, in parentheses.
                EXPECT_TRUE(e.message().startsWith(c.reason + QStringLiteral(" (")))
                    << e.message().toStdString();
                EXPECT_TRUE(e.message().endsWith(u')')) << e.message().toStdString();
            } else {
                EXPECT_EQ(e.message(), c.reason);
            }
        }
    }
}

// Unlike input cut before the image data, a file cut halfway through or with 64 bytes overwritten
// in the middle still decodes. It must give the full 1000 x 750 box result, 600 x 450.
TEST_F(Recompression, TruncatedOrDamagedJpegStillGivesAPicture) {
    const QByteArray whole = test::makeJpeg({1000, 750});
    QByteArray damaged = whole;
    for (qsizetype i = whole.size() / 2; i < whole.size() / 2 + 64; ++i) damaged[i] = '\x5A';
    for (const QByteArray& input : {whole.left(whole.size() / 2), damaged}) {
        const test::JpegFacts out = test::factsOf(recompress(input));
        EXPECT_EQ(out.width, 600);
        EXPECT_EQ(out.height, 450);
    }
}

TEST_F(Recompression, OverwritesTheAfterFileWithExactlyTheStream) {
    // A 2 MB file already holds the after name. A smaller output that still ends in the
    // end-of-image marker shows the old file was replaced, not partly overwritten.
    test::writeFile(after(), QByteArray(2'000'000, 'x'));
    const QByteArray out = recompress(test::makeJpeg({640, 480}));
    EXPECT_LT(out.size(), 2'000'000);
    EXPECT_EQ(out.left(2), QByteArray::fromHex("ffd8"));
    EXPECT_EQ(out.right(2), QByteArray::fromHex("ffd9"));
}

TEST_F(Recompression, AnAfterFileThatCannotBeWrittenIsAnError) {
    const QByteArray out = recompressInMemory(60, test::makeJpeg({64, 48})).jpeg;
    // The folder does not exist, so the file cannot be created at all.
    const QString unwritable = folder.path(QStringLiteral("no such folder/1 foto.jpg"));
    // The after file fails to be created, not to be written, and the message says so.
    EXPECT_TRUE(savePhotoFiles({}, {}, kKept, unwritable, out)
                    .afterFailure.startsWith(
                        QStringLiteral("o arquivo da foto recompactada não pôde ser criado: ")));
    EXPECT_FALSE(QFile::exists(unwritable));
}

TEST_F(Recompression, ForgedHugeFrameIsRefusedWithoutTakingItsMemory) {
    const QByteArray forged = test::withFrameSize(test::makeJpeg({64, 48}), 65000, 65000);
    // The forged frame must be refused by name, with its size in the message.
    try {
        recompress(forged);
        ADD_FAILURE() << "a 65000 x 65000 frame was accepted";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("65000 x 65000"))) << e.what();
    }
    // No after file remains when the forged frame is refused.
    EXPECT_FALSE(QFile::exists(after()));
}

}  // namespace
}  // namespace patrimonio
