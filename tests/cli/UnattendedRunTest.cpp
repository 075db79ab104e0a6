// The program run without a window, as cron runs it at night: many databases one after
// another, a database the server holds, the exit codes, a stop by SIGINT in the middle of the
// purge, and the way back after a failed import. Everything against the real server and real
// register files, in folders whose names carry accents.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <functional>

#include "PackagePasswordFile.h"
#include "ProgramRun.h"
#include "QStringPrinter.h"
#include "db/ConnectFailure.h"
#include "db/Connection.h"

namespace patrimonio::test {
namespace {

// A purge DELETE the target refuses: the import fails once the purge has begun.
const QByteArray kRefusedPurge =
    "CREATE EXCEPTION E_NAO_EXCLUI 'Exclusao recusada pelo gatilho';\n"
    "SET TERM ^;\n"
    "CREATE TRIGGER T_NAO_EXCLUI FOR PAT_RESPONSAVEL BEFORE DELETE AS\n"
    "BEGIN EXCEPTION E_NAO_EXCLUI; END^\n"
    "SET TERM ;^\n"
    "commit;\n";

int count(const QString& database, const char* table) {
    return queryRows(database, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))
        .value(0)
        .toInt();
}

class CommandLineRuns : public ::testing::Test {
protected:
    // Registers live under a folder whose name, like theirs, carries accents.
    QString registerPath(const QString& name) const {
        return folder.folder(QStringLiteral("Prefeitura São João")) + u'/' + name;
    }
    QStringList executionLogs() const {
        return QDir(program.filesFolder())
            .entryList({QStringLiteral("Log_Execucao_*.txt")}, QDir::Files);
    }
    QString executionLog() const {
        const QStringList logs = executionLogs();
        QFile file(program.filesFolder() + logs.value(0));
        if (logs.size() != 1 || !file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }

    TempFolder folder;
    InstalledProgram program{folder};
};

}  // namespace

TEST_F(CommandLineRuns, PhotoPassesGoOnPastADatabaseTheServerHolds) {
    const QString held = makeRegister(registerPath(QStringLiteral("patrimônio câmara.fdb")));
    const QString free = makeRegister(registerPath(QStringLiteral("patrimônio saúde.fdb")));
    const QStringList heldBefore = databaseContents(held);
    const QStringList freeBefore = databaseContents(free);

    // Another program's attachment through the server: a pass opens the file itself.
    Connection other(QStringLiteral("outro"));
    other.Params = Connection::editParams(kServerPrefix + held);
    other.Open();
    const ProgramEnd end = program.run({QStringLiteral("fotos"), held, free});
    other.Close();

    EXPECT_EQ(end.code, 3) << end;
    EXPECT_EQ(databaseContents(held), heldBefore);
    EXPECT_NE(databaseContents(free), freeBefore);
    // The red field's words, and one line per database at the end.
    EXPECT_TRUE(end.err.contains(
        QStringLiteral("O banco está em uso por outro programa, conectado pelo servidor")))
        << end;
    const QString summary = end.out.section(QStringLiteral("Resumo:\n"), 1);
    const QStringList lines = summary.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << end;
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("  ") + held +
                                    QStringLiteral(": não começou: O "
                                                   "banco está em uso")))
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^  .*saúde.fdb: feito: [1-9][0-9]* fotos "
                                                  "gravadas, 0 não tratadas\\.$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Fim em "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("Código de saída 3 (não pôde começar).")));

    // Cron's files: the operator's own folder, with the run's whole text in its log.
    EXPECT_TRUE(
        end.out.contains(QStringLiteral("Arquivos desta execução em ") + program.filesFolder()))
        << end;
    EXPECT_FALSE(QDir(program.filesFolder() + QStringLiteral("Imagens_Depois")).isEmpty());
    const QString log = executionLog();
    EXPECT_TRUE(log.contains(summary)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("O banco está em uso por outro programa")));
}

