// Another program on the target while an import runs from the command line: attached before
// the run, or holding a row of PAT_BEM it changed and has not committed once the run has made
// its checks; waited out, or stopped by SIGINT during the wait. Each case prints its exit code,
// its words and how long the end took, and shows that nothing was lost.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <optional>

#include "OtherClient.h"
#include "ProgramRun.h"
#include "QStringPrinter.h"
#include "db/LockTimeout.h"

namespace patrimonio::test {
namespace {

// What another program holds when it changed one asset and has not committed.
const QByteArray kHoldAnAsset =
    "UPDATE PAT_BEM SET BEM_PLAQUETA = BEM_PLAQUETA WHERE BEM_CODIGO = "
    "(SELECT MIN(BEM_CODIGO) FROM PAT_BEM)";

int rows(const QString& database, const char* table) {
    return queryRows(database, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))
        .value(0)
        .toInt();
}

// The line of the output that holds `words`, for the printed table.
QString lineWith(const ProgramEnd& end, const QString& words) {
    for (const QString& text : {end.err, end.out})
        for (const QString& line : text.split(u'\n'))
            if (line.contains(words)) return line;
    return QStringLiteral("(não dito)");
}

}  // namespace

TEST(HeldTarget, RefusedBeforeThePurgeGivenUpAfterTheLockTimeoutOrStoppedAtOnce) {
    enum class Other { AttachedBeforeTheRun, HoldsAnAssetAfterTheCheck };
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString who = QStringLiteral("(usuário SYSDBA, programa %1, desde ").arg(program);
    const struct Case {
        const char* label;
        Other other;
        bool sigint;  // sent two seconds into the wait for the held row
        int code;
        QString said;
        // From the wait's start (or the SIGINT) to the program's end.
        double atLeastSeconds;
        double atMostSeconds;
    } cases[] = {
        {"another program attached before the run", Other::AttachedBeforeTheRun, false, 3,
         QStringLiteral("O banco a ser atualizado está em uso por outra conexão ") + who, 0, 60},
        {"a row held after the check, waited out", Other::HoldsAnAssetAfterTheCheck, false, 4,
         QStringLiteral("A importação parou: a exclusão de PAT_BEM esperou até %1 s por "
                        "registros que outra conexão alterou e não confirmou ")
                 .arg(int{kLockTimeoutSeconds}) +
             who,
         kLockTimeoutSeconds - 5.0, kLockTimeoutSeconds + 10.0},
        {"SIGINT while the purge waits for that row", Other::HoldsAnAssetAfterTheCheck, true, 130,
         QStringLiteral("Execução interrompida pelo operador durante a exclusão de PAT_BEM, que "
                        "foi desfeita: 5 de 12 tabelas esvaziadas, nada foi importado."),
         0, 5},
    };
    std::printf("%-45s | %5s | %7s | %s\n", "caso", "saída", "fim em", "palavras");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempFolder folder;
        const InstalledProgram importador(folder);
        const QString base = folder.folder(QStringLiteral("Prefeitura São João"));
        const QString source = makeRegister(base + QStringLiteral("/origem.fdb"));
        const QString target = makeRegister(base + QStringLiteral("/destino.fdb"));
        const QStringList before = databaseContents(target);
        const int assets = rows(target, "PAT_BEM");
        ASSERT_GT(assets, 0);

        std::optional<OtherClient> other;
        if (c.other == Other::AttachedBeforeTheRun) other.emplace(target);
        const std::unique_ptr<QProcess> run =
            importador.start({QStringLiteral("importar"), source, target});
        QByteArray seen;
        const auto readUntil = [&](const char* words) {
            while (!seen.contains(words) && run->state() == QProcess::Running) {
                run->waitForReadyRead(100);
                seen += run->readAllStandardOutput();
            }
            return seen.contains(words);
        };
        QElapsedTimer clock;
        clock.start();
        if (c.other == Other::HoldsAnAssetAfterTheCheck) {
            // The first DELETE comes after the checks and the copy; PAT_BEM's is the sixth.
            ASSERT_TRUE(readUntil("Excluindo baixas.")) << seen.toStdString();
            other.emplace(target);
            other->hold(kHoldAnAsset);
            ASSERT_TRUE(readUntil("Excluindo BEM.")) << seen.toStdString();
            clock.start();
            if (c.sigint) {
                QThread::msleep(2000);
                ASSERT_EQ(::kill(static_cast<pid_t>(run->processId()), SIGINT), 0);
                clock.start();
            }
        }
        ProgramEnd end = InstalledProgram::finish(*run);
        const double seconds = clock.elapsed() / 1000.0;
        end.out.prepend(QString::fromUtf8(seen));
        other.reset();

        std::printf("%-45s | %5d | %5.1f s | %s\n", c.label, end.code, seconds,
                    qPrintable(lineWith(end, c.said.left(40))));
        EXPECT_EQ(end.code, c.code) << end;
        EXPECT_TRUE(end.out.contains(c.said) || end.err.contains(c.said)) << end;
        EXPECT_GE(seconds, c.atLeastSeconds);
        EXPECT_LE(seconds, c.atMostSeconds);

        // Nothing lost: refused, the target is as it was and no copy was needed; once the purge
        // began, the held table is whole (its DELETE undone) and the copy named gives back the
        // target as it was.
        const QStringList copies = QDir(importador.filesFolder() + QStringLiteral("Bancos_Antes"))
                                       .entryList({QStringLiteral("*.fbk")}, QDir::Files);
        if (c.code == 3) {
            EXPECT_EQ(databaseContents(target), before);
            EXPECT_TRUE(copies.isEmpty()) << copies.join(u' ').toStdString();
            continue;
        }
        EXPECT_EQ(rows(target, "PAT_BAIXA"), 0);
        EXPECT_EQ(rows(target, "PAT_BEM"), assets);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(end.out.contains(QStringLiteral("Bancos_Antes/") + copies[0])) << end;
        const QString restored = base + QStringLiteral("/restaurado.fdb");
        restoreBackup(importador.filesFolder() + QStringLiteral("Bancos_Antes/") + copies[0],
                      restored);
        EXPECT_EQ(databaseContents(restored), before);
    }
}

}  // namespace patrimonio::test
