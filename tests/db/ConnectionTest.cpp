// Connections against the private server and, for bare paths, the embedded engine.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <atomic>
#include <chrono>
#include <thread>

#include "DbFixture.h"
#include "OtherClient.h"
#include "PackagePasswordFile.h"
#include "core/Errors.h"
#include "core/Worker.h"
#include "db/Connection.h"
#include "db/DatabaseCheck.h"
#include "db/RecordSet.h"

namespace patrimonio::test {
namespace {

TEST(ConnectionParams, ListsAreTheFixedOnes) {
    const QStringList initial = Connection::initialParams();
    ASSERT_EQ(initial.size(), 14);
    EXPECT_EQ(initial.first(), QStringLiteral("DriverName=Firebird"));
    EXPECT_EQ(initial.last(), QStringLiteral("Trim Char=False"));
    EXPECT_TRUE(initial.contains(QStringLiteral("ServerCharSet=")));
    // Without the package's password file: the built-in password.
    const PackagePasswordFile none(QStringLiteral("/nenhum/SYSDBA.password"));
    EXPECT_EQ(Connection::editParams(QStringLiteral("127.0.0.1/3052: /x.fdb")),
              (QStringList{
                  QStringLiteral("DATABASE=127.0.0.1/3052: /x.fdb"), QStringLiteral("SQLDialect=3"),
                  QStringLiteral("USER_NAME=SYSDBA"), QStringLiteral("PASSWORD=quillfern"),
                  QStringLiteral("COMMITRETAIN=False"), QStringLiteral("RoleName=RoleName")}));
    Connection c(QStringLiteral("Con_Novo"));
    EXPECT_EQ(c.Params, initial);
    EXPECT_FALSE(c.Connected());
}

TEST(Connection, WrongPathFailsWithTheServersMessage) {
    TempFolder folder;
    Connection c(QStringLiteral("Con_Novo"));
    c.Params = Connection::editParams(kServerPrefix + folder.path(QStringLiteral("missing.fdb")));
    try {
        c.Open();
        FAIL() << "connected to a file that does not exist";
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(e.sqlState().isEmpty());
    }
    EXPECT_FALSE(c.Connected());
}

TEST(Connection, WrongPasswordIsRefused) {
    TempFolder folder;
    const QString path = createDatabase(folder.path(QStringLiteral("a.fdb")));
    Connection c(QStringLiteral("Con_Novo"));
    c.Params = Connection::editParams(kServerPrefix + path);
    c.Params[3] = QStringLiteral("PASSWORD=wrong");
    try {
        c.Open();
        FAIL() << "a wrong password was accepted";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("28000"));
    }
}

TEST(Connection, StaysWithItsFirstDatabase) {
    TempFolder folder;
    const QString a =
        createDatabase(folder.path(QStringLiteral("a.fdb")), "create table T (N integer);");
    const QString b =
        createDatabase(folder.path(QStringLiteral("b.fdb")), "create table T (N integer);");
    Connection c(QStringLiteral("Con_Velho"));
    c.Params = Connection::editParams(kServerPrefix + a);
    c.Open();
    c.Params = Connection::editParams(kServerPrefix + b);
    c.Open();  // already connected: nothing changes
    EXPECT_EQ(c.databaseString(), kServerPrefix + a);
    EXPECT_EQ(c.ExecuteDirect(QStringLiteral("insert into T values (1)")), 1);
    EXPECT_EQ(queryRows(a, QStringLiteral("select count(*) from T")), QStringList{"1"});
    EXPECT_EQ(queryRows(b, QStringLiteral("select count(*) from T")), QStringList{"0"});
}

TEST(Connection, ImplicitConnectUsesTheCurrentList) {
    TempFolder folder;
    const QString a =
        createDatabase(folder.path(QStringLiteral("a.fdb")), "create table T (N integer);");
    Connection c(QStringLiteral("Con_Velho"));
    c.Params = Connection::editParams(kServerPrefix + a);
    EXPECT_EQ(c.ExecuteDirect(QStringLiteral("insert into T values (7)")), 1);
    EXPECT_TRUE(c.Connected());

    Connection initial(QStringLiteral("Con_Novo"));  // "database.fdb" names nothing here
    RecordSet rs(initial);
    rs.setCommandText(QStringLiteral("select * from T"));
    EXPECT_THROW(rs.Open(), DatabaseError);
    EXPECT_FALSE(rs.active());
}

TEST(Connection, ExecuteDirectRaisesWithSqlState) {
    TempFolder folder;
    const QString a = createDatabase(folder.path(QStringLiteral("a.fdb")),
                                     "create table T (N integer not null primary key);");
    Connection c(QStringLiteral("Con_Velho"));
    c.Params = Connection::editParams(kServerPrefix + a);
    EXPECT_EQ(c.ExecuteDirect(QStringLiteral("insert into T values (1)")), 1);
    try {
        c.ExecuteDirect(QStringLiteral("insert into T values (1)"));
        FAIL() << "a duplicate key was accepted";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("23000"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("PRIMARY or UNIQUE KEY"))) << e.what();
    }
    EXPECT_THROW(c.ExecuteDirect(QStringLiteral("selct nonsense")), DatabaseError);
    EXPECT_EQ(c.ExecuteDirect(QStringLiteral("update T set N = N + 10")), 1);
}