TEST_F(CommandLineRuns, ExitCodesOneCaseEach) {
    const struct Case {
        const char* label;
        int code;
        // Makes the databases and gives the arguments.
        std::function<QStringList()> arguments;
        // What the run must have said (standard output or error), and left.
        const char* said;
        std::function<void()> check;
    } cases[] = {
        {"everything done: a register without assets", 0,
         [&] {
             return QStringList{QStringLiteral("fotos"),
                                createDatabase(registerPath(QStringLiteral("vazio.fdb")),
                                               fixtureFile("schema.sql"))};
         },
         "feito: 0 fotos gravadas, 0 não tratadas.", nullptr},
        {"done, but a photo failed: its code listed, the log of failed photos saved", 1,
         [&] {
             const QString db = makeRegister(registerPath(QStringLiteral("foto ruim.fdb")));
             runIsql(
                 "UPDATE PAT_BEM SET BEM_IMAGEM = 'isto nao e um JPEG', BEM_IMAGEM_NOME = "
                 "'ruim.jpg' WHERE BEM_CODIGO = 2;\ncommit;\n",
                 db);
             return QStringList{QStringLiteral("fotos"), QStringLiteral("--qualidade"),
                                QStringLiteral("40"), db};
         },
         "feito, com fotos não tratadas",
         [&] {
             // Saved again at the pass's end with its reason, which the output printed too.
             QFile log(program.filesFolder() + QStringLiteral("Log_Imagens_Com_Erro.txt"));
             ASSERT_TRUE(log.open(QIODevice::ReadOnly));
             EXPECT_TRUE(log.readAll().contains("tratadas: 1 em formato desconhecido (2)."));
         }},
        {"bad arguments", 2,
         [] {
             return QStringList{QStringLiteral("fotos"), QStringLiteral("--ignorar"),
                                QStringLiteral("9,trinta"), QStringLiteral("a.fdb")};
         },
         "--ignorar espera os códigos dos bens", nullptr},
        {"could not start: the checks before the purge refuse one database twice", 3,
         [&] {
             const QString db = makeRegister(registerPath(QStringLiteral("único.fdb")));
             return QStringList{QStringLiteral("importar"), db, db};
         },
         "Erro: ", nullptr},
        {"failed mid-run: a purge DELETE refused; the copy's path is said", 4,
         [&] {
             const QString source = makeRegister(registerPath(QStringLiteral("origem.fdb")));
             const QString target = makeRegister(registerPath(QStringLiteral("destino.fdb")));
             runIsql(kRefusedPurge, target);
             return QStringList{QStringLiteral("importar"), source, target};
         },
         "Resposta: Não (a resposta padrão; --voltar-se-falhar responde Sim).",
         [&] {
             const QString target = registerPath(QStringLiteral("destino.fdb"));
             // Left as the failure left it: emptied up to the refused table.
             EXPECT_EQ(count(target, "PAT_BAIXA"), 0);
             EXPECT_GT(count(target, "PAT_RESPONSAVEL"), 0);
             EXPECT_EQ(QDir(program.filesFolder() + QStringLiteral("Bancos_Antes"))
                           .entryList({QStringLiteral("*.fbk")}, QDir::Files)
                           .size(),
                       1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProgramEnd end = program.run(c.arguments());
        EXPECT_EQ(end.code, c.code) << end;
        EXPECT_TRUE(end.out.contains(QString::fromUtf8(c.said)) ||
                    end.err.contains(QString::fromUtf8(c.said)))
            << end;
        if (c.code != 2) {
            EXPECT_TRUE(end.out.contains(QStringLiteral("Código de saída %1 (").arg(c.code)))
                << end;
        }
        if (c.check) c.check();
    }
    // The failed photo's reason, after the pass's totals.
    const ProgramEnd again =
        program.run({QStringLiteral("fotos"), registerPath(QStringLiteral("foto ruim.fdb"))});
    EXPECT_TRUE(again.out.contains(QStringLiteral("Não tratadas: 1 em formato desconhecido (2).")))
        << again;
}

// A register another Firebird made cannot start: exit 3, with the words its red field shows
// (which engine made it and the way to bring it here), and nothing changed.
TEST_F(CommandLineRuns, DatabaseOfAnotherFirebirdRefusedWithItsWay) {
    const struct Case {
        quint16 ods;  // the header's field: Firebird's mark and the structure's major number
        bool import;  // the register as the import's target, through the server; else a pass
        const char* madeBy;
    } cases[] = {
        {0x800a, false, "Firebird 1.x"},
        {0x800b, true, "Firebird 2.x"},
        {0x800b, false, "Firebird 2.x"},
        {0x800d, true, "Firebird 4 ou 5"},
    };
    const QString source = makeRegister(registerPath(QStringLiteral("origem.fdb")));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.madeBy);
        const QString path = createDatabase(registerPath(QStringLiteral("câmara %1.fdb").arg(++n)),
                                            fixtureFile("schema.sql"));
        {
            QFile file(path);
            const char bytes[2] = {static_cast<char>(c.ods & 0xff), static_cast<char>(c.ods >> 8)};
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(0x12) &&
                        file.write(bytes, 2) == 2);
        }
        const QByteArray before = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // What the window's field says of it, opened the same way.
        const QString database = c.import ? kServerPrefix + path : path;
        QString reason;
        try {
            Connection field(QStringLiteral("Con_Velho"));
            field.Params = Connection::editParams(database);
            field.Open();
        } catch (const DatabaseError& e) {
            reason = explainConnectFailure(e, database).reason;
        }
        ASSERT_TRUE(reason.contains(QString::fromUtf8(c.madeBy))) << reason.toStdString();

        const ProgramEnd end =
            program.run(c.import ? QStringList{QStringLiteral("importar"), source, path}
                                 : QStringList{QStringLiteral("fotos"), path});
        EXPECT_EQ(end.code, 3) << end;
        EXPECT_TRUE(end.err.contains(reason)) << end;
        EXPECT_TRUE(end.out.contains(QStringLiteral("Código de saída 3 (não pôde começar).")))
            << end;
        if (!c.import) {
            // The summary keeps one line per database: the reason's first, the way above it.
            const QStringList summary =
                end.out.section(QStringLiteral("Resumo:\n"), 1).split(u'\n', Qt::SkipEmptyParts);
            ASSERT_GE(summary.size(), 2) << end;
            EXPECT_TRUE(summary[0].startsWith(
                QStringLiteral("  %1: não começou: O banco foi criado pelo %2")
                    .arg(path, QString::fromUtf8(c.madeBy))))
                << summary[0].toStdString();
            EXPECT_TRUE(summary[1].startsWith(QStringLiteral("Fim em "))) << end;
        }
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before);
    }
}

