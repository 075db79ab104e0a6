#include "runs/ImportSteps.h"

#include "core/Errors.h"
#include "db/TableNames.h"

namespace patrimonio {

namespace {

using columns::BEM_IMAGEM;
using columns::BV_CODIGO;
using NewRow = PlainCopy::NewRow;
using Cadence = PlainCopy::Cadence;

// A plain copy (PlainCopySteps.cpp): its table and the column it leaves out come from how it
// copies.
ImportStep plainStep(const char* historicalName, PlainCopy copy) {
    ImportStep step{.historicalName = historicalName, .table = copy.table, .run = copyPlainTable};
    if (copy.skipsBvCodigo) step.notByPosition = {BV_CODIGO};
    step.plain = std::move(copy);
    return step;
}

}  // namespace

const std::vector<ImportStep>& importSteps() {
    // Plain copies: table, status text, how a row is added, BV_CODIGO left out, write-back
    // cadence, row counter.
    static const std::vector<ImportStep> steps{
        plainStep("SetImport_Responsaveis",
                  {tables::PAT_RESPONSAVEL, QStringLiteral("Importando os responsáveis."),
                   NewRow::Append, false, Cadence::EveryRow, false}),
        // ReserveRowsStep.cpp: two rows added, nothing read from the source.
        {.historicalName = "SetImport_Gorgaounidade",
         .table = tables::GORGAOUNIDADE,
         .run = addReserveRows,
         .copiesSource = false},
        plainStep("SetImport_TipoBEM",
                  {tables::PAT_TIPOBEM, QStringLiteral("Importando os tipos de BEM."),
                   NewRow::Append, false, Cadence::EveryRow, false}),
        // LocationStep.cpp: each organ/unit key translated to the target's.
        {.historicalName = "SetImport_Localizacao",
         .table = tables::PAT_LOCALIZACAO,
         .run = copyLocations},
        plainStep("SetImport_SubLocalizacoao",
                  {tables::PAT_SUBLOCALIZACAO, QStringLiteral("Importando as sub-localizações."),
                   NewRow::Append, false, Cadence::EveryRow, false}),
        // AssetStep.cpp: the photo carried by its name, each page written back whole.
        {.historicalName = "SetImport_Bens",
         .table = tables::PAT_BEM,
         .run = copyAssets,
         .notByPosition = {BV_CODIGO, BEM_IMAGEM},
         .pageRows = 100},
        plainStep("SetImport_Depreciacao_Controle",
                  {tables::PAT_DEPRECIACAO_CONTROLE,
                   QStringLiteral("Importando os controles das depreciações."), NewRow::Append,
                   false, Cadence::EveryRow, false}),
        plainStep("SetImport_Depreciacao",
                  {tables::PAT_DEPRECIACAO, QStringLiteral("Importando as depreciações."),
                   NewRow::Insert, true, Cadence::Every500Rows, true}),
        plainStep("SetImport_PatReavaliacao",
                  {tables::PAT_REAVALIACAO, QStringLiteral("Importando as Reavaliações."),
                   NewRow::Insert, true, Cadence::Every500Rows, true}),
        plainStep("SetImport_PatBaixas",
                  {tables::PAT_BAIXA, QStringLiteral("Importando as Baixas."), NewRow::Append,
                   false, Cadence::EveryRow, true}),
    };
    return steps;
}

const ImportStep& stepFilling(const QString& table) {
    for (const ImportStep& step : importSteps()) {
        if (step.table == table) return step;
    }
    throw AppError(QStringLiteral("Nenhuma etapa da importação preenche a tabela ") + table);
}

}  // namespace patrimonio
