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

#include "ProgramRun.h"
#include "QStringPrinter.h"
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

}  // namespace patrimonio::test