// A stop reaches a statement that waits for a row another program holds: cancelled from
// another thread it ends at once, undone, and the connection goes on as before; a cancel with
// no statement running reaches nothing and leaves nothing behind for the next one.
TEST(Connection, ACancelFromAnotherThreadEndsAWaitingStatementAndNothingElse) {
    TempFolder folder;
    const QString path = createDatabase(folder.path(QStringLiteral("a.fdb")),
                                        "create table T (N integer not null primary key);\n"
                                        "insert into T values (1);\ninsert into T values (2);");
    OtherClient other(path);
    other.hold("update T set N = N where N = 2");
    Connection c(QStringLiteral("Con_Velho"));
    c.Params = Connection::editParams(kServerPrefix + path);
    c.Open();

    // Who else is there: the other program, not this connection.
    const QList<OtherAttachment> others = otherAttachments(c);
    ASSERT_EQ(others.size(), 1);
    EXPECT_EQ(others[0].user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(others[0].program, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    EXPECT_TRUE(others[0].since.isValid());

    std::atomic<bool> reached{false};
    Worker stop(Worker::Priority::Normal);
    stop.start([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        reached = c.cancel();
    });
    QElapsedTimer waited;
    waited.start();
    try {
        c.ExecuteDirect(QStringLiteral("delete from T"));
        ADD_FAILURE() << "the delete went through a held row";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.cancelled()) << e.message().toStdString();
        EXPECT_FALSE(e.lockConflict());
        EXPECT_FALSE(e.connectionLost());
    }
    stop.wait();
    EXPECT_TRUE(reached);
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_EQ(queryRows(path, QStringLiteral("select count(*) from T")), QStringList{"2"});

    EXPECT_FALSE(c.cancel());  // nothing runs now
    c.forgetCancel();
    other.release();
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(c.ExecuteDirect(QStringLiteral("delete from T")), 2);
}

// A bare path is opened by this process through the embedded engine, which the server's
// lock on the file keeps out while a server client is attached.
TEST(Connection, BarePathOpensEmbeddedOnlyWhenTheServerDoesNotHoldTheFile) {
    TempFolder folder;
    const QString path = createDatabase(folder.path(QStringLiteral("photos.fdb")),
                                        "create table T (N integer);\ninsert into T values (5);");
    {
        Connection bare(QStringLiteral("Con_Novo"));
        bare.Params = Connection::editParams(path);
        ASSERT_NO_THROW(bare.Open());
        RecordSet rs(bare);
        rs.setCommandText(QStringLiteral("select N from T"));
        rs.Open();
        EXPECT_EQ(rs.Fields(0).AsString(), QStringLiteral("5"));
    }
    Connection server(QStringLiteral("Con_Velho"));
    server.Params = Connection::editParams(kServerPrefix + path);
    server.Open();
    Connection bare(QStringLiteral("Con_Novo"));
    bare.Params = Connection::editParams(path);
    try {
        bare.Open();
        FAIL() << "the bare path reached a file the server holds";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("lock"))) << e.what();
    }
    EXPECT_FALSE(bare.Connected());
}

