// Where the password of the program's own server comes from: the package's file, read as
// Debian's SYSDBA.password is (shell lines), the built-in password without it, and the plain
// reason when the file is there but gives nothing. Then the way back's hand command: the
// package's password never stands in it, the command works as printed, and it goes where
// there is room.

#include <firebird/Interface.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <optional>

#include "FullFolder.h"
#include "PackagePasswordFile.h"
#include "QStringPrinter.h"
#include "TestDatabase.h"
#include "core/Amounts.h"
#include "core/Errors.h"
#include "core/UserAccount.h"
#include "db/ConnectFailure.h"
#include "db/Connection.h"
#include "db/DatabaseBackup.h"
#include "db/ServerCredentials.h"

namespace patrimonio::test {
namespace {

using From = ServerCredentials::From;
using Problem = ServerCredentials::Problem;

void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Runs `read` as someone outside the file's owner and group: as "nobody" when the tests run as
// root (root reads every file), as the test's own user otherwise.
template <class Read>
auto asOutsider(Read&& read) {
    const bool root = ::geteuid() == 0;
    if (root) {
        EXPECT_EQ(::seteuid(65534), 0);
    }
    auto result = read();
    if (root) {
        EXPECT_EQ(::seteuid(0), 0);
    }
    return result;
}

TEST(ServerCredentials, TheFileAsAShellReadsIt) {
    TempFolder folder;
    // Every folder on the way open to the outsider, so that only the file's own mode counts.
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    const struct Case {
        const char* label;
        std::optional<QByteArray> contents;  // none: no file
        mode_t mode;
        From from;
        Problem problem;
        const char* user;
        const char* password;
    } cases[] = {
        {"no file: the built-in password", std::nullopt, 0, From::BuiltIn, Problem::None, "SYSDBA",
         "quillfern"},
        {"the package's file", "# comentário\n\nISC_USER=SYSDBA\nISC_PASSWORD=\"Ab3dE6gH9\"\n",
         0644, From::PackageFile, Problem::None, "SYSDBA", "Ab3dE6gH9"},
        {"Debian's form: lower-case user, no quotes", "ISC_USER=sysdba\nISC_PASSWORD=s3nh4\n", 0644,
         From::PackageFile, Problem::None, "sysdba", "s3nh4"},
        {"single quotes, spaces and a CR around", "  ISC_PASSWORD = 'x y'\r\n", 0644,
         From::PackageFile, Problem::None, "SYSDBA", "x y"},
        {"no ISC_USER: SYSDBA", "ISC_PASSWORD=\"abc\"\n", 0644, From::PackageFile, Problem::None,
         "SYSDBA", "abc"},
        {"unreadable: the built-in password, and why", "ISC_PASSWORD=\"abc\"\n", 0000,
         From::BuiltIn, Problem::Unreadable, "SYSDBA", "quillfern"},
        {"no password line", "ISC_USER=SYSDBA\n", 0644, From::BuiltIn, Problem::Malformed, "SYSDBA",
         "quillfern"},
        {"an empty password", "ISC_USER=SYSDBA\nISC_PASSWORD=\"\"\n", 0644, From::BuiltIn,
         Problem::Malformed, "SYSDBA", "quillfern"},
        {"a quote left open", "ISC_PASSWORD=\"abc\n", 0644, From::BuiltIn, Problem::Malformed,
         "SYSDBA", "quillfern"},
        {"a commented password only", "#ISC_PASSWORD=\"abc\"\n", 0644, From::BuiltIn,
         Problem::Malformed, "SYSDBA", "quillfern"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = folder.path(QStringLiteral("SYSDBA%1.password").arg(++n));
        if (c.contents) writeFile(file, *c.contents, c.mode);
        // Owned by root or the test's user, in no group the outsider has.
        const ServerCredentials got = asOutsider([&] { return credentialsFromFile(file); });
        EXPECT_EQ(got.from, c.from);
        EXPECT_EQ(got.problem, c.problem);
        EXPECT_EQ(got.user, QString::fromUtf8(c.user));
        EXPECT_EQ(got.password, QString::fromUtf8(c.password));
        EXPECT_EQ(got.file, c.contents ? file : QString());
        if (c.problem == Problem::Unreadable) {
            EXPECT_FALSE(got.detail.isEmpty());
        }
    }
}

TEST(ServerCredentials, OnlyThePackagesServerReadsTheFile) {
    TempFolder folder;
    const QString file = folder.path(QStringLiteral("SYSDBA.password"));
    writeFile(file, "ISC_USER=SYSDBA\nISC_PASSWORD=\"Pkg123\"\n");
    const PackagePasswordFile inUse(file);
    const struct Case {
        const char* database;
        bool package;
    } cases[] = {
        {"127.0.0.1/3052:/dados/destino.fdb", true},
        {"localhost/3052:/dados/destino.fdb", true},
        {"127.0.0.1/3052: /dados/destino.fdb", true},
        {"127.0.0.1/3050:/dados/destino.fdb", false},
        {"127.0.0.1:/dados/destino.fdb", false},
        {"10.0.0.7/3052:/dados/destino.fdb", false},
        {"/dados/destino.fdb", false},
        {"C:/dados/destino.fdb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        const QString database = QString::fromUtf8(c.database);
        EXPECT_EQ(isPackageServer(database), c.package);
        const QStringList params = Connection::editParams(database);
        EXPECT_TRUE(params.contains(c.package ? QStringLiteral("PASSWORD=Pkg123")
                                              : QStringLiteral("PASSWORD=quillfern")))
            << params.join(u' ').toStdString();
    }
}

// The package's server refuses the built-in password handed on when its file gave nothing: the
// red field (and the command line) then says why, with the fix.
TEST(ServerCredentials, ARefusedLoginSaysWhatTheFileLacks) {
    TempFolder folder;
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    const QString unreadable = folder.path(QStringLiteral("fechado.password"));
    writeFile(unreadable, "ISC_PASSWORD=\"abc\"\n", 0000);
    const QString malformed = folder.path(QStringLiteral("torto.password"));
    writeFile(malformed, "ISC_USER=SYSDBA\n");
    const DatabaseError refused(
        QStringLiteral("Your user name and password are not defined. Ask your database "
                       "administrator to set up a Firebird login."),
        QStringLiteral("28000"), isc_login);
    const QString database = kServerPrefix + QStringLiteral("/dados/destino.fdb");
    const struct Case {
        const char* label;
        QString file;
        QString database;
        QString says;
    } cases[] = {
        {"outside the group firebird", unreadable, database,
         QStringLiteral("Este usuário não pode ler a senha do servidor Firebird (%1): só o grupo "
                        "firebird a lê. Um administrador resolve com: sudo adduser %2 firebird "
                        "(vale a partir do próximo login).")
             .arg(unreadable, asOutsider([] { return currentUserName(); }))},
        {"a file without the password", malformed, database,
         QStringLiteral("O arquivo de senha do servidor Firebird (%1) não tem a linha "
                        "ISC_PASSWORD=.")
             .arg(malformed)},
        {"no file: the password refused", folder.path(QStringLiteral("nenhum")), database,
         QStringLiteral("Usuário ou senha recusados pelo servidor.")},
        {"another server: its own password refused", unreadable,
         QStringLiteral("127.0.0.1/3050:/dados/destino.fdb"),
         QStringLiteral("Usuário ou senha recusados pelo servidor.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PackagePasswordFile inUse(c.file);
        const ConnectFailure why =
            asOutsider([&] { return explainConnectFailure(refused, c.database); });
        EXPECT_EQ(why.kind, ConnectFailure::Kind::WrongLogin);
        EXPECT_TRUE(why.reason.startsWith(c.says)) << why.reason.toStdString();
        EXPECT_TRUE(why.serverMessage.contains(QStringLiteral("not defined")));
    }
}

// The package's password reaches gbak through the shell that runs the printed command, never
// through its text; the public one stays as it always was. The command restores for real.
TEST(HandRestoreCommand, ThePackagesPasswordStaysInItsFile) {
    TempFolder folder;
    const QString database = createDatabase(folder.path(QStringLiteral("destino.fdb")),
                                            "CREATE TABLE PAT_BEM (BEM_CODIGO INTEGER);\n"
                                            "INSERT INTO PAT_BEM VALUES (7);\ncommit;\n");
    const BackupFile copy = backupDatabase(kServerPrefix + database, QStringLiteral("SYSDBA"),
                                           kPassword, folder.path(QStringLiteral("destino.fbk")));

    // Without the package's file: the built-in password, in the text, as before.
    const PackagePasswordFile none(folder.path(QStringLiteral("nenhum")));
    EXPECT_EQ(
        restoreCommand(copy, kServerPrefix + database, QStringLiteral("SYSDBA"), kPassword),
        QStringLiteral("gbak -c -user SYSDBA -password quillfern \"%1\" \"%2%3\"")
            .arg(copy.path, kServerPrefix, folder.path(QStringLiteral("destino_restaurado.fdb"))));

    // The package's file (here naming the test server's password): read when the command runs.
    const QString file = folder.path(QStringLiteral("SYSDBA.password"));
    writeFile(file, "ISC_USER=SYSDBA\nISC_PASSWORD=\"quillfern\"\n");
    const PackagePasswordFile inUse(file);
    const QString command =
        restoreCommand(copy, kServerPrefix + database, QStringLiteral("SYSDBA"), kPassword);
    EXPECT_FALSE(command.contains(kPassword)) << command.toStdString();
    EXPECT_FALSE(command.contains(QStringLiteral("-password"))) << command.toStdString();
    EXPECT_TRUE(command.startsWith(
        QStringLiteral("( . \"%1\"; export ISC_USER ISC_PASSWORD; gbak -c ").arg(file)))
        << command.toStdString();

    // As printed, in a shell with nothing of the test's in its environment but PATH.
    QProcess shell;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    shell.setProcessEnvironment(env);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAll().toStdString();
    EXPECT_EQ(databaseContents(folder.path(QStringLiteral("destino_restaurado.fdb"))),
              databaseContents(database));
}

// The restored file is about the size of the database: the command goes where that fits, and
// says how much it needs.
TEST(HandRestoreCommand, GoesWhereThereIsRoom) {
    TempFolder folder;
    const QString targetFolder = folder.path(QStringLiteral("dados"));
    const FullFolder full(targetFolder);
    if (!full.mounted()) GTEST_SKIP() << full.whyNot().toStdString();
    QDir().mkpath(folder.path(QStringLiteral("Bancos_Antes")));
    const BackupFile copy{folder.path(QStringLiteral("Bancos_Antes/destino_2026.fbk")), 4096};
    const QString database = kServerPrefix + targetFolder + QStringLiteral("/destino.fdb");
    const QString user = QStringLiteral("SYSDBA");

    // The database's own disk is full: the copy's folder has room.
    HandRestore r = handRestore(copy, database, user, kPassword, 2 * 1024 * 1024);
    EXPECT_EQ(
        r.command,
        QStringLiteral("gbak -c \"%1\" \"%2\"")
            .arg(copy.path, folder.path(QStringLiteral("Bancos_Antes/destino_restaurado.fdb"))));
    EXPECT_TRUE(r.room.contains(
        QStringLiteral("precisa de cerca de %1 livres").arg(sizeText(2 * 1024 * 1024))))
        << r.room.toStdString();
    EXPECT_TRUE(r.room.contains(QStringLiteral("restaura na pasta da cópia (%1)")
                                    .arg(folder.path(QStringLiteral("Bancos_Antes")))))
        << r.room.toStdString();

    // Room nowhere: the database's folder, and what to free.
    r = handRestore(copy, database, user, kPassword, std::int64_t(1) << 60);
    EXPECT_TRUE(r.command.endsWith(QStringLiteral("%1/destino_restaurado.fdb\"").arg(targetFolder)))
        << r.command.toStdString();
    EXPECT_TRUE(r.room.contains(QStringLiteral("libere espaço numa delas")))
        << r.room.toStdString();

    // Room beside the database: there, through the server, as always.
    const QString roomy = kServerPrefix + folder.path(QStringLiteral("destino.fdb"));
    r = handRestore(copy, roomy, user, kPassword, 1024 * 1024);
    EXPECT_EQ(r.command, restoreCommand(copy, roomy, user, kPassword));
    EXPECT_TRUE(r.room.startsWith(QStringLiteral("o arquivo restaurado precisa de cerca de %1 "
                                                 "livres em %2, que tem ")
                                      .arg(sizeText(1024 * 1024), folder.path())))
        << r.room.toStdString();
}

}  // namespace
}  // namespace patrimonio::test
