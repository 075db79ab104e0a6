// An import from the command line is the window's import: the same source imported into two
// copies of the same target, one through the window as the operator runs it, one by the
// program started as cron starts it, leaves the two targets table for table, row for row and
// photo for photo the same.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "ProgramRun.h"
#include "QStringPrinter.h"
#include "app/TFrmImportador.h"
#include "core/AppPaths.h"
#include "ui_FrmImportador.h"

namespace patrimonio::test {
namespace {

// The window's import of `source` into `target`, its boxes answered at once; the messages it
// showed.
QStringList importThroughTheWindow(const QString& source, const QString& target,
                                   const QString& filesFolder) {
    setExecutableDirForTesting(filesFolder);
    QStringList messages;
    {
        TFrmImportador window;
        WindowSeams& s = window.seams();
        s.message = [&](const QString& text) { messages << text; };
        s.ask = [](const QString&) { return false; };
        s.pause = [](int) {};
        s.openFolder = [](const QString&) {};
        window.show();
        window.ui().Edit4->setText(source);
        window.ui().Edit2->setText(target);
        QTest::mouseClick(window.ui().BitBtn1, Qt::LeftButton);
        while (window.runUnderWay())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    setExecutableDirForTesting({});
    return messages;
}

}  // namespace

TEST(CommandLineImport, LeavesTheTargetTableForTableAsTheWindowsImport) {
    TempFolder folder;
    const QString source = makeRegister(folder.path(QStringLiteral("origem.fdb")));
    const QString byWindow = makeTarget(folder.path(QStringLiteral("destino-janela.fdb")));
    // The same target twice: its file copied while nothing is attached to it.
    const QString byProgram = folder.path(QStringLiteral("destino-linha.fdb"));
    ASSERT_TRUE(QFile::copy(byWindow, byProgram));
    ASSERT_EQ(databaseContents(byProgram), databaseContents(byWindow));

    const QStringList shown =
        importThroughTheWindow(source, byWindow, folder.folder(QStringLiteral("janela")));
    ASSERT_TRUE(shown.contains(QStringLiteral("Importação concluída.")))
        << shown.join(u'\n').toStdString();

    InstalledProgram program(folder);
    const ProgramEnd end = program.run({QStringLiteral("importar"), source, byProgram});
    ASSERT_EQ(end.code, 0) << end;
    EXPECT_TRUE(end.out.contains(QStringLiteral("\nImportação concluída.\n"))) << end;

    const QStringList expected = databaseContents(byWindow);
    const QStringList got = databaseContents(byProgram);
    EXPECT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < std::min(got.size(), expected.size()); ++i)
        ASSERT_EQ(got[i], expected[i]) << "line " << i;
    // Photos were recompressed on both sides, not only carried over.
    EXPECT_FALSE(QDir(program.filesFolder() + QStringLiteral("Imagens_Depois")).isEmpty());
}

}  // namespace patrimonio::test