TEST_F(CommandLineRuns, SigintMidPurgeStopsThereAndTheWayBackUndoesAFailedImport) {
    const QString source = makeRegister(registerPath(QStringLiteral("origem.fdb")));
    const QString target = makeRegister(registerPath(QStringLiteral("destino.fdb")));

    const std::unique_ptr<QProcess> run =
        program.start({QStringLiteral("importar"), source, target});
    QByteArray seen;
    while (!seen.contains("Excluindo BEM.") && run->state() == QProcess::Running) {
        run->waitForReadyRead(100);
        seen += run->readAllStandardOutput();
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(run->processId()), SIGINT), 0);
    ProgramEnd end = InstalledProgram::finish(*run);
    end.out.prepend(QString::fromUtf8(seen));

    EXPECT_EQ(end.code, 130) << end;
    EXPECT_TRUE(end.out.contains(QStringLiteral("Parada pedida (SIGINT)"))) << end;
    EXPECT_TRUE(
        end.out.contains(QStringLiteral("Execução interrompida pelo operador durante a exclusão")))
        << end;
    // The copy's path, and the default answer to the way back.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Bancos_Antes/destino_[0-9_-]+\\.fbk"))
                    .match(end.out)
                    .hasMatch())
        << end;
    EXPECT_TRUE(end.out.contains(QStringLiteral("Resposta: Não"))) << end;
    // As the stop left it: the first tables of the purge empty, the last ones whole.
    EXPECT_EQ(count(target, "PAT_BAIXA"), 0);
    EXPECT_EQ(count(target, "PAT_BEM"), 0);
    EXPECT_GT(count(target, "PAT_RESPONSAVEL"), 0);
    EXPECT_GT(count(target, "PAT_TIPOBEM"), 0);

    // A failing import with --voltar-se-falhar: the target back as it was.
    const QString failing = makeRegister(registerPath(QStringLiteral("destino 2.fdb")));
    runIsql(kRefusedPurge, failing);
    const QStringList before = databaseContents(failing);
    end = program.run(
        {QStringLiteral("importar"), QStringLiteral("--voltar-se-falhar"), source, failing});
    EXPECT_EQ(end.code, 4) << end;
    EXPECT_TRUE(end.out.contains(QStringLiteral("Resposta: Sim (--voltar-se-falhar)."))) << end;
    EXPECT_TRUE(end.out.contains(QStringLiteral("restaurado como estava antes da importação")))
        << end;
    EXPECT_TRUE(end.err.contains(QStringLiteral("Exclusao recusada pelo gatilho"))) << end;
    EXPECT_EQ(databaseContents(failing), before);
}

