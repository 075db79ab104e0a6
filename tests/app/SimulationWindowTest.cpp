// The simulation box through the real window, offscreen: ticked, the big button runs a
// simulation of the mode chosen, whose report and closing message say it was one, and which
// leaves the database, the folders and the window's connections as they were.

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTextEdit>

#include "GeneratedRegister.h"
#include "WindowFixture.h"
#include "db/DataModule.h"

namespace patrimonio::test {
namespace {

class SimulationWindow : public WindowFixture {};

}  // namespace

TEST_F(SimulationWindow, TickedBoxRunsASimulationOfEachModeThatChangesNothing) {
    const QString source =
        createDatabase(folder.path(QStringLiteral("origem.fdb")),
                       fixtureFile("schema.sql") + fixtureFile("source-view.sql"));
    const QString target =
        createDatabase(folder.path(QStringLiteral("destino.fdb")), fixtureFile("schema.sql"));
    generateRegister({QStringLiteral("--source"), source});
    generateRegister({QStringLiteral("--target"), target});
    const QStringList beside = QDir(folder.path()).entryList(QDir::Files);

    const struct {
        const char* mode;
        bool photoOnly;
        QString changedNot;  // the database the real run would change
        const char* closing;
        const char* reportLine;
    } cases[] = {
        {"import", false, target, "[Simulação] Simulação da importação concluída",
         "[Simulação] PAT_BEM: "},
        {"photo pass", true, source, "[Simulação] Simulação do tratamento das imagens concluída",
         "[Simulação] Fotos que a passagem gravaria: "},
    };
    ui().CkSimular->setChecked(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const QStringList before = databaseContents(c.changedNot);
        ui().Ck_Apenas_Tratar_Imagem->setChecked(c.photoOnly);
        if (!c.photoOnly) ui().Edit4->setText(source);
        ui().Edit2->setText(c.changedNot);
        messages.clear();
        asked.clear();
        ui().MemoLOG->clear();

        clickRun();

        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().startsWith(QString::fromUtf8(c.closing)))
            << messages.join(u'|').toStdString();
        EXPECT_TRUE(ui().MemoLOG->toPlainText().contains(QString::fromUtf8(c.reportLine)))
            << ui().MemoLOG->toPlainText().toStdString();
        // No question about a way back or a compaction, no folder of new photos.
        EXPECT_EQ(asked, QStringList());
        EXPECT_EQ(openedFolders, QStringList());
        EXPECT_EQ(databaseContents(c.changedNot), before);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), beside);
        for (const char* sub : {"Imagens_Antes", "Imagens_Depois", "Bancos_Antes"}) {
            EXPECT_TRUE(QDir(folder.path(QString::fromUtf8(sub))).isEmpty()) << sub;
        }
        EXPECT_TRUE(ui().BitBtn1->isEnabled());
        EXPECT_TRUE(ui().CkSimular->isEnabled());
        // The import's field is on its own target again, not on the scratch copy.
        if (!c.photoOnly) {
            EXPECT_EQ(window->data().Con_Velho.databaseString(), kServerPrefix + target);
            EXPECT_TRUE(window->data().Con_Velho.Connected());
        }
    }
}

}  // namespace patrimonio::test
