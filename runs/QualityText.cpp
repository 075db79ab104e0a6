/*
 * Turns the operator's quality text into a number: the asset step gets no value for text that is
 * not a whole number, while the photo pass takes 10 when blank and raises otherwise.
 */
#include "runs/QualityText.h"

#include "core/Errors.h"
#include "core/Text.h"

namespace patrimonio {

namespace {

constexpr int kPhotoPassBlankQuality = 10;

}  // namespace

std::optional<int> assetStepQuality(const QString& text) {
    if (!isWholeNumber(text)) return std::nullopt;
    bool ok = false;
    const int quality = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return quality;
}

int photoPassQuality(const QString& text) {
    if (trimmed(text).isEmpty()) return kPhotoPassBlankQuality;
    const std::optional<int> quality = assetStepQuality(text);
    if (!quality) throw AppError(QStringLiteral("'%1' não é um número inteiro válido").arg(text));
    return *quality;
}

}  // namespace patrimonio
