// The simulated runs from the command line, against the real server and real register files:
// an import simulated on a scratch copy foretells the import that follows it and leaves the
// target and the folders as they were; a simulation stopped or killed leaves no scratch copy
// for long; a target without room for the copy is refused before anything starts; a simulated
// photo pass foretells the real pass and writes nothing, while another program reads the
// database.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <csignal>

#include "FullFolder.h"
#include "ProgramRun.h"
#include "QStringPrinter.h"
#include "db/Connection.h"

namespace patrimonio::test {
namespace {

const QString kMark = QStringLiteral("[Simulação] ");

// The target refuses some write-offs and every responsible person named "Recusado"; the source
// holds one photo that is no JPEG, kept as stored.
const QByteArray kTargetRefuses =
    "CREATE EXCEPTION E_RECUSA 'Recusado pelo gatilho do destino';\n"
    "SET TERM ^;\n"
    "CREATE TRIGGER T_RECUSA_BAIXA FOR PAT_BAIXA BEFORE INSERT AS\n"
    "BEGIN IF (MOD(NEW.BAI_CODIGO, 3) = 0) THEN EXCEPTION E_RECUSA; END^\n"
    "SET TERM ;^\n"
    "commit;\n";
const QByteArray kPhotoNotJpeg =
    "UPDATE PAT_BEM SET BEM_IMAGEM = 'isto nao e um JPEG', BEM_IMAGEM_NOME = 'ruim.jpg' "
    "WHERE BEM_CODIGO = 2;\ncommit;\n";

// Lines of `out` matching `pattern`, the simulation's mark taken off, in their order.
QStringList linesMatching(const QString& out, const QString& pattern) {
    const QRegularExpression re(pattern);
    QStringList found;
    for (QString line : out.split(u'\n')) {
        if (line.startsWith(kMark)) line.remove(0, kMark.size());
        if (const QRegularExpressionMatch m = re.match(line); m.hasMatch())
            found << (m.lastCapturedIndex() >= 1 ? m.captured(1) : line);
    }
    return found;
}

// The names in the folders a run writes its files to (none, for a simulation).
QStringList runFiles(const QString& filesFolder) {
    QStringList names;
    for (const char* sub : {"Imagens_Antes", "Imagens_Depois", "Bancos_Antes"}) {
        for (const QString& name :
             QDir(filesFolder + QString::fromUtf8(sub)).entryList(QDir::Files | QDir::Hidden))
            names << QString::fromUtf8(sub) + u'/' + name;
    }
    return names;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class SimulationRuns : public ::testing::Test {
protected:
    QString registers() const { return folder.folder(QStringLiteral("Prefeitura São João")); }

    // Starts the simulation of an import and returns once its purge is under way.
    std::unique_ptr<QProcess> startMidPurge(const QString& source, const QString& target,
                                            QByteArray& seen) const {
        std::unique_ptr<QProcess> run = program.start(
            {QStringLiteral("importar"), QStringLiteral("--simular"), source, target});
        while (!seen.contains("Excluindo BEM.") && run->state() == QProcess::Running) {
            run->waitForReadyRead(100);
            seen += run->readAllStandardOutput();
        }
        return run;
    }

    TempFolder folder;
    InstalledProgram program{folder};
};

}  // namespace

TEST_F(SimulationRuns, ImportSimulationForetellsTheImportAndChangesNothing) {
    const QString source = makeRegister(registers() + QStringLiteral("/origem.fdb"));
    const QString target = makeTarget(registers() + QStringLiteral("/destino.fdb"));
    runIsql(kTargetRefuses, target);
    runIsql(kPhotoNotJpeg, source);
    const QStringList before = databaseContents(target);
    const QStringList beside = filesIn(registers());

    const ProgramEnd simulated =
        program.run({QStringLiteral("importar"), QStringLiteral("--simular"), source, target});
    EXPECT_EQ(simulated.code, 1) << simulated;
    EXPECT_EQ(databaseContents(target), before);
    EXPECT_EQ(filesIn(registers()), beside);
    EXPECT_EQ(runFiles(program.filesFolder()), QStringList()) << simulated;
    EXPECT_TRUE(simulated.out.contains(kMark + QStringLiteral("Simulação da importação concluída")))
        << simulated;
    // Every line of the report is marked.
    const QStringList tableLines = simulated.out.split(u'\n').filter(
        QRegularExpression(QStringLiteral("PAT_\\w+: \\d+ lidos")));
    ASSERT_FALSE(tableLines.isEmpty()) << simulated;
    for (const QString& line : tableLines)
        EXPECT_TRUE(line.startsWith(kMark)) << line.toStdString();

    const ProgramEnd real = program.run({QStringLiteral("importar"), source, target});
    EXPECT_EQ(real.code, 1) << real;
    EXPECT_FALSE(real.out.contains(kMark)) << real;
    // Refused rows with their keys and reasons, photos kept and their figures, every table's
    // counts: what the simulation said is what the import did.
    const struct {
        const char* what;
        QString pattern;
    } foretold[] = {
        {"refused rows", QStringLiteral("^(Registro recusado em .*)$")},
        {"table counts",
         QStringLiteral("^(PAT_\\w+: \\d+ lidos, \\d+ gravados, \\d+ recusados; \\d+ no banco a "
                        "ser atualizado)")},
        {"photo figures", QStringLiteral("^(Fotos dos bens: .*)$")},
        {"photos kept as stored", QStringLiteral("^(.*mantida.*)$")},
    };
    for (const auto& f : foretold) {
        SCOPED_TRACE(f.what);
        const QStringList said = linesMatching(simulated.out, f.pattern);
        EXPECT_EQ(said, linesMatching(real.out, f.pattern));
        if (QByteArray(f.what) != "photos kept as stored") {
            EXPECT_FALSE(said.isEmpty());
        }
    }
    EXPECT_EQ(
        linesMatching(real.out, QStringLiteral("^(Registro recusado em PAT_BAIXA.*)$")).size(),
        queryRows(source, QStringLiteral("SELECT COUNT(*) FROM PAT_BAIXA WHERE "
                                         "MOD(BAI_CODIGO, 3) = 0"))
            .value(0)
            .toInt());
    EXPECT_NE(databaseContents(target), before);
}

TEST_F(SimulationRuns, StoppedOrKilledMidPurgeLeavesTheTargetAndNoScratchCopy) {
    const QString source = makeRegister(registers() + QStringLiteral("/origem.fdb"));
    const QString target = makeTarget(registers() + QStringLiteral("/destino.fdb"));
    const QStringList before = databaseContents(target);
    const QStringList beside = filesIn(registers());

    // SIGINT: stopped where nothing is half written, the scratch copy removed on the way out.
    QByteArray seen;
    std::unique_ptr<QProcess> run = startMidPurge(source, target, seen);
    ASSERT_EQ(::kill(static_cast<pid_t>(run->processId()), SIGINT), 0);
    ProgramEnd end = InstalledProgram::finish(*run);
    end.out.prepend(QString::fromUtf8(seen));
    EXPECT_EQ(end.code, 130) << end;
    EXPECT_TRUE(end.out.contains(kMark + QStringLiteral("Simulação parada a pedido"))) << end;
    EXPECT_EQ(databaseContents(target), before);
    EXPECT_EQ(filesIn(registers()), beside);

    // SIGKILL: the copy stays until the next start, which removes it and says so.
    seen.clear();
    run = startMidPurge(source, target, seen);
    ASSERT_EQ(::kill(static_cast<pid_t>(run->processId()), SIGKILL), 0);
    run->waitForFinished(-1);
    EXPECT_EQ(databaseContents(target), before);
    const QStringList left = filesIn(registers()).filter(QStringLiteral(".simulacao-"));
    ASSERT_EQ(left.size(), 1) << filesIn(registers()).join(u' ').toStdString();
    end = program.run({QStringLiteral("importar"), QStringLiteral("--simular"), source, target});
    EXPECT_EQ(end.code, 0) << end;
    EXPECT_TRUE(end.out.contains(
        QStringLiteral("Removida a cópia de trabalho que uma simulação interrompida deixou ao lado "
                       "do banco: ") +
        registers() + u'/' + left[0]))
        << end;
    EXPECT_EQ(filesIn(registers()), beside);
    EXPECT_EQ(databaseContents(target), before);
}

TEST_F(SimulationRuns, RefusedBeforeTheCopyWhereTheImportWouldBeOrWithoutRoomForIt) {
    const QString source = makeRegister(registers() + QStringLiteral("/origem.fdb"));
    const QString made = makeTarget(registers() + QStringLiteral("/destino.fdb"));
    const QStringList beside = filesIn(registers());

    // One database in both fields: the import's own checks refuse it, before any copy.
    const ProgramEnd twice =
        program.run({QStringLiteral("importar"), QStringLiteral("--simular"), source, source});
    EXPECT_EQ(twice.code, 3) << twice;
    EXPECT_TRUE(twice.err.contains(QStringLiteral("levam ao mesmo banco de dados"))) << twice;
    EXPECT_FALSE(twice.out.contains(QStringLiteral("Cópia de trabalho"))) << twice;
    EXPECT_EQ(filesIn(registers()), beside);

    // A target whose disk cannot hold the copy.
    QFile file(made);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString small = folder.folder(QStringLiteral("disco pequeno"));
    const int megabytes = static_cast<int>(bytes.size() / (1024 * 1024)) + 2;
    FullFolder disk(small, {{QStringLiteral("destino.fdb"), bytes}}, megabytes);
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    const QString target = small + QStringLiteral("/destino.fdb");
    const QStringList before = databaseContents(target);

    const ProgramEnd end =
        program.run({QStringLiteral("importar"), QStringLiteral("--simular"), source, target});
    EXPECT_EQ(end.code, 3) << end;
    EXPECT_TRUE(end.err.contains(QStringLiteral("não há espaço para a cópia de trabalho"))) << end;
    EXPECT_FALSE(end.out.contains(QStringLiteral("Excluindo"))) << end;
    EXPECT_EQ(databaseContents(target), before);
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("destino.fdb")});
}

