/*
 * Tests the step that copies PAT_LOCALIZACAO from the source register to the target, where each
 * CDORGUNI key is translated rather than copied. The source key is looked up in the source's
 * VW_GORGAOUNIDADE view to get its organ and unit codes (CDORG, CDUNI). Those codes are then
 * looked up in the target's GORGAOUNIDADE to get the target's key. A missing pair leaves the key
 * null and counts the location as untranslated. A key that is not a whole number ends the run with
 * an AppError, and a failed lookup ends it with a DatabaseError.
 */
#include <gtest/gtest.h>

#include "RegisterPair.h"
#include "core/Errors.h"
#include "db/TableNames.h"

namespace patrimonio::test {
namespace {

// Source organs/units: key 17 is organ 2 unit 5, key 18 organ 3 unit 1 (absent from the
// target), key 19 organ 0 unit 0. Target: organ 2 unit 5 is 40; organ 0 unit 0 is 77.
const QByteArray kSourceOrgans =
    "INSERT INTO GORGAOUNIDADE (CDORGUNI, CDORG, CDUNI) VALUES (17, 2, 5);\n"
    "INSERT INTO GORGAOUNIDADE (CDORGUNI, CDORG, CDUNI) VALUES (18, 3, 1);\n"
    "INSERT INTO GORGAOUNIDADE (CDORGUNI, CDORG, CDUNI) VALUES (40, 9, 9);\n";
// Key 17 exists in the target too, but as pair (4, 4), so a key copied as-is would point at the
// wrong organ; the expected 40 shows the key goes through the codes.
const QByteArray kTargetOrgans =
    "INSERT INTO GORGAOUNIDADE (CDORGUNI, CDORG, CDUNI) VALUES (40, 2, 5);\n"
    "INSERT INTO GORGAOUNIDADE (CDORGUNI, CDORG, CDUNI) VALUES (17, 4, 4);\n";

// Organs and units with only the columns the lookups use, and the source's view over them.
QByteArray sourceOrgansOnly() {
    // The view's DDL follows the table it reads, and the inserts come last.
    return "CREATE TABLE GORGAOUNIDADE (CDORGUNI INTEGER NOT NULL PRIMARY KEY, NMORGUNI "
           "VARCHAR(80), CDORG INTEGER, CDUNI INTEGER, INABILITADO CHAR(1));\n" +
           sourceViewDdl() + kSourceOrgans;
}
// The target table keeps only the two codes and the key, which is all the reverse lookup reads.
const QByteArray kTargetOrgansOnly =
    "CREATE TABLE GORGAOUNIDADE (CDORGUNI INTEGER NOT NULL PRIMARY KEY, CDORG INTEGER, "
    "CDUNI INTEGER);\n" +
    kTargetOrgans;

// Ordered by code so the row lists compare in a fixed order.
const QString kLocations =
    "SELECT LOC_CODIGO, LOC_DESCRICAO, CDORGUNI FROM PAT_LOCALIZACAO ORDER BY 1";

TEST(LocationStep, TranslatesTheOrganUnitKeyThroughTheSharedCodes) {
    // A dangling key (99, unknown to the source's view) needs the check off, as in registers
    // migrated from older versions.
    RegisterPair pair(
        kSourceOrgans + "ALTER TABLE PAT_LOCALIZACAO DROP CONSTRAINT FK_LOCALIZACAO_ORGUNI;\n",
        kTargetOrgans);
    runIsql(
        "INSERT INTO PAT_LOCALIZACAO (LOC_CODIGO, LOC_DESCRICAO, CDORGUNI) VALUES "
        "(1, 'Pr\xE9"
        "dio sede', 17);\n"
        "INSERT INTO PAT_LOCALIZACAO (LOC_CODIGO, LOC_DESCRICAO, CDORGUNI) VALUES (2, 'Sem org', "
        "NULL);\n"
        "INSERT INTO PAT_LOCALIZACAO (LOC_CODIGO, LOC_DESCRICAO, CDORGUNI) VALUES (3, 'Par "
        "ausente', 18);\n"
        "INSERT INTO PAT_LOCALIZACAO (LOC_CODIGO, LOC_DESCRICAO, CDORGUNI) VALUES (4, 'Outra', "
        "40);\n"
        "INSERT INTO PAT_LOCALIZACAO (LOC_CODIGO, LOC_DESCRICAO, CDORGUNI) VALUES (5, 'Chave "
        "desconhecida', 99);\n"
        "commit;\n",
        pair.sourcePath);

    // Expected keys come from the tables above: 17 becomes (2, 5) in the source, which is key 40
    // in the target, while pairs (3, 1), (9, 9) and (0, 0) have no target row.
    pair.run.runStep(tables::PAT_LOCALIZACAO);

    // 1: 17 -> (2, 5) -> 40. 2: null -> key 0 -> (0, 0), which the target lacks -> null.
    // 3: 18 -> (3, 1), which the target lacks -> null. 4: 40 -> (9, 9) -> null.
    // 5: 99 unknown to the view -> (0, 0) -> null.
    EXPECT_EQ(pair.target(kLocations),
              (QStringList{QString::fromLatin1("1|Pr\xE9"
                                               "dio sede|40"),
                           "2|Sem org|<null>", "3|Par ausente|<null>", "4|Outra|<null>",
                           "5|Chave desconhecida|<null>"}));
    // Four of the five locations end with a null key. Location 2 counts too: its null key becomes
    // (0, 0), which this target lacks.
    EXPECT_EQ(pair.run.report().untranslatedLocations, 4);
    // Five rows give a single pump and a single one-second pause, so the host is not pumped once
    // per row.
    const QStringList expected = {"status:Importando as localizações.", "pump", "pause:1000",
                                  "status:Aguardando..."};
    EXPECT_EQ(pair.host.events, expected);
}

TEST(LocationStep, BlankKeyAndUnknownKeyLookUpOrganZeroUnitZero) {
    // Keys as text, as some registers keep them: blanks around digits are used as read.
    const QByteArray locations =
        "CREATE TABLE PAT_LOCALIZACAO (LOC_CODIGO INTEGER NOT NULL PRIMARY KEY, CDORGUNI "
        "VARCHAR(10), "
        "\"CdOrgUni\" VARCHAR(10), XCDORGUNI VARCHAR(10));\n";
    // The target adds (0, 0) as key 77, so blank and unknown keys get a key here, and the
    // untranslated count below stays 0.
    RegisterPair pair = RegisterPair::custom(
        sourceOrgansOnly() + locations,
        kTargetOrgansOnly +
            "INSERT INTO GORGAOUNIDADE VALUES (77, 0, 0);\n"
            "CREATE TABLE PAT_LOCALIZACAO (LOC_CODIGO INTEGER NOT NULL PRIMARY KEY, "
            "CDORGUNI INTEGER, C2 VARCHAR(10), C3 VARCHAR(10));\n");
    runIsql(
        "INSERT INTO PAT_LOCALIZACAO VALUES (1, ' 17 ', '17', '17');\n"
        "INSERT INTO PAT_LOCALIZACAO VALUES (2, '   ', 'x', 'y');\n"
        "INSERT INTO PAT_LOCALIZACAO VALUES (3, '', NULL, NULL);\n"
        "INSERT INTO PAT_LOCALIZACAO VALUES (4, '55', NULL, NULL);\n"
        // Non-breaking spaces around the number: the number alone goes into the lookup.
        "INSERT INTO PAT_LOCALIZACAO VALUES (5, '\xA0"
        "17\xA0', NULL, NULL);\n"
        "commit;\n",
        pair.sourcePath);

    // Source and target columns differ in name (CdOrgUni and XCDORGUNI against C2 and C3), yet the
    // expected rows show those values arriving untouched in C2 and C3.
    pair.run.runStep(tables::PAT_LOCALIZACAO);

    // Only the column named exactly CDORGUNI is translated.
    EXPECT_EQ(pair.target("SELECT * FROM PAT_LOCALIZACAO ORDER BY 1"),
              (QStringList{"1|40|17|17", "2|77|x|y", "3|77|<null>|<null>", "4|77|<null>|<null>",
                           "5|40|<null>|<null>"}));
    // Every location found a target key, including the ones sent to organ zero, unit zero.
    EXPECT_EQ(pair.run.report().untranslatedLocations, 0);
}

TEST(LocationStep, KeyThatIsNotAWholeNumberEndsTheRunNamingLocationAndValue) {
    const QByteArray locations =
        "CREATE TABLE PAT_LOCALIZACAO (LOC_CODIGO INTEGER NOT NULL PRIMARY KEY, CDORGUNI "
        "VARCHAR(40));\n";
    RegisterPair pair =
        RegisterPair::custom(sourceOrgansOnly() + locations, kTargetOrgansOnly + locations);
    runIsql(
        "INSERT INTO PAT_LOCALIZACAO VALUES (1, '17');\n"
        "INSERT INTO PAT_LOCALIZACAO VALUES (2, '0 OR 1=1');\n"
        "INSERT INTO PAT_LOCALIZACAO VALUES (3, '17');\ncommit;\n",
        pair.sourcePath);

    try {
        // Location 1 is written before location 2 stops the run, and location 3 is never reached;
        // the target check after the catch shows this.
        pair.run.runStep(tables::PAT_LOCALIZACAO);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains("localização 2")) << e.what();
        // The bad value is quoted as read, so the operator sees the exact text.
        EXPECT_TRUE(e.message().contains("\"0 OR 1=1\"")) << e.what();
    }
    EXPECT_EQ(pair.target("SELECT * FROM PAT_LOCALIZACAO"), QStringList{"1|40"});
}

TEST(LocationStep, AFailedLookupEndsTheRunWithTheLocationTheSqlAndTheServersReason) {
    const QByteArray locations =
        "CREATE TABLE PAT_LOCALIZACAO (LOC_CODIGO INTEGER NOT NULL PRIMARY KEY, "
        "LOC_DESCRICAO VARCHAR(80), CDORGUNI INTEGER);\n";
    const QByteArray organsWithoutView =
        "CREATE TABLE GORGAOUNIDADE (CDORGUNI INTEGER NOT NULL PRIMARY KEY, CDORG INTEGER, "
        "CDUNI INTEGER);\n";
    struct Case {
        const char* label;
        QByteArray sourceDdl;
        QByteArray targetDdl;
        // The lookup SQL must match exactly, doubled spaces included.
        const char* sql;      // the lookup named
        const char* missing;  // what the server says it does not know
    };
    // One case breaks the source side (no view); the other breaks the target side (no organs
    // table), so each of the two lookups fails once.
    const Case cases[] = {
        {"source without the view", organsWithoutView + locations, kTargetOrgansOnly + locations,
         "SELECT CDORG, CDUNI FROM VW_GORGAOUNIDADE WHERE  CDORGUNI = 17", "VW_GORGAOUNIDADE"},
        {"target without the organs and units", sourceOrgansOnly() + locations, locations,
         "SELECT O.CDORGUNI FROM GORGAOUNIDADE O WHERE  O.CDORG = 2 AND    O.CDUNI = 5",
         "GORGAOUNIDADE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RegisterPair pair = RegisterPair::custom(c.sourceDdl, c.targetDdl);
        runIsql("INSERT INTO PAT_LOCALIZACAO VALUES (1, 'Sede', 17);\ncommit;\n", pair.sourcePath);
        try {
            pair.run.runStep(tables::PAT_LOCALIZACAO);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& e) {
            const QString text = e.message();
            EXPECT_TRUE(text.contains("localização 1")) << e.what();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.sql))) << e.what();
            // Only the text after the server marker is checked for the missing name, because the
            // SQL quoted earlier in the message already contains it.
            const QString server = text.section("Mensagem do servidor: ", 1);
            EXPECT_TRUE(server.contains(QString::fromUtf8(c.missing))) << e.what();
            // A missing table or view is a statement error, not a lost connection.
            EXPECT_FALSE(e.connectionLost());
        }
        // The very first location fails, so nothing reaches the target.
        EXPECT_EQ(pair.targetCount("PAT_LOCALIZACAO"), 0);
    }
}

