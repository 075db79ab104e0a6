/*
 * Turns a photo that was not recompressed into a PhotoError with an operator sentence, a
 * PhotoFault for counting and a StoredFormat. notJpegError classifies the stored bytes with
 * storedFormatOf and words each case; codecError words a fault the codec stopped on and appends
 * the codec's own text.
 */
#include "photos/PhotoError.h"

namespace patrimonio {

namespace {

const QString kOnlyJpeg = QStringLiteral("só fotos JPEG são recompactadas");

}  // namespace

PhotoError notJpegError(const QByteArray& stored) {
    const StoredFormat format = storedFormatOf(stored);
    switch (format) {
        case StoredFormat::Empty:
            return {PhotoFault::Empty, QStringLiteral("a foto está vazia (0 bytes)"), format};
        case StoredFormat::CutOff:
            // The count agrees in number: a 1-byte file reads "só 1 byte", a 3-byte file "só 3
            // bytes".
            return {PhotoFault::CutOff,
                    stored.size() == 1
                        ? QStringLiteral("a foto está cortada: o arquivo tem só 1 byte")
                        : QStringLiteral("a foto está cortada: o arquivo tem só %1 bytes")
                              .arg(stored.size()),
                    format};
        case StoredFormat::Unknown:
        // Bytes that look like a JPEG are reported here as UnknownFormat with format Unknown, so
        // the error never names JPEG as the format the photo is not.
        case StoredFormat::Jpeg:
            return {PhotoFault::UnknownFormat,
                    QStringLiteral("a foto não está em JPEG nem em outro formato conhecido "
                                   "(começa com %1); %2")
                        .arg(leadingBytes(stored), kOnlyJpeg),
                    StoredFormat::Unknown};
        // Png through Pdf land here; formatName gives each one's name.
        default:
            return {PhotoFault::OtherFormat,
                    QStringLiteral("a foto está em %1, não em JPEG; %2")
                        .arg(formatName(format), kOnlyJpeg),
                    format};
    }
}

PhotoError codecError(PhotoFault fault, const QString& codecWords) {
    QString text;
    switch (fault) {
        case PhotoFault::CutOff:
            text = QStringLiteral("a foto JPEG está cortada: o arquivo termina antes da imagem");
            break;
        case PhotoFault::CodecFailed:
            text = QStringLiteral("o codificador JPEG falhou");
            break;
        default:
            text = QStringLiteral("a foto JPEG está danificada");
            break;
    }
    // Empty codec words add nothing; otherwise they follow as " (<words>)".
    if (!codecWords.isEmpty()) text += QStringLiteral(" (%1)").arg(codecWords);
    return {fault, text};
}

}  // namespace patrimonio
