// A copy put back over its database through the server: by both routes and both ways the copy
// reaches the server, the database ends identical, table by table, to the database the copy
// was made of; an attachment of another program, a copy cut short or damaged on disk, leave
// the database as it was, with the reason.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "QStringPrinter.h"
#include "TestDatabase.h"
#include "db/Connection.h"
#include "db/DatabaseCheck.h"
#include "db/DatabaseRestore.h"

namespace patrimonio::test {

namespace {

const QString kUser = QStringLiteral("SYSDBA");

// A database with rows, BLOBs of up to 96 KB (many pieces of the stream) and an index.
QString makeDatabase(const TempFolder& folder) {
    const QString path = createDatabase(
        folder.path(QStringLiteral("destino.fdb")),
        "CREATE TABLE PAT_BEM (BEM_CODIGO INTEGER NOT NULL PRIMARY KEY, BEM_DESCRICAO "
        "VARCHAR(60), BEM_IMAGEM BLOB SUB_TYPE 0);\n"
        "CREATE TABLE PAT_RESPONSAVEL (RES_CODIGO INTEGER NOT NULL PRIMARY KEY, RES_NOME "
        "VARCHAR(60));\n");
    runIsql(
        "SET TERM ^ ;\n"
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; DECLARE k INTEGER; DECLARE b BLOB SUB_TYPE 0; "
        "BEGIN WHILE (i <= 40) DO BEGIN b = ''; k = 0; "
        "WHILE (k < MOD(i, 12)) DO BEGIN b = b || LPAD('', 8000, UUID_TO_CHAR(GEN_UUID())); "
        "k = k + 1; END INSERT INTO PAT_BEM VALUES (:i, 'Mesa ' || :i, :b); "
        "INSERT INTO PAT_RESPONSAVEL VALUES (:i, 'Responsável ' || :i); i = i + 1; END END^\n"
        "SET TERM ; ^\ncommit;\n",
        path);
    return path;
}

// What an import does to the database after its copy: tables emptied, others half filled.
void damage(const QString& path) {
    runIsql(
        "DELETE FROM PAT_BEM;\nDELETE FROM PAT_RESPONSAVEL WHERE RES_CODIGO > 3;\n"
        "INSERT INTO PAT_RESPONSAVEL VALUES (900, 'Novo');\ncommit;\n",
        path);
}

struct Prepared {
    TempFolder folder;
    QString path;
    QStringList before;
    BackupFile copy;
    QMap<QString, qint64> rows;
};

void prepare(Prepared& p) {
    p.path = makeDatabase(p.folder);
    p.before = databaseContents(p.path);
    QDir().mkpath(p.folder.path(QStringLiteral("Bancos_Antes")));
    p.copy = backupDatabase(kServerPrefix + p.path, kUser, kPassword,
                            p.folder.path(QStringLiteral("Bancos_Antes/destino.fbk")));
    DatabaseCheck check(kServerPrefix + p.path, kUser, kPassword);
    p.rows = check.rowCounts();
}

QStringList filesBeside(const QString& path) {
    return QDir(QFileInfo(path).absolutePath())
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct Way {
    const char* label;
    RestoreRoute route;
    RestoreTransport transport;
};

class DatabaseRestoreWays : public ::testing::TestWithParam<Way> {};

}  // namespace

TEST_P(DatabaseRestoreWays, TheDatabaseEndsAsTheCopyHoldsIt) {
    const Way& way = GetParam();
    Prepared p;
    prepare(p);
    damage(p.path);
    ASSERT_NE(databaseContents(p.path), p.before);
    // What a way back killed half-way left beside the database: a restore of its own name.
    const QString leftover = p.folder.path(QStringLiteral("destino.restaurando-0123abcd.fdb"));
    QFile(leftover).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFileInfo::exists(leftover));

    const Restore done = restoreDatabase(kServerPrefix + p.path, kUser, kPassword, p.copy, p.rows,
                                         {way.route, way.transport});