// With the package's server the password comes from its file, and no run writes it anywhere:
// not in what it prints, not in its log, not in the way back's command. The file here names the
// test server's password, so that any place that writes it shows.
TEST_F(CommandLineRuns, NoRunWritesThePackagesPassword) {
    const QString passwordFile = folder.path(QStringLiteral("SYSDBA.password"));
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ISC_USER=SYSDBA\nISC_PASSWORD=\"" + kPassword.toUtf8() + "\"\n");
    file.close();
    const PackagePasswordFile inUse(passwordFile);

    // Everything a run leaves in the files folder, and what it printed.
    const auto written = [&](const ProgramEnd& end) {
        QString all = end.out + end.err;
        const QStringList files = QDir(program.filesFolder())
                                      .entryList({QStringLiteral("*.txt"), QStringLiteral("*.rtf"),
                                                  QStringLiteral("*.log")},
                                                 QDir::Files);
        for (const QString& name : files) {
            QFile f(program.filesFolder() + name);
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    };
    const QString source = makeRegister(registerPath(QStringLiteral("origem.fdb")));
    const struct Case {
        const char* label;
        std::function<ProgramEnd()> run;
        int code;
    } cases[] = {
        {"an import to its end",
         [&] {
             return program.run({QStringLiteral("importar"), source,
                                 makeRegister(registerPath(QStringLiteral("destino.fdb")))});
         },
         0},
        {"an import stopped in its purge",
         [&] {
             const std::unique_ptr<QProcess> run =
                 program.start({QStringLiteral("importar"), source,
                                makeRegister(registerPath(QStringLiteral("destino parado.fdb")))});
             QByteArray seen;
             while (!seen.contains("Excluindo BEM.") && run->state() == QProcess::Running) {
                 run->waitForReadyRead(100);
                 seen += run->readAllStandardOutput();
             }
             ::kill(static_cast<pid_t>(run->processId()), SIGINT);
             ProgramEnd end = InstalledProgram::finish(*run);
             end.out.prepend(QString::fromUtf8(seen));
             return end;
         },
         130},
        {"a photo pass and its compaction",
         [&] {
             return program.run({QStringLiteral("fotos"), QStringLiteral("--compactar"),
                                 makeRegister(registerPath(QStringLiteral("fotos.fdb")))});
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProgramEnd end = c.run();
        EXPECT_EQ(end.code, c.code) << end;
        const QString all = written(end);
        EXPECT_FALSE(all.contains(kPassword)) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("-password"))) << all.toStdString();
    }
    // The way back's command is there, reading the password from the file.
    EXPECT_TRUE(written({}).contains(
        QStringLiteral("( . \"%1\"; export ISC_USER ISC_PASSWORD; gbak -c ").arg(passwordFile)));
}

}  // namespace patrimonio::test
