#include "photos/StoredFormat.h"

#include <QStringList>
#include <array>
#include <string_view>

namespace patrimonio {

namespace {

using namespace std::string_view_literals;

struct Mark {
    std::string_view bytes;
    int at;  // where the mark stands in the file
    StoredFormat format;
};

// The marks each format's files start with. A HEIF file is an ISO media file whose first box,
// "ftyp" at byte 4, names a HEIF brand at byte 8; a WebP file a RIFF container of type "WEBP".
constexpr std::array kMarks{
    Mark{"\xFF\xD8"sv, 0, StoredFormat::Jpeg}, Mark{"\x89PNG\r\n\x1A\n"sv, 0, StoredFormat::Png},
    Mark{"GIF87a"sv, 0, StoredFormat::Gif},    Mark{"GIF89a"sv, 0, StoredFormat::Gif},
    Mark{"BM"sv, 0, StoredFormat::Bmp},        Mark{"II*\0"sv, 0, StoredFormat::Tiff},
    Mark{"MM\0*"sv, 0, StoredFormat::Tiff},    Mark{"II+\0"sv, 0, StoredFormat::Tiff},  // BigTIFF
    Mark{"MM\0+"sv, 0, StoredFormat::Tiff},    Mark{"%PDF-"sv, 0, StoredFormat::Pdf},
};

constexpr std::array kHeifBrands{"heic"sv, "heix"sv, "hevc"sv, "hevx"sv, "heim"sv,
                                 "heis"sv, "hevm"sv, "hevs"sv, "mif1"sv, "msf1"sv};

std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

bool holdsAt(std::string_view file, std::size_t at, std::string_view mark) {
    return file.size() >= at + mark.size() && file.substr(at, mark.size()) == mark;
}

// The file is the start of one of the marks, cut before its end.
bool startOfAMark(std::string_view file) {
    for (const Mark& m : kMarks)
        if (m.at == 0 && file.size() < m.bytes.size() && m.bytes.substr(0, file.size()) == file)
            return true;
    return false;
}

}  // namespace

StoredFormat storedFormatOf(const QByteArray& bytes) {
    const std::string_view file = viewOf(bytes);
    if (file.empty()) return StoredFormat::Empty;
    for (const Mark& m : kMarks)
        if (holdsAt(file, static_cast<std::size_t>(m.at), m.bytes)) return m.format;
    if (holdsAt(file, 0, "RIFF"sv) && holdsAt(file, 8, "WEBP"sv)) return StoredFormat::WebP;
    if (holdsAt(file, 4, "ftyp"sv)) {
        for (const std::string_view brand : kHeifBrands)
            if (holdsAt(file, 8, brand)) return StoredFormat::Heif;
    }
    if (startOfAMark(file)) return StoredFormat::CutOff;
    return StoredFormat::Unknown;
}

QString formatName(StoredFormat format) {
    switch (format) {
        case StoredFormat::Png:
            return QStringLiteral("PNG");
        case StoredFormat::Gif:
            return QStringLiteral("GIF");
        case StoredFormat::Bmp:
            return QStringLiteral("BMP");
        case StoredFormat::Tiff:
            return QStringLiteral("TIFF");
        case StoredFormat::WebP:
            return QStringLiteral("WebP");
        case StoredFormat::Heif:
            return QStringLiteral("HEIC/HEIF");
        case StoredFormat::Pdf:
            return QStringLiteral("PDF");
        default:
            return {};
    }
}

QString leadingBytes(const QByteArray& bytes, int count) {
    QStringList hex;
    for (int i = 0; i < count && i < bytes.size(); ++i)
        hex << QStringLiteral("0x") + QString::number(static_cast<unsigned char>(bytes[i]), 16)
                                          .toUpper()
                                          .rightJustified(2, u'0');
    return hex.join(u' ');
}

}  // namespace patrimonio