    EXPECT_EQ(databaseContents(p.path), p.before);
    EXPECT_EQ(done.route, way.route);
    EXPECT_EQ(done.transport, way.transport);
    EXPECT_EQ(done.file, p.path);
    EXPECT_TRUE(done.differences.isEmpty()) << done.differences.join(u';').toStdString();
    EXPECT_EQ(done.tables, 2);
    EXPECT_GT(done.bytesAfter, 0);
    // Online, nothing of ours left beside it, the copy where it was.
    Connection con(QStringLiteral("depois"));
    con.Params = Connection::editParams(kServerPrefix + p.path);
    EXPECT_NO_THROW(con.Open());
    con.Close();
    EXPECT_EQ(filesBeside(p.path), (QStringList{QStringLiteral("destino.fdb")}));
    EXPECT_EQ(done.leftoversRemoved, QStringList{leftover});
    EXPECT_EQ(QFileInfo(p.copy.path).size(), p.copy.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    All, DatabaseRestoreWays,
    ::testing::Values(
        Way{"RenamedByPath", RestoreRoute::NewFileRenamed, RestoreTransport::ByPath},
        Way{"RenamedStreamed", RestoreRoute::NewFileRenamed, RestoreTransport::Streamed},
        Way{"ReplacedByPath", RestoreRoute::ServerReplace, RestoreTransport::ByPath},
        Way{"ReplacedStreamed", RestoreRoute::ServerReplace, RestoreTransport::Streamed}),
    [](const auto& p) { return std::string(p.param.label); });

struct Obstacle {
    const char* label;
    enum class Kind { OtherAttachment, CopyCutShort, CopyDamagedInside, CopyGone } kind;
    RestoreRoute route;
    const char* reason;  // a part of the message
};

class DatabaseRestoreRefused : public ::testing::TestWithParam<Obstacle> {};

TEST_P(DatabaseRestoreRefused, TheDatabaseStaysAsItWasWithTheReason) {
    const Obstacle& c = GetParam();
    Prepared p;
    prepare(p);
    damage(p.path);
    const QStringList damaged = databaseContents(p.path);
    Connection other(QStringLiteral("outro"));
    QFile copy(p.copy.path);
    BackupFile said = p.copy;
    switch (c.kind) {
        case Obstacle::Kind::OtherAttachment:
            other.Params = Connection::editParams(kServerPrefix + p.path);
            other.Open();
            break;
        case Obstacle::Kind::CopyCutShort:
            ASSERT_TRUE(copy.resize(p.copy.bytes / 2));
            break;
        case Obstacle::Kind::CopyDamagedInside: {
            // Same size, its opening zeros: only the server finds out. (Zeros further in
            // keep the server's restore reading them one by one for minutes.)
            ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
            copy.write(QByteArray(4096, '\0'));
            copy.close();
            break;
        }
        case Obstacle::Kind::CopyGone:
            ASSERT_TRUE(copy.remove());
            break;
    }
    try {
        restoreDatabase(kServerPrefix + p.path, kUser, kPassword, said, p.rows, {c.route, {}});
        FAIL() << "restored";
    } catch (const RestoreError& e) {
        EXPECT_FALSE(e.targetLost());
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
    }
    other.Close();
    EXPECT_EQ(databaseContents(p.path), damaged);
    EXPECT_EQ(filesBeside(p.path), (QStringList{QStringLiteral("destino.fdb")}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseRestoreRefused,
    ::testing::Values(Obstacle{"OtherAttachment", Obstacle::Kind::OtherAttachment,
                               RestoreRoute::NewFileRenamed, "outro programa"},
                      Obstacle{"OtherAttachmentReplace", Obstacle::Kind::OtherAttachment,
                               RestoreRoute::ServerReplace, "outro programa"},
                      Obstacle{"CopyCutShort", Obstacle::Kind::CopyCutShort,
                               RestoreRoute::NewFileRenamed, "danificada"},
                      Obstacle{"CopyDamagedInside", Obstacle::Kind::CopyDamagedInside,
                               RestoreRoute::NewFileRenamed, "não restaurou"},
                      Obstacle{"CopyDamagedInsideReplace", Obstacle::Kind::CopyDamagedInside,
                               RestoreRoute::ServerReplace, "não restaurou"},
                      Obstacle{"CopyGone", Obstacle::Kind::CopyGone, RestoreRoute::ServerReplace,
                               "não existe"}),
    [](const auto& p) { return std::string(p.param.label); });

}  // namespace patrimonio::test
