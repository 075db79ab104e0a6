// The check before the purge: whatever the steps would miss on either side stops the run
// before the first DELETE, everything named in one message, the target untouched.

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "RegisterPair.h"
#include "core/Errors.h"

namespace patrimonio::test {
namespace {

// Rows of the target's own that a purge would remove.
const QByteArray kTargetRows =
    "INSERT INTO PAT_TIPOBEM (TB_CODIGO, TB_DESCRICAO) VALUES (900, 'Antigo');\n"
    "INSERT INTO PAT_BAIXA (BAI_CODIGO, BEM_CODIGO) VALUES (1, 1);\n"
    "INSERT INTO GORGAOUNIDADE (CDORGUNI, NMORGUNI) VALUES (150, 'PREFEITURA');\n"
    "commit;\n";

// Each line of the expected message after its header names one missing item, prefixed with the
// side it is missing from: the source ("banco com as informações") or the target ("banco a ser
// atualizado").
const QString kSource = QStringLiteral("- no banco com as informações: ");
const QString kTarget = QStringLiteral("- no banco a ser atualizado: ");

// One way to break the pair before a run, with the exact lines the check must report for it.
struct CheckCase {
    const char* label;
    QByteArray sourceDdl;  // after the register schema and the view
    QByteArray targetDdl;  // after the register schema
    bool closeTarget;      // the target field's connection was closed (a failed edit)
    QStringList missing;   // the lines of the message after its first, in order
};

// Each case breaks the source, the target or the target's connection. The run must throw an
// AppError whose first line is the fixed header and whose remaining lines match missing, in the
// same order. Only then may the rows of kTargetRows be checked as still in place.
TEST(ImportCheck, AnythingMissingStopsTheRunBeforeThePurgeInOneMessage) {
    const CheckCase cases[] = {
        {"a source table", "DROP TABLE PAT_BAIXA;\n", {}, false, {kSource + "a tabela PAT_BAIXA"}},
        {"the source view",
         "DROP VIEW VW_GORGAOUNIDADE;\n",
         {},
         false,
         {kSource + "a visão VW_GORGAOUNIDADE"}},
        {"a column of the view",
         "DROP VIEW VW_GORGAOUNIDADE;\n"
         "CREATE VIEW VW_GORGAOUNIDADE (CDORGUNI, CDORG) AS "
         "SELECT CDORGUNI, CDORG FROM GORGAOUNIDADE;\n",
         {},
         false,
         {kSource + "a coluna CDUNI da visão VW_GORGAOUNIDADE"}},
        {"a target table only the purge touches",
         {},
         "DROP TABLE PAT_TRANSFERENCIA;\n",
         false,
         {kTarget + "a tabela PAT_TRANSFERENCIA"}},
        {"a short target table",
         {},
         "ALTER TABLE PAT_BAIXA DROP BAI_VALOR;\n",
         false,
         {kTarget + "a tabela PAT_BAIXA tem 5 colunas e a do banco com as informações, 6; "
                    "falta a coluna BAI_VALOR (posição 6)"}},
        {"a column the reserve rows name",
         {},
         "ALTER TABLE GORGAOUNIDADE DROP ORGAO_SICOM;\n",
         false,
         {kTarget + "a coluna ORGAO_SICOM da tabela GORGAOUNIDADE"}},
        {"no target connection",
         {},
         {},
         true,
         {"- a conexão com o banco a ser atualizado: escolha o banco no campo \"Banco a ser "
          "atualizado.\""}},
        {"all of it at once",
         "DROP TABLE PAT_BAIXA;\nDROP VIEW VW_GORGAOUNIDADE;\n",
         "DROP TABLE PAT_TRANSFERENCIA;\n"
         "ALTER TABLE PAT_TIPOBEM DROP TB_CONTA_CONTABIL;\n"
         "ALTER TABLE PAT_TIPOBEM DROP TB_VALOR_RESIDUAL;\n",
         false,
         {kSource + "a tabela PAT_BAIXA", kSource + "a visão VW_GORGAOUNIDADE",
          kTarget + "a tabela PAT_TRANSFERENCIA",
          kTarget + "a tabela PAT_TIPOBEM tem 4 colunas e a do banco com as informações, 6; "
                    "faltam as colunas TB_VALOR_RESIDUAL (posição 5), TB_CONTA_CONTABIL "
                    "(posição 6)"}},
    };
    // Each case builds its own RegisterPair, so a table, view or column dropped in one case is
    // back for the next.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.label);
        RegisterPair pair(c.sourceDdl, c.targetDdl);
        // These rows are written before the run, so a count of 1 afterwards shows that no DELETE
        // reached the target.
        runIsql(kTargetRows, pair.targetPath);
        // Con_Velho is the target's connection here: closing it must give the line asking the user
        // to choose the target database.
        if (c.closeTarget) pair.data.Con_Velho.Close();

        try {
            pair.run.run();
            // ADD_FAILURE rather than FAIL, so that the checks below still run and the loop moves
            // on to the next case.
            ADD_FAILURE() << "the run went on";
        } catch (const AppError& e) {
            QStringList lines = e.message().split(u'\n');
            EXPECT_EQ(lines.takeFirst(),
                      "A importação não foi iniciada e o banco a ser atualizado não foi "
                      "alterado. Falta:");
            // The lines are compared joined, so an extra, missing or reordered line fails the
            // case.
            EXPECT_EQ(lines.join(u'\n'), c.missing.join(u'\n'));
        }
        // Nothing was purged, nothing shown, nothing written.
        EXPECT_TRUE(pair.host.events.isEmpty()) << pair.host.events.join(u'\n').toStdString();
        // Each table holds only the one row that kTargetRows inserted.
        EXPECT_EQ(pair.target("SELECT COUNT(*) FROM PAT_TIPOBEM"), QStringList{"1"});
        EXPECT_EQ(pair.target("SELECT COUNT(*) FROM PAT_BAIXA"), QStringList{"1"});
        EXPECT_EQ(pair.target("SELECT COUNT(*) FROM GORGAOUNIDADE"), QStringList{"1"});
        // Since the check stopped the run before any step, no report reached the log.
        EXPECT_FALSE(pair.run.reportLogged());
    }
}

// The target's PAT_BEM loses both BEM_IMAGEM and BEM_IMAGEM_NOME. It then has 16 columns against
// the source's 18, yet only BEM_IMAGEM_NOME, at position 18, is named as missing.
TEST(ImportCheck, TheAssetPhotoFoundByNameIsNoGapItsNameCopiedByPositionIs) {
    RegisterPair pair({},
                      "ALTER TABLE PAT_BEM DROP BEM_IMAGEM_NOME;\n"
                      "ALTER TABLE PAT_BEM DROP BEM_IMAGEM;\n");
    ImportReport report;
    StepContext step(pair.data, report, pair.host, pair.counters, 0);
    try {
        // The check is called directly, without a run, so only its own message is examined.
        checkBeforePurge(step);
        ADD_FAILURE() << "a target PAT_BEM without the photo columns passed";
    } catch (const AppError& e) {
        // endsWith, because the message begins with the header and the target prefix before this
        // text.
        EXPECT_TRUE(e.message().endsWith(
            "a tabela PAT_BEM tem 16 colunas e a do banco com as informações, 18; falta a "
            "coluna BEM_IMAGEM_NOME (posição 18)"))
            << e.message().toStdString();
    }
}

}  // namespace
}  // namespace patrimonio::test