TEST_F(SimulationRuns, PhotoSimulationForetellsThePassWritesNothingAndLetsOthersRead) {
    const QString db = makeRegister(registers() + QStringLiteral("/patrimônio.fdb"));
    runIsql(kPhotoNotJpeg, db);
    const QStringList before = databaseContents(db);

    // Another program reads the database through the server the whole time.
    Connection other(QStringLiteral("outro"));
    other.Params = Connection::editParams(kServerPrefix + db);
    other.Open();
    const ProgramEnd simulated =
        program.run({QStringLiteral("fotos"), QStringLiteral("--simular"), db});
    EXPECT_EQ(other.numbers(QStringLiteral("SELECT COUNT(*) FROM PAT_BEM")).size(), 1u);
    other.Close();
    EXPECT_EQ(simulated.code, 1) << simulated;
    EXPECT_EQ(databaseContents(db), before);
    EXPECT_EQ(runFiles(program.filesFolder()), QStringList()) << simulated;
    EXPECT_FALSE(QFile::exists(program.filesFolder() + QStringLiteral("Log_Imagens_Com_Erro.txt")));
    EXPECT_TRUE(simulated.out.contains(QStringLiteral("teria cerca de"))) << simulated;

    const ProgramEnd real = program.run({QStringLiteral("fotos"), db});
    EXPECT_EQ(real.code, 1) << real;
    EXPECT_NE(databaseContents(db), before);
    // The same failed photos with their reasons, the same counts and bytes.
    const QString counts = QStringLiteral("(\\d+ fotos gravadas, \\d+ não tratadas)");
    EXPECT_EQ(linesMatching(simulated.out, QStringLiteral("^  .*: feito.*: ") + counts),
              linesMatching(real.out, QStringLiteral("^  .*: feito.*: ") + counts));
    const QStringList bytes = linesMatching(
        simulated.out, QStringLiteral("^Fotos que a passagem gravaria: (.* antes, .* depois)\\."));
    ASSERT_EQ(bytes.size(), 1) << simulated;
    EXPECT_EQ(bytes,
              linesMatching(real.out, QStringLiteral("^Fotos gravadas: (.* antes, .* depois)\\.")));
    // The asset whose photo is no JPEG, listed by its code (and its reason, when it has one).
    const QString failed = QStringLiteral("^(2( \\(.*\\))?)$");
    EXPECT_EQ(linesMatching(simulated.out, failed), linesMatching(real.out, failed));
    EXPECT_FALSE(linesMatching(real.out, failed).isEmpty()) << real;
}

}  // namespace patrimonio::test