TEST(Connection, AccentedPathAndTextRoundTrip) {
    TempFolder folder;
    folder.folder(QStringLiteral("dados"));
    const QString path = createDatabase(folder.path(QStringLiteral("dados/patrimônio.fdb")),
                                        "create table T (NOME varchar(40) character set WIN1252);");
    Connection c(QStringLiteral("Con_Velho"));
    c.Params = Connection::editParams(kServerPrefix + path);
    c.Open();
    c.ExecuteDirect(QStringLiteral("insert into T values ('RESERVA DE CONTIGÊNCIA')"));
    RecordSet rs(c);
    rs.setCommandText(QStringLiteral("select NOME from T"));
    rs.Open();
    EXPECT_EQ(rs.Fields(0).AsString(), QStringLiteral("RESERVA DE CONTIGÊNCIA"));
    EXPECT_EQ(rs.Fields(0).AsVariant().bytes(), QByteArray("RESERVA DE CONTIG\xCA"
                                                           "NCIA"));
    // Read and written back, the bytes arrive unchanged.
    rs.Append();
    rs.Fields(0).setAsVariant(Value::text("S\xE3o Jo\xE3o \x80"));
    EXPECT_EQ(rs.ApplyUpdates(0), 0);
    EXPECT_EQ(queryRows(path, QStringLiteral("select octet_length(NOME), NOME from T order by 2")),
              (QStringList{QString::fromLatin1("22|RESERVA DE CONTIG\xCA"
                                               "NCIA"),
                           QString::fromLatin1("10|S\xE3o Jo\xE3o \x80")}));
}

// One-row questions through the server and the engine in this process: every number read one
// way whatever its column's type, no row and NULL as zero, text as the database's bytes
// without the CHAR padding.
TEST(Connection, OneRowQuestionsReadEveryTypeOneWay) {
    TempFolder folder;
    const QString path = createDatabase(
        folder.path(QStringLiteral("a.fdb")),
        "create table T (S smallint, I integer, B bigint, N numeric(15,2), C char(8), "
        "V varchar(20));\n"
        "insert into T values (7, 70000, 5000000000, 12.00, 'ab', 'S\xE3o');\n"
        "insert into T values (null, null, null, null, null, null);\n");
    for (const QString& database : {kServerPrefix + path, path}) {
        SCOPED_TRACE(database.toStdString());
        Connection c(QStringLiteral("Con_Novo"));
        c.Params = Connection::editParams(database);
        EXPECT_EQ(c.numbers(QStringLiteral("select S, I, B, N from T where S = 7")),
                  (std::vector<std::int64_t>{7, 70000, 5000000000LL, 12}));
        EXPECT_TRUE(c.Connected());
        EXPECT_EQ(c.numbers(QStringLiteral("select S, I, B, N from T where S is null")),
                  (std::vector<std::int64_t>{0, 0, 0, 0}));
        EXPECT_TRUE(c.numbers(QStringLiteral("select S from T where 1 = 0")).empty());
        EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")), 2);
        EXPECT_EQ(c.scalar(QStringLiteral("select S from T where 1 = 0")), 0);
        EXPECT_EQ(c.column(QStringLiteral("select C from T order by S nulls last")),
                  (QByteArrayList{"ab", QByteArray()}));
        EXPECT_EQ(c.column(QStringLiteral("select V from T where S = 7")),
                  QByteArrayList{"S\xE3o"});
        EXPECT_EQ(c.column(QStringLiteral("select B from T where S = 7")),
                  QByteArrayList{"5000000000"});
        EXPECT_THROW(c.scalar(QStringLiteral("select X from T")), DatabaseError);
        const std::optional<std::int64_t> used = c.pagesInUse();
        ASSERT_TRUE(used.has_value());
        EXPECT_GT(*used, 0);
        c.Close();
    }
}

// A session with no LANG (su -, ssh without the locale, cron) gives the POSIX locale, whose
// character type knows no accents: the program's own connections still reach a file in a folder
// with accents, through the server and by its bare path (connect_attempt, in a process of its
// own started without any locale variable).
TEST(Connection, AccentedPathUnderThePosixLocale) {
    TempFolder folder;
    folder.folder(QStringLiteral("patrimônio"));
    const QString served = createDatabase(folder.path(QStringLiteral("patrimônio/ações.fdb")));
    // The bare path opens a file of the caller's own, made by this process's own engine: the
    // server's file may belong to the server's user.
    const QString bare = folder.path(QStringLiteral("patrimônio/fotos à mão.fdb"));
    runIsql("create database '" + bare.toUtf8() + "' page_size 8192;\ncommit;\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name == QStringLiteral("LANG") || name == QStringLiteral("LANGUAGE") ||
            name.startsWith(QStringLiteral("LC_")))
            env.remove(name);
    for (const QString& database : {kServerPrefix + served, bare}) {
        QProcess attempt;
        attempt.setProcessEnvironment(env);
        attempt.setProcessChannelMode(QProcess::MergedChannels);
        attempt.start(QStringLiteral(CONNECT_ATTEMPT), {database});
        ASSERT_TRUE(attempt.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(attempt.readAll()).trimmed(), QStringLiteral("connected"))
            << database.toStdString();
    }
}

}  // namespace
}  // namespace patrimonio::test
