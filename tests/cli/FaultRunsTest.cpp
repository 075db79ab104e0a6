// The program run without a window at the faults an operator meets in the night: a full disk
// where its files go, where the target lives, where the photos go in the middle of a pass; the
// server killed; the run itself killed. Each case gives the exit code the process ended with
// (and printed), the words it said, and that nothing was lost: the copy of the target restores
// it as it was, and no photo was replaced without its original kept whole.
//
// Stops and starts the shared test server: these run alone, and the server is running again
// when they end, on every path (here, and by a CTest clean-up after them).

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

#include "FullFolder.h"
#include "ProgramRun.h"
#include "QStringPrinter.h"

namespace patrimonio::test {
namespace {

const QString kScripts = QStringLiteral(IMPORTADOR_SOURCE_DIR "/scripts/");
const QString kOwnerFile = QStringLiteral(IMPORTADOR_BINARY_DIR "/fbserver.owner");

QString serverRoot() {
    const QString root = qEnvironmentVariable("FB_ROOT");
    return root.isEmpty() ? QStringLiteral("/tmp/importador-fb") : root;
}

bool runScript(const QString& name, const QStringList& args = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{kScripts + name} + args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

bool serverAnswers() {
    QProcess svc;
    startTool(svc, QStringLiteral("fbsvcmgr"),
              {QStringLiteral("127.0.0.1/3052:service_mgr"), QStringLiteral("-user"),
               QStringLiteral("SYSDBA"), QStringLiteral("-password"), kPassword,
               QStringLiteral("-info_server_version")});
    return svc.waitForFinished(30000) && svc.exitCode() == 0;
}

// The server killed as a crash kills it, without a chance to close anything.
bool killServer() {
    QFile pidFile(serverRoot() + QStringLiteral("/server.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) return false;
    const pid_t pid = static_cast<pid_t>(pidFile.readAll().trimmed().toLongLong());
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0) return false;
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) ::usleep(100000);
    return true;
}

// Starts the server again unless it answers, handing it to whoever owned the killed one.
bool serverBack() {
    if (serverAnswers()) return true;
    const bool ownedBySuite = QFile::exists(kOwnerFile);
    runScript(QStringLiteral("fb-server-stop.sh"));  // clears what the killed one left
    return ownedBySuite ? runScript(QStringLiteral("fb-server-start.sh"),
                                    {QStringLiteral("--owner-file"), kOwnerFile})
                        : runScript(QStringLiteral("fb-server-start.sh"));
}

// The photos of a register: code, name and size of each.
QStringList photoRows(const QString& database) {
    return queryRows(database,
                     QStringLiteral("SELECT BEM_CODIGO, BEM_IMAGEM_NOME, OCTET_LENGTH(BEM_IMAGEM) "
                                    "FROM PAT_BEM ORDER BY BEM_CODIGO"));
}

// Reads what a running program prints until `text` shows, or it ends.
QByteArray readUntil(QProcess& run, const QByteArray& text) {
    QByteArray seen;
    while (!seen.contains(text) && run.state() == QProcess::Running) {
        run.waitForReadyRead(100);
        seen += run.readAllStandardOutput();
    }
    return seen;
}

// The first error the run printed.
QString errorLine(const QString& err) {
    return err.section(QStringLiteral("Erro: "), 1).section(u'\n', 0, 0);
}

struct Outcome {
    ProgramEnd end;
    QString log;      // Log_Execucao_*.txt, as the run left it
    QString lost;     // what was lost, empty when nothing
    QString words;    // the words that matter, for the table
    QString skipped;  // why the case could not be made here
};

class FaultRuns : public ::testing::Test {
protected:
    QString registerPath(const QString& name) const {
        return folder.folder(QStringLiteral("Prefeitura São João")) + u'/' + name;
    }
    QString executionLog() const {
        const QStringList logs =
            QDir(program.filesFolder())
                .entryList({QStringLiteral("Log_Execucao_*.txt")}, QDir::Files);
        QFile file(program.filesFolder() + logs.value(0));
        if (logs.size() != 1 || !file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }
    // The copy of the target the run named, restored into a new file: what it holds.
    QStringList restoredCopy(const QString& said, const QString& name) const {
        const QRegularExpressionMatch copy =
            QRegularExpression(QStringLiteral("salva antes da exclusão: (.*\\.fbk) \\("))
                .match(said);
        if (!copy.hasMatch()) return {QStringLiteral("no copy named")};
        const QString restored = folder.path(name);
        restoreBackup(copy.captured(1), restored);
        return databaseContents(restored);
    }

    TempFolder folder;
    InstalledProgram program{folder};
};

}  // namespace

TEST_F(FaultRuns, EachFaultEndsWithItsCodeItsWordsAndNothingLost) {
    if (!QFile::exists(serverRoot() + QStringLiteral("/server.pid")))
        GTEST_SKIP() << "the server on 127.0.0.1:3052 was not started by fb-server-start.sh";
    if (::geteuid() != 0) GTEST_SKIP() << "full disks are small tmpfs mounts, which need root";
    const QString source = makeRegister(registerPath(QStringLiteral("origem.fdb")));
    const QString files = program.filesFolder();
    const QStringList sourceBefore = databaseContents(source);

    const struct Case {
        const char* label;
        int code;
        const char* words;  // said on standard output or error
        std::function<Outcome(const Case&)> run;
    } cases[] = {
        {"pasta dos arquivos cheia", 3, "o disco está cheio (No space left on device)",
         [&](const Case&) {
             const QString target = makeTarget(registerPath(QStringLiteral("destino 1.fdb")));
             const QStringList before = databaseContents(target);
             FullFolder disk(files);
             if (!disk.mounted()) return Outcome{{}, {}, {}, {}, disk.whyNot()};
             Outcome o;
             o.end = program.run({QStringLiteral("importar"), source, target});
             // Said at the start, before the copy was tried, with its file and cause.
             const QString firstError = o.end.err.section(u'\n', 0, 0);
             EXPECT_TRUE(firstError.startsWith(
                 QStringLiteral("Erro: o log desta execução não pode ser gravado (") + files +
                 QStringLiteral("Log_Execucao_")))
                 << o.end;
             EXPECT_TRUE(firstError.contains(QStringLiteral("o disco está cheio"))) << o.end;
             EXPECT_TRUE(o.end.err.contains(
                 QStringLiteral("não foi possível salvar uma cópia dele antes da exclusão (")))
                 << o.end;
             if (databaseContents(target) != before) o.lost = QStringLiteral("the target changed");
             // Neither a log of nothing nor an empty folder of copies.
             if (!disk.entries().isEmpty())
                 o.lost = QStringLiteral("left: ") + disk.entries().join(u',');
             o.words = firstError;
             return o;
         }},
        {"disco do banco a ser atualizado cheio", 4, "o disco está cheio (",
         [&](const Case&) {
             const QString made = makeTarget(folder.path(QStringLiteral("destino 2.fdb")));
             QFile file(made);
             file.open(QIODevice::ReadOnly);
             const QByteArray bytes = file.readAll();
             file.close();
             const QString data = folder.path(QStringLiteral("disco do destino"));
             // Room for the purge and the first tables, not for the photos.
             const int megabytes = static_cast<int>(bytes.size() >> 20) + 2;
             FullFolder disk(data, {{QStringLiteral("destino.fdb"), bytes}}, megabytes, 96);
             if (!disk.mounted()) return Outcome{{}, {}, {}, {}, disk.whyNot()};
             const QString target = data + QStringLiteral("/destino.fdb");
             const QStringList before = databaseContents(target);
             Outcome o;
             o.end = program.run({QStringLiteral("importar"), source, target});
             o.words = errorLine(o.end.err);
             if (restoredCopy(o.end.out, QStringLiteral("restaurado 2.fdb")) != before)
                 o.lost = QStringLiteral("the copy does not restore the target");
             return o;
         }},
        {"pasta das fotos cheia no meio da passada", 4,
         "O tratamento das imagens parou depois do lote 1",
         [&](const Case&) {
             const QString db = registerPath(QStringLiteral("fotos.fdb"));
             createDatabase(db, fixtureFile("schema.sql") + fixtureFile("source-view.sql"));
             QProcess gen;
             gen.start(QStringLiteral(GENERATE_REGISTER),
                       {QStringLiteral("--source"), db, QStringLiteral("--rows"),
                        QStringLiteral("PAT_BEM=120")});
             gen.waitForFinished(600000);
             const QStringList before = photoRows(db);
             // The recompressed photos' folder has room for a few of them.
             FullFolder disk(files + QStringLiteral("Imagens_Depois"), {}, 1, 160);
             if (!disk.mounted()) return Outcome{{}, {}, {}, {}, disk.whyNot()};
             Outcome o;
             o.end = program.run({QStringLiteral("fotos"), db});
             const QString all = o.end.out + o.end.err;
             EXPECT_FALSE(all.contains(QStringLiteral("Imagens tratadas com sucesso."))) << o.end;
             EXPECT_TRUE(all.contains(QStringLiteral("Imagens_Depois/"))) << o.end;
             const QRegularExpressionMatch left =
                 QRegularExpression(QStringLiteral("(\\d+) fotos? fica(?:ram|u) como estavam? no "
                                                   "banco, sem recompactar: ([0-9, ]+)\\."))
                     .match(all);
             EXPECT_TRUE(left.hasMatch()) << o.end;
             // Each photo is either as stored or replaced with its original kept whole; the
             // batches after the first are untouched.
             const QStringList after = photoRows(db);
             for (int i = 0; i < before.size() && i < after.size(); ++i) {
                 if (before[i] == after[i]) continue;
                 const QStringList row = before[i].split(u'|');
                 if (row[0].toInt() > 50) o.lost += QStringLiteral(" a later batch changed");
                 // Under the name as stored, or the one made for a name without an extension.
                 const QString antes =
                     files + QStringLiteral("Imagens_Antes/") + row[0] + QStringLiteral("__");
                 const QString madeName = after[i].split(u'|').value(1);
                 if (QFileInfo(antes + row[1]).size() != row[2].toLongLong() &&
                     QFileInfo(antes + madeName).size() != row[2].toLongLong())
                     o.lost += QStringLiteral(" %1 replaced without its original").arg(row[0]);
             }
             for (const QString& code : left.captured(2).split(QStringLiteral(", "))) {
                 const int i = static_cast<int>(
                     before.indexOf(QRegularExpression(QStringLiteral("%1\\|.*").arg(code))));
                 if (i < 0 || after.value(i) != before[i])
                     o.lost += QStringLiteral(" %1 said left as stored, but changed").arg(code);
             }
             o.words = errorLine(o.end.err);
             return o;
         }},
        {"execução morta (SIGKILL) no meio da exclusão", -1, "Excluindo BEM.",
         [&](const Case&) {
             const QString target = makeRegister(registerPath(QStringLiteral("destino 4.fdb")));
             const QStringList before = databaseContents(target);
             const std::unique_ptr<QProcess> run =
                 program.start({QStringLiteral("importar"), source, target});
             QByteArray seen = readUntil(*run, "Excluindo BEM.");
             ::kill(static_cast<pid_t>(run->processId()), SIGKILL);
             Outcome o;
             o.end = InstalledProgram::finish(*run);
             o.end.out.prepend(QString::fromUtf8(seen));
             o.log = executionLog();
             // The log as written until the kill: every line printed (but the one the kill may
             // have cut between the terminal and the file), the copy, the tables emptied, the
             // last step reached.
             EXPECT_TRUE(o.end.out.startsWith(o.log)) << o.log.toStdString() << o.end;
             EXPECT_LE(o.end.out.mid(o.log.size()).count(u'\n'), 1) << o.end;
             EXPECT_TRUE(o.log.contains(QStringLiteral("Excluindo BEM.\n"))) << o.log.toStdString();
             EXPECT_TRUE(
                 o.log.contains(QStringLiteral("Cópia do banco a ser atualizado, salva "
                                               "antes da exclusão: ")))
                 << o.log.toStdString();
             EXPECT_TRUE(
                 o.log.contains(QStringLiteral("Excluindo baixas.\nPAT_BAIXA esvaziada (1 "
                                               "de 12).\n")))
                 << o.log.toStdString();
             if (restoredCopy(o.log, QStringLiteral("restaurado 4.fdb")) != before)
                 o.lost = QStringLiteral("the copy does not restore the target");
             o.words = o.log.trimmed().section(u'\n', -1);
             return o;
         }},
        {"servidor morto no meio da importação", 4, "não responde mais",
         [&](const Case&) {
             const QString target = makeRegister(registerPath(QStringLiteral("destino 5.fdb")));
             const QStringList before = databaseContents(target);
             const std::unique_ptr<QProcess> run =
                 program.start({QStringLiteral("importar"), source, target});
             QByteArray seen = readUntil(*run, "Importando os bens.");
             const bool killed = killServer();
             Outcome o;
             o.end = InstalledProgram::finish(*run);
             o.end.out.prepend(QString::fromUtf8(seen));
             EXPECT_TRUE(killed);
             EXPECT_TRUE(serverBack()) << "the server did not start again";
             // Which databases, and the server's own words.
             EXPECT_TRUE(o.end.err.contains(
                 QStringLiteral("A conexão com o banco com as informações (%1) e com o banco a "
                                "ser atualizado (%2) caiu no meio da execução. O servidor "
                                "Firebird em 127.0.0.1/3052 não responde mais")
                     .arg(source, target)))
                 << o.end;
             if (restoredCopy(o.end.out, QStringLiteral("restaurado 5.fdb")) != before)
                 o.lost = QStringLiteral("the copy does not restore the target");
             o.words = errorLine(o.end.err);
             return o;
         }},
    };

    std::cout << "caso | código de saída (impresso) | palavras | nada perdido\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome o = c.run(c);
        if (!o.skipped.isEmpty()) {
            std::cout << c.label << " | skipped: " << o.skipped.toStdString() << '\n';
            continue;
        }
        EXPECT_EQ(o.end.code, c.code) << o.end;
        const QRegularExpressionMatch printed =
            QRegularExpression(QStringLiteral("Código de saída (\\d+) \\(")).match(o.end.out);
        if (c.code >= 0) {
            // The code printed is the code the process ended with.
            ASSERT_TRUE(printed.hasMatch()) << o.end;
            EXPECT_EQ(printed.captured(1).toInt(), o.end.code) << o.end;
        }
        EXPECT_TRUE(o.end.out.contains(QString::fromUtf8(c.words)) ||
                    o.end.err.contains(QString::fromUtf8(c.words)))
            << o.end;
        EXPECT_EQ(o.lost, QString());
        EXPECT_EQ(databaseContents(source), sourceBefore);
        std::cout << c.label << " | " << o.end.code << " ("
                  << (printed.hasMatch() ? printed.captured(1).toStdString() : "nenhum") << ") | "
                  << o.words.toStdString() << " | "
                  << (o.lost.isEmpty() ? "sim" : o.lost.toStdString()) << '\n';
        // Each case starts with the files folder empty.
        QDir(files).removeRecursively();
    }
}

}  // namespace patrimonio::test