// Locations 2 and 3 both have source key 18, which becomes a null target key, so only the check
// constraint tells them apart.
TEST(LocationStep, ARefusedLocationIsNotCountedAsUntranslated) {
    // Location 3 (a pair the target lacks) is refused; location 2 (the same) arrives.
    RegisterPair pair(kSourceOrgans, kTargetOrgans +
                                         "ALTER TABLE PAT_LOCALIZACAO ADD CONSTRAINT CK_RECUSA "
                                         "CHECK (LOC_CODIGO <> 3);\n");
    runIsql(
        "INSERT INTO PAT_LOCALIZACAO (LOC_CODIGO, LOC_DESCRICAO, CDORGUNI) VALUES (1, 'Sede', "
        "17);\n"
        "INSERT INTO PAT_LOCALIZACAO (LOC_CODIGO, LOC_DESCRICAO, CDORGUNI) VALUES (2, 'A', 18);\n"
        "INSERT INTO PAT_LOCALIZACAO (LOC_CODIGO, LOC_DESCRICAO, CDORGUNI) VALUES (3, 'B', 18);\n"
        "commit;\n",
        pair.sourcePath);

    pair.run.runStep(tables::PAT_LOCALIZACAO);

    EXPECT_EQ(pair.target(kLocations), (QStringList{"1|Sede|40", "2|A|<null>"}));
    // Only location 2, which was written with a null key, counts as untranslated; location 3
    // counts as refused in the table report instead.
    EXPECT_EQ(pair.run.report().untranslatedLocations, 1);
    EXPECT_EQ(pair.run.report().tables().front().refused, 1);
}

}  // namespace
}  // namespace patrimonio::test
