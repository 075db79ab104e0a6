/*
 * Tests the purge of an import target on a register the generator fills: the source database of a
 * RegisterPair is filled with a few rows per table, then a DataModule whose Con_Velho is opened on
 * that source is wrapped in a StepContext and handed to purgeTarget. The first test checks the
 * host's event sequence, the report's count of emptied tables, that every purge table ends empty
 * and that GORGAOUNIDADE keeps its rows. The second adds a table that refers to a location, so one
 * DELETE is refused and the purge stops there with a DatabaseError.
 */
#include <gtest/gtest.h>

#include "RegisterPair.h"
#include "core/Errors.h"

namespace patrimonio::test {
namespace {

// Status texts in the order the purge shows them; entry i matches table i of kPurgeTables.
const QStringList kPurgeTexts = {"Excluindo baixas.",
                                 "Excluindo tranferências.",
                                 "Excluindo as reavaliações.",
                                 "Excluindo as depreciações.",
                                 "Excluindo as depreciações anuais.",
                                 "Excluindo BEM.",
                                 "Excluindo valores de bens.",
                                 "Excluindo as sub-localizações.",
                                 "Excluindo as localizações.",
                                 "Excluindo os responsáveis.",
                                 "Excluindo os tipos de bem.",
                                 "Excluindo os controles das depreciações."};

// Same order as kPurgeTexts; index 8 (the ninth entry) is PAT_LOCALIZACAO, whose delete the second
// test makes fail.
const QStringList kPurgeTables = {
    "PAT_BAIXA",       "PAT_TRANSFERENCIA",     "PAT_REAVALIACAO",
    "PAT_DEPRECIACAO", "PAT_DEPRECIACAO_ANUAL", "PAT_BEM",
    "PAT_BEM_VALOR",   "PAT_SUBLOCALIZACAO",    "PAT_LOCALIZACAO",
    "PAT_RESPONSAVEL", "PAT_TIPOBEM",           "PAT_DEPRECIACAO_CONTROLE"};

// A filled target: the generator fills the source register, which the purge then empties.
class Purge : public ::testing::Test {
protected:
    // Rows the generator puts in each table, at least two per table, so every emptied table starts
    // with rows.
    static QMap<QString, int> smallRegister() {
        return {{"PAT_RESPONSAVEL", 3},
                {"PAT_TIPOBEM", 2},
                {"PAT_LOCALIZACAO", 4},
                {"PAT_SUBLOCALIZACAO", 4},
                {"PAT_BEM_VALOR", 5},
                {"PAT_BEM", 5},
                {"PAT_DEPRECIACAO_CONTROLE", 2},
                {"PAT_DEPRECIACAO", 10},
                {"PAT_REAVALIACAO", 3},
                {"PAT_BAIXA", 2},
                {"PAT_TRANSFERENCIA", 2},
                {"PAT_DEPRECIACAO_ANUAL", 5}};
    }
};

TEST_F(Purge, EmptiesTwelveTablesInOrderWithTextsPumpsAndPauses) {
    RegisterPair pair;
    pair.generate(smallRegister());
    // Purge the source register itself: it is the filled one.
    DataModule filled;
    filled.Con_Velho.Params = Connection::editParams(kServerPrefix + pair.sourcePath);
    ImportReport report;
    StepContext step(filled, report, pair.host, pair.counters, 0);
    // Counted before the purge so that the final check can show this table is left alone.
    const int organs = pair.source("SELECT COUNT(*) FROM GORGAOUNIDADE").value(0).toInt();

    purgeTarget(step);

    // Four events per table (status, two pumps, a 1000 ms pause), so twelve tables give 48 events
    // in table order.
    QStringList expected;
    for (const QString& text : kPurgeTexts) {
        expected << "status:" + text << "pump"
                 << "pump"
                 << "pause:1000";
    }
    EXPECT_EQ(pair.host.events, expected);
    // Counted for the way back: the target is no longer as its copy holds it.
    EXPECT_EQ(report.emptiedTables, 12);
    for (const QString& table : kPurgeTables) {
        EXPECT_EQ(pair.source("SELECT COUNT(*) FROM " + table), QStringList{"0"})
            << table.toStdString();
    }
    EXPECT_EQ(pair.source("SELECT COUNT(*) FROM GORGAOUNIDADE").value(0).toInt(), organs);
    EXPECT_GT(organs, 0);
}

TEST_F(Purge, RefusedDeleteStopsThePurgeAndTheRun) {
    // A table the purge never empties still refers to a location, so entry 9 is refused.
    RegisterPair pair;
    pair.generate(smallRegister());
    runIsql(
        "CREATE TABLE PAT_INVENTARIO (INV_CODIGO INTEGER NOT NULL PRIMARY KEY, "
        "LOC_CODIGO INTEGER REFERENCES PAT_LOCALIZACAO (LOC_CODIGO));\ncommit;\n"
        "INSERT INTO PAT_INVENTARIO VALUES (1, 1);\ncommit;\n",
        pair.sourcePath);
    DataModule filled;
    filled.Con_Velho.Params = Connection::editParams(kServerPrefix + pair.sourcePath);
    ImportReport report;
    StepContext step(filled, report, pair.host, pair.counters, 0);

    EXPECT_THROW(purgeTarget(step), DatabaseError);

    // Statuses for the first nine tables were shown, the ninth being the refused one; only the
    // eight completed deletes are counted.
    EXPECT_EQ(pair.host.statuses(), kPurgeTexts.mid(0, 9));
    EXPECT_EQ(report.emptiedTables, 8);
    // The failure leaves through the exception; nothing is sent to the host as a message.
    EXPECT_TRUE(pair.host.messages().isEmpty());
    for (int i = 0; i < kPurgeTables.size(); ++i) {
        const int rows = pair.source("SELECT COUNT(*) FROM " + kPurgeTables[i]).value(0).toInt();
        // Tables before the refused entry are empty; from it on, the rows the generator wrote
        // remain.
        if (i < 8) {
            EXPECT_EQ(rows, 0) << kPurgeTables[i].toStdString();
        } else {
            EXPECT_GT(rows, 0) << kPurgeTables[i].toStdString();
        }
    }
}

}  // namespace
}  // namespace patrimonio::test
