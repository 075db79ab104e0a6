/*
 * Runs single plain copy steps from a generated or hand-built source database into a target
 * through RegisterPair, then checks the target rows, the host's event trail, the log and the run
 * report. A parameterised suite plants a CHECK constraint so chosen keys are refused, and a pump
 * callback samples the target count row by row to pin down when batches are written. The other
 * tests cover status and gauge events, empty tables, column pairing by position, the skipped
 * BV_CODIGO column, a target with too few columns, and byte-exact text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "RegisterPair.h"
#include "core/Errors.h"
#include "db/TableNames.h"

namespace patrimonio::test {
namespace {

// ---- Cadences with a refused row -----------------------------------------------------------

struct RefusalCase {
    // Used both for the printed case and for the generated test name.
    const char* name;
    const char* table;
    const char* key;
    int rows;
    // Zero-based row positions; the key that gets refused is index + 1.
    QList<int> refusedIndexes;
    // Rows the target holds when the row of that index has been handled (counter steps).
    QList<QPair<int, int>> checkpoints;
};

// Lets gtest print a failing parameter by its name instead of raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class PlainCopyStepsRefusedRow : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PlainCopyStepsRefusedRow, RefusedRowIsLoggedAndDroppedWhileTheOthersAreWritten) {
    const RefusalCase& c = GetParam();
    const QString table = QString::fromLatin1(c.table);
    const QString key = QString::fromLatin1(c.key);
    QStringList refusedKeys;
    // Assumes generated keys run 1..rows, so index 730 is refused as key 731.
    for (int index : c.refusedIndexes) refusedKeys << QString::number(index + 1);
    const int refused = int(refusedKeys.size());
    // The CHECK constraint rejects exactly the listed keys, so those inserts fail while all others
    // pass.
    RegisterPair pair(
        {}, QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT CK_RECUSA CHECK (%2 NOT IN (%3));\n")
                .arg(table, key, refusedKeys.join(", "))
                .toLatin1());
    pair.generate({{table, c.rows}});

    int pumps = 0;
    QList<QPair<int, int>> seen;
    pair.host.onPump = [&] {
        // Opening pump gives row -1, so the row-0 pump gives 0 and checkpoint indexes line up with
        // row positions.
        const int row = pumps++ - 1;  // the first pump is the step's opening
        for (const auto& [index, expected] : c.checkpoints) {
            // Stores the actual count under the checkpoint's row, so comparing with checkpoints
            // catches both a missing pump and a wrong count.
            if (index == row) seen << qMakePair(row, pair.targetCount(table));
        }
    };
    pair.run.runStep(table);

    // Steps without a counter pump no rows, so their seen list stays empty and must match an empty
    // checkpoint list.
    EXPECT_EQ(seen, c.checkpoints);
    EXPECT_EQ(pair.targetCount(table), c.rows - refused);
    EXPECT_EQ(pair.target(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (%3)")
                              .arg(table, key, refusedKeys.join(", "))),
              QStringList{"0"});
    const QStringList logged = pair.host.eventsWith("log:");
    // One log line per refused row and nothing else, in key order as checked below.
    ASSERT_EQ(logged.size(), refused);
    for (int k = 0; k < refused; ++k) {
        EXPECT_TRUE(logged[k].startsWith(
            QStringLiteral("Registro recusado em %1, chave %2: ").arg(table, refusedKeys[k])))
            << logged[k].toStdString();
        // The constraint name is carried in the logged database error.
        EXPECT_TRUE(logged[k].contains("CK_RECUSA")) << logged[k].toStdString();
    }
    EXPECT_EQ(pair.host.statuses().last(), "Aguardando...");
    // Only one step ran, so the report holds a single tally.
    const TableTally& tally = pair.run.report().tables().front();
    EXPECT_EQ(tally.read, c.rows);
    EXPECT_EQ(tally.written, c.rows - refused);
    EXPECT_EQ(tally.refused, refused);
}

// Each case name becomes the test name through the generator lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    Cadences, PlainCopyStepsRefusedRow,
    ::testing::Values(
        // Every 500 rows: row 0 alone, then 1-500, 501-1000, and 1001-1199 after the loop.
        RefusalCase{"Depreciation730",
                    "PAT_DEPRECIACAO",
                    "DEP_CODIGO",
                    1200,
                    {730},
                    {{0, 1}, {499, 1}, {500, 501}, {999, 501}, {1000, 1000}, {1199, 1000}}},
        // Several refused rows in one write-back, its last row included.
        RefusalCase{"DepreciationThreeInOneBatch",
                    "PAT_DEPRECIACAO",
                    "DEP_CODIGO",
                    700,
                    {1, 250, 500},
                    {{0, 1}, {500, 498}, {699, 498}}},
        RefusalCase{"RevaluationFirstRow",
                    "PAT_REAVALIACAO",
                    "REA_CODIGO",
                    600,
                    {0},
                    {{0, 0}, {500, 500}, {599, 500}}},
        RefusalCase{"Responsible3", "PAT_RESPONSAVEL", "RES_CODIGO", 10, {3}, {}},
        RefusalCase{
            "WriteOff1", "PAT_BAIXA", "BAI_CODIGO", 5, {1}, {{0, 1}, {1, 1}, {2, 2}, {4, 4}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- Status texts and row counter ----------------------------------------------------------

TEST(PlainCopySteps, CounterStepShowsRangeAndRowCounterButNotForTheLastRow) {
    // Built without DDL overrides, so the default schema and generated rows are used.
    RegisterPair pair;
    pair.generate({{"PAT_BAIXA", 3}});
    // Preset gauge values that the step must replace, shown by the gauge-min and gauge-max events.
    pair.host.gauge.setMaximum(10);
    pair.host.gauge.setProgress(7);
    // Drops setup events so only the step's own trail is compared.
    pair.host.events.clear();

    pair.run.runStep(tables::PAT_BAIXA);

    // Three rows give one pump per row; row 2, the last, pumps with no work text before it.
    const QStringList expected = {"status:Importando as Baixas.",
                                  "pump",
                                  "pause:1000",
                                  "gauge-min:0",
                                  "gauge-max:3",
                                  "work:0 de 3",
                                  "pump",
                                  "work:1 de 3",
                                  "pump",
                                  "pump",
                                  "status:Aguardando..."};
    EXPECT_EQ(pair.host.events, expected);
    EXPECT_EQ(pair.targetCount("PAT_BAIXA"), 3);
}

// These steps emit no gauge or counter events, only opening, pause and closing status.
TEST(PlainCopySteps, StepsWithoutCounterOnlyOpenAndClose) {
    struct Case {
        const char* table;
        const char* status;
    };
    const Case cases[] = {
        {"PAT_RESPONSAVEL", "Importando os responsáveis."},
        {"PAT_TIPOBEM", "Importando os tipos de BEM."},
        {"PAT_DEPRECIACAO_CONTROLE", "Importando os controles das depreciações."},
    };
    RegisterPair pair;
    pair.generate({{"PAT_RESPONSAVEL", 4}, {"PAT_TIPOBEM", 3}, {"PAT_DEPRECIACAO_CONTROLE", 5}});
    for (const Case& c : cases) {
        pair.host.events.clear();
        pair.run.runStep(QString::fromLatin1(c.table));
        // Status texts are UTF-8 literals, hence fromUtf8.
        const QStringList expected = {QStringLiteral("status:") + QString::fromUtf8(c.status),
                                      "pump", "pause:1000", "status:Aguardando..."};
        EXPECT_EQ(pair.host.events, expected) << c.table;
        // Whole-table equality ordered by the first column shows every row arrived unchanged.
        EXPECT_EQ(pair.target(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(c.table)),
                  pair.source(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(c.table)))
            << c.table;
    }
}

TEST(PlainCopySteps, EmptySourceTableSetsRangeZeroAndLeavesTheCounter) {
    RegisterPair pair;
    // A counter text set before the step must survive, since no work event follows.
    pair.host.setWork("5 de 9");
    pair.host.events.clear();
    // No generate call, so the source table is empty and the range is 0..0.
    pair.run.runStep(tables::PAT_DEPRECIACAO);
    const QStringList expected = {"status:Importando as depreciações.",
                                  "pump",
                                  "pause:1000",
                                  "gauge-min:0",
                                  "gauge-max:0",
                                  "status:Aguardando..."};
    EXPECT_EQ(pair.host.events, expected);
}

// ---- Column pairing ------------------------------------------------------------------------

TEST(PlainCopySteps, BvCodigoIsSkippedOnlyByItsExactNameAndOnlyWhereTheStepSkipsIt) {
    // Quoted "Bv_Codigo" is a distinct case-sensitive column; the others only contain BV_CODIGO in
    // their names.
    const QByteArray ddl =
        "CREATE TABLE PAT_DEPRECIACAO (DEP_CODIGO INTEGER NOT NULL PRIMARY KEY, BV_CODIGO INTEGER, "
        "\"Bv_Codigo\" INTEGER, BV_CODIGO_ANTIGO INTEGER, XBV_CODIGO INTEGER);\n"
        "CREATE TABLE PAT_BAIXA (BAI_CODIGO INTEGER NOT NULL PRIMARY KEY, BV_CODIGO INTEGER);\n";
    // Same DDL on both sides, so only the step's skipping explains a null.
    RegisterPair pair = RegisterPair::custom(ddl, ddl);
    runIsql(
        "INSERT INTO PAT_DEPRECIACAO VALUES (1, 7, 8, 9, 10);\n"
        "INSERT INTO PAT_BAIXA VALUES (1, 7);\ncommit;\n",
        pair.sourcePath);

    pair.run.runStep(tables::PAT_DEPRECIACAO);
    pair.run.runStep(tables::PAT_BAIXA);

    // In depreciation only the exact BV_CODIGO column is left null; the look-alikes keep 8, 9 and
    // 10.
    EXPECT_EQ(pair.target("SELECT * FROM PAT_DEPRECIACAO"), QStringList{"1|<null>|8|9|10"});
    // The write-off step copies BV_CODIGO as is.
    EXPECT_EQ(pair.target("SELECT * FROM PAT_BAIXA"), QStringList{"1|7"});
}

TEST(PlainCopySteps, ColumnsArePairedByPositionWhateverTheirNames) {
    // The target's second and third columns stand in the other order; a fourth column of its
    // own takes its default.
    RegisterPair pair = RegisterPair::custom(
        "CREATE TABLE PAT_TIPOBEM (TB_CODIGO INTEGER NOT NULL PRIMARY KEY, "
        "TB_DESCRICAO VARCHAR(60), TB_CONTA VARCHAR(20));\n",
        "CREATE TABLE PAT_TIPOBEM (TB_CODIGO INTEGER NOT NULL PRIMARY KEY, "
        "TB_CONTA VARCHAR(60), TB_DESCRICAO VARCHAR(20), TB_ATIVO CHAR(1) DEFAULT 'S');\n");
    runIsql("INSERT INTO PAT_TIPOBEM VALUES (1, 'Veiculos', '1.2.3');\ncommit;\n", pair.sourcePath);

    pair.run.runStep(tables::PAT_TIPOBEM);

    // 'Veiculos' lands in TB_CONTA because pairing follows position; TB_ATIVO gets its default
    // 'S'.
    EXPECT_EQ(pair.target("SELECT TB_CODIGO, TB_CONTA, TB_DESCRICAO, TB_ATIVO FROM PAT_TIPOBEM"),
              QStringList{"1|Veiculos|1.2.3|S"});
}

TEST(PlainCopySteps, TargetWithFewerColumnsEndsTheStepNamingTheColumn) {
    RegisterPair pair = RegisterPair::custom(
        "CREATE TABLE PAT_TIPOBEM (TB_CODIGO INTEGER NOT NULL PRIMARY KEY, "
        "TB_DESCRICAO VARCHAR(60), TB_CONTA VARCHAR(20));\n",
        "CREATE TABLE PAT_TIPOBEM (TB_CODIGO INTEGER NOT NULL PRIMARY KEY, "
        "TB_DESCRICAO VARCHAR(60));\n");
    runIsql("INSERT INTO PAT_TIPOBEM VALUES (1, 'Veiculos', '1.2.3');\ncommit;\n", pair.sourcePath);

    // The source's third column has no target slot, so the step must throw instead of dropping it.
    try {
        pair.run.runStep(tables::PAT_TIPOBEM);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains("TB_CONTA")) << e.what();
        EXPECT_TRUE(e.message().contains("PAT_TIPOBEM")) << e.what();
    }
    // The failure comes before any row is written.
    EXPECT_EQ(pair.targetCount("PAT_TIPOBEM"), 0);
}

TEST(PlainCopySteps, AccentedTextArrivesByteForByte) {
    RegisterPair pair;
    // WIN1252 bytes in a WIN1252 column and in a NONE column, a text BLOB and money.
    const QByteArray name = "Jo\xE3o Concei\xE7\xE3o Ara\xFAjo \x93\x80\x94";
    const QByteArray cargo =
        "Secret\xE1rio de Sa\xFA"
        "de";
    // The timestamp carries four fractional digits, and the second insert brings numeric values,
    // so whole-row equality also checks precision.
    runIsql("INSERT INTO PAT_RESPONSAVEL VALUES (1, '" + name + "', '123', '" + cargo +
                "', 'M1', 'S', '2010-01-02 03:04:05.0006');\n"
                "INSERT INTO PAT_TIPOBEM VALUES (1, 'Im\xF3veis', 25, 4.17, 10.00, '1.2');\n"
                "commit;\n",
            pair.sourcePath);

    pair.run.runStep(tables::PAT_RESPONSAVEL);
    pair.run.runStep(tables::PAT_TIPOBEM);

    for (const char* table : {"PAT_RESPONSAVEL", "PAT_TIPOBEM"}) {
        const QString sql = QStringLiteral("SELECT * FROM %1").arg(table);
        EXPECT_EQ(pair.target(sql), pair.source(sql)) << table;
    }
    // Compares with the raw bytes read one byte per char, so any recoding on the way would fail.
    EXPECT_EQ(pair.target("SELECT RES_NOME FROM PAT_RESPONSAVEL"),
              QStringList{QString::fromLatin1(name)});
}

}  // namespace
}  // namespace patrimonio::test
