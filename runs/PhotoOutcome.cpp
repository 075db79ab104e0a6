/*
 * Words a carried photo's outcome for the log from a single table, kReasons, looked up by outcome.
 * photoReason fills in the name or the typed quality and adds the detail. passNamesReason reads a
 * flag from the table. assetPhotoLine wraps the reason in the import's sentence.
 */
#include "runs/PhotoOutcome.h"

#include <array>

namespace patrimonio {

namespace {

// Every reason a photo is not recompressed, and what fills its %1: the photo's name or the
// quality as typed. A reason with a detail is said with it.
enum class Fill { Nothing, Name, Quality };

struct ReasonText {
    PhotoOutcome outcome;
    const char16_t* text;
    Fill fill;
    bool withDetail;
    bool namedByThePass;
};

// NoPhoto and Recompressed have no entry, so reasonOf returns null for them.
constexpr std::array kReasons{
    ReasonText{PhotoOutcome::FolderSeparator, u"o nome da foto \"%1\" contém um separador de pasta",
               Fill::Name, false, false},
    ReasonText{PhotoOutcome::BeforeFileFailed, u"o arquivo da foto original não pôde ser gravado",
               Fill::Nothing, true, true},
    ReasonText{PhotoOutcome::NoQuality, u"a qualidade \"%1\" não é um número inteiro",
               Fill::Quality, false, false},
    ReasonText{PhotoOutcome::NoExtension, u"o nome da foto \"%1\" não tem extensão", Fill::Name,
               false, false},
    ReasonText{PhotoOutcome::Unreadable, u"a foto guardada não pôde ser lida", Fill::Nothing, true,
               false},
    ReasonText{PhotoOutcome::RecompressionFailed, u"a recompactação falhou", Fill::Nothing, true,
               false},
    ReasonText{PhotoOutcome::RowRefusedPhoto,
               u"o banco a ser atualizado não aceitou a foto recompactada", Fill::Nothing, true,
               false},
    ReasonText{PhotoOutcome::NoPhotoColumn, u"o banco a ser atualizado não tem a coluna BEM_IMAGEM",
               Fill::Nothing, false, false},
};

const ReasonText* reasonOf(PhotoOutcome outcome) {
    for (const ReasonText& r : kReasons)
        if (r.outcome == outcome) return &r;
    return nullptr;
}

}  // namespace

QString photoReason(const CarriedPhoto& photo, const QString& qualityText, DetailJoin join) {
    const ReasonText* r = reasonOf(photo.outcome);
    // Empty for outcomes outside the table.
    if (!r) return {};
    QString text = QString::fromUtf16(r->text);
    if (r->fill != Fill::Nothing) text = text.arg(r->fill == Fill::Name ? photo.name : qualityText);
    if (!r->withDetail) return text;
    // For example, RecompressionFailed with detail "X" reads "a recompactação falhou (X)" with
    // Parentheses, or "a recompactação falhou: X" with Colon.
    return join == DetailJoin::Parentheses ? QStringLiteral("%1 (%2)").arg(text, photo.detail)
                                           : QStringLiteral("%1: %2").arg(text, photo.detail);
}

bool passNamesReason(PhotoOutcome outcome) {
    const ReasonText* r = reasonOf(outcome);
    // Of the entries in kReasons, only BeforeFileFailed has this flag set.
    return r && r->namedByThePass;
}

QString assetPhotoLine(const CarriedPhoto& photo, const QString& qualityText) {
    if (photo.outcome == PhotoOutcome::NoPhoto || photo.recompressed()) return {};
    const QString reason = photoReason(photo, qualityText, DetailJoin::Parentheses);
    // Checked before lost(), which is also true when refusedAsStored is set, so this fuller
    // sentence wins.
    if (!photo.refusedAsStored.isEmpty()) {
        return QStringLiteral(
                   "Bem %1: a foto não foi importada: %2; a foto como estava também não foi "
                   "aceita (%3).")
            .arg(photo.code, reason, photo.refusedAsStored);
    }
    // Past the branch above, lost() holds only for NoPhotoColumn.
    if (photo.lost())
        return QStringLiteral("Bem %1: a foto não foi importada: %2.").arg(photo.code, reason);
    return QStringLiteral("Bem %1: foto importada como estava, sem recompactar: %2.")
        .arg(photo.code, reason);
}

QString printableReason(const QString& message) {
    QString reason = message;
    for (QChar& c : reason) {
        // Each non-printable character is replaced one for one, so the text keeps its length.
        if (!c.isPrint()) c = u'?';
    }
    return reason;
}

}  // namespace patrimonio
