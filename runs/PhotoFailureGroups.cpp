/*
 * Groups the photos a pass could not handle by the Portuguese words that say what kept each one,
 * then writes them as one line. wordsOf turns a photo into a singular and plural pair, looking at
 * its outcome and, for a failed recompression, at its fault. Both add and addRefusedRow go through
 * addTo. addTo keys groups by the singular alone, so any two causes worded alike share one group.
 * line() then counts each group and lists its codes.
 */
#include "runs/PhotoFailureGroups.h"

#include <utility>

namespace patrimonio {

namespace {

using Words = std::pair<QString, QString>;  // one photo, several

// For phrases that read the same for one photo or many, so the count never changes the words.
Words same(const QString& both) {
    return {both, both};
}

// What kept a photo from its recompression, said of the photo ("a foto" is feminine; a JPEG
// named as such is masculine).
Words recompressionWords(const CarriedPhoto& photo) {
    switch (photo.fault) {
        case PhotoFault::OtherFormat:
            // The format is part of the words, so photos in two different formats form two
            // separate groups.
            return same(QStringLiteral("em %1").arg(formatName(photo.format)));
        case PhotoFault::UnknownFormat:
            return same(QStringLiteral("em formato desconhecido"));
        case PhotoFault::Empty:
            return {QStringLiteral("vazia"), QStringLiteral("vazias")};
        case PhotoFault::CutOff:
            return {QStringLiteral("JPEG cortado"), QStringLiteral("JPEG cortados")};
        case PhotoFault::Damaged:
            return {QStringLiteral("JPEG danificado"), QStringLiteral("JPEG danificados")};
        case PhotoFault::TooLarge:
            return {QStringLiteral("grande demais"), QStringLiteral("grandes demais")};
        case PhotoFault::TooCostly:
            return same(QStringLiteral("com varreduras demais"));
        case PhotoFault::CodecFailed:
            return same(QStringLiteral("com falha do codificador JPEG"));
        case PhotoFault::FileNotWritten:
            return {QStringLiteral("com o arquivo recompactado não gravado"),
                    QStringLiteral("com os arquivos recompactados não gravados")};
        case PhotoFault::Other:
            break;
    }
    // Reached by PhotoFault::Other through the break, and by any fault value the switch does not
    // list.
    return {QStringLiteral("com outra falha"), QStringLiteral("com outras falhas")};
}

// A single static pair makes a RowRefusedPhoto outcome and addRefusedRow give the identical
// singular, so both land in one group.
const Words& refusedWords() {
    static const Words words{QStringLiteral("recusada pelo banco"),
                             QStringLiteral("recusadas pelo banco")};
    return words;
}

Words wordsOf(const CarriedPhoto& photo) {
    switch (photo.outcome) {
        case PhotoOutcome::RecompressionFailed:
            return recompressionWords(photo);
        case PhotoOutcome::FolderSeparator:
            return same(QStringLiteral("com separador de pasta no nome"));
        case PhotoOutcome::BeforeFileFailed:
            return {QStringLiteral("com o original não gravado"),
                    QStringLiteral("com os originais não gravados")};
        case PhotoOutcome::NoQuality:
            return same(QStringLiteral("sem qualidade válida"));
        case PhotoOutcome::NoExtension:
            return same(QStringLiteral("sem extensão no nome"));
        case PhotoOutcome::Unreadable:
            return {QStringLiteral("não lida do banco"), QStringLiteral("não lidas do banco")};
        case PhotoOutcome::RowRefusedPhoto:
            return refusedWords();
        case PhotoOutcome::NoPhotoColumn:
            return same(QStringLiteral("sem a coluna BEM_IMAGEM"));
        case PhotoOutcome::NoPhoto:
        case PhotoOutcome::Recompressed:
            break;
    }
    // NoPhoto and Recompressed are not failures; if one is passed in anyway, it is counted as
    // another failure.
    return {QStringLiteral("com outra falha"), QStringLiteral("com outras falhas")};
}

}  // namespace

void PhotoFailureGroups::add(const CarriedPhoto& photo) {
    const Words words = wordsOf(photo);
    addTo(words.first, words.second, photo.code);
}

void PhotoFailureGroups::addRefusedRow(const QString& code) {
    addTo(refusedWords().first, refusedWords().second, code);
}

// A linear search on the singular. The plural is kept from the group's first photo. A code added
// twice is listed twice.
void PhotoFailureGroups::addTo(const QString& singular, const QString& plural,
                               const QString& code) {
    for (Group& g : groups_) {
        if (g.singular == singular) {
            g.codes << code;
            return;
        }
    }
    groups_.push_back({singular, plural, {code}});
}

QString PhotoFailureGroups::line() const {
    // Returns a null string when nothing was added, so callers can tell an empty report.
    if (groups_.empty()) return {};
    QStringList parts;
    for (const Group& g : groups_) {
        const qsizetype count = g.codes.size();
        // The two-argument arg fills %2 and %3 in one pass, so a '%' inside the words or the codes
        // is not substituted again. For example, one empty photo 12 gives "1 vazia (12)", since a
        // count of 1 picks the singular.
        parts << QStringLiteral("%1 %2 (%3)")
                     .arg(count)
                     .arg(count == 1 ? g.singular : g.plural, g.codes.join(QStringLiteral(", ")));
    }
    return QStringLiteral("Não tratadas: ") + parts.join(QStringLiteral("; ")) + u'.';
}

}  // namespace patrimonio
