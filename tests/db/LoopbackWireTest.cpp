// The wire to a server on this machine. Where the server allows it (the private server on
// 127.0.0.1:3052 is set up with WireCrypt = Enabled) the connection goes unencrypted; where the
// server requires encryption (Firebird's default, here a server of this test's own on a free
// port) the connection and the services manager still connect, encrypted, and any other
// refusal is the server's own, as before.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>

#include "QStringPrinter.h"
#include "TestDatabase.h"
#include "db/Connection.h"
#include "db/DatabaseBackup.h"
#include "db/LoopbackWire.h"
#include "db/RecordSet.h"
#include "db/ServiceManager.h"

namespace patrimonio::test {
namespace {

// What the attachment says of its own wire: "TRUE" (encrypted) or "FALSE".
QString wireEncrypted(Connection& con) {
    RecordSet rs(con);
    rs.setCommandText(
        QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') FROM RDB$DATABASE"));
    rs.Open();
    return rs.Fields(0).AsString();
}

// A port nothing listens on at the moment.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0;
    ::close(s);
    return ok ? ntohs(a.sin_port) : 0;
}

// A Firebird server of the test's own that requires encryption on the wire, set up and stopped
// by the private server's scripts with a root folder and a port of its own.
class RequiringServer {
public:
    RequiringServer() : port_(freePort()) {
        if (port_ == 0) throw std::runtime_error("no free port");
        const QString out = script(QStringLiteral("fb-server-start.sh"));
        if (!started_) throw std::runtime_error("the server did not start: " + out.toStdString());
    }
    ~RequiringServer() { script(QStringLiteral("fb-server-stop.sh")); }
    RequiringServer(const RequiringServer&) = delete;
    RequiringServer& operator=(const RequiringServer&) = delete;

    // "127.0.0.1/PORT:"
    QString prefix() const { return QStringLiteral("127.0.0.1/%1:").arg(port_); }
    // A new database file in the server's folder, made through the server.
    QString createDatabase(const QString& name) const {
        const QString path = folder_.path(name);
        runIsql("create database '" + (prefix() + path).toUtf8() +
                "' user 'SYSDBA' password 'quillfern';\ncommit;\n");
        return path;
    }

private:
    QString script(const QString& name) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FB_ROOT"), folder_.path(QStringLiteral("servidor")));
        env.insert(QStringLiteral("FB_PORT"), QString::number(port_));
        env.insert(QStringLiteral("FB_WIRE_CRYPT"), QStringLiteral("Required"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"),
                {QStringLiteral(IMPORTADOR_SOURCE_DIR "/scripts/") + name,
                 QStringLiteral("--owner-file"), folder_.path(QStringLiteral("owner"))});
        started_ = p.waitForFinished(120000) && p.exitCode() == 0;
        return QString::fromUtf8(p.readAll());
    }

    TempFolder folder_;
    int port_;
    bool started_ = false;
};

TEST(LoopbackWire, OnlyThisMachineGoesUnencrypted) {
    const struct {
        const char* server;
        bool loopback;
    } cases[] = {{"127.0.0.1/3052", true}, {"127.0.0.1", true},  {"localhost/3052", true},
                 {"LocalHost", true},      {"::1", true},        {"192.168.0.10/3052", false},
                 {"servidor/3052", false}, {"10.127.0.1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(loopbackWire::isLoopback(QString::fromLatin1(c.server)), c.loopback) << c.server;
}

TEST(LoopbackWire, UnencryptedWhereTheServerAllowsIt) {
    TempFolder folder;
    const QString path = test::createDatabase(folder.path(QStringLiteral("a.fdb")));
    Connection con(QStringLiteral("Con_Velho"));
    con.Params = Connection::editParams(kServerPrefix + path);
    con.Open();
    EXPECT_EQ(wireEncrypted(con), QStringLiteral("FALSE"));
}

class LoopbackWireRequired : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<RequiringServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    static std::unique_ptr<RequiringServer> server;
};
std::unique_ptr<RequiringServer> LoopbackWireRequired::server;

TEST_F(LoopbackWireRequired, ConnectsEncryptedWithoutAWord) {
    const QString path = server->createDatabase(QStringLiteral("b.fdb"));
    Connection con(QStringLiteral("Con_Velho"));
    con.Params = Connection::editParams(server->prefix() + path);
    ASSERT_NO_THROW(con.Open());
    EXPECT_EQ(wireEncrypted(con), QStringLiteral("TRUE"));
    con.Close();

    // The services manager too: a backup streamed through it arrives whole.
    TempFolder out;
    const BackupFile copy =
        backupDatabase(server->prefix() + path, QStringLiteral("SYSDBA"), kPassword,
                       out.path(QStringLiteral("b.fbk")), {}, BackupRoute::Streamed);
    EXPECT_GT(copy.bytes, 0);
    EXPECT_EQ(QFileInfo(copy.path).size(), copy.bytes);
}

// Any refusal but the wire's own is reported as the server gives it.
TEST_F(LoopbackWireRequired, OtherRefusalsAreTheServersOwn) {
    const QString path = server->createDatabase(QStringLiteral("c.fdb"));
    const struct {
        const char* name;
        QString database;
        QString password;
        const char* sqlState;
    } cases[] = {
        {"wrong password", server->prefix() + path, QStringLiteral("errada"), "28000"},
        {"no such file", server->prefix() + path + QStringLiteral(".nao"), kPassword, "08001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection con(QStringLiteral("Con_Velho"));
        con.Params = Connection::editParams(c.database);
        con.Params[3] = QStringLiteral("PASSWORD=") + c.password;
        try {
            con.Open();
            ADD_FAILURE() << "connected";
        } catch (const DatabaseError& e) {
            EXPECT_FALSE(loopbackWire::refusedUnencrypted(e)) << e.what();
            EXPECT_EQ(e.sqlState(), QString::fromLatin1(c.sqlState)) << e.what();
        }
    }
    try {
        ServiceManager(ServerDatabase::of(server->prefix() + path), QStringLiteral("SYSDBA"),
                       QStringLiteral("errada"));
        ADD_FAILURE() << "the services manager took a wrong password";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("28000")) << e.what();
    }
}

}  // namespace
}  // namespace patrimonio::test
