/*
 * Starts the program. A recognised subcommand runs without a window. Otherwise the application
 * gets its font substitutes and the light theme, and the importer window opens at its fixed client
 * size, centred on the primary screen's free area, until the event loop ends.
 */
#include <QScreen>
#include <QStringList>

#include "app/Application.h"
#include "app/TFrmImportador.h"
#include "app/Theme.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineMain.h"

int main(int argc, char* argv[]) {
    using namespace patrimonio;
    // A subcommand runs without a window, and so without a display: decided before any
    // window toolkit is started.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (wantsCommandLine(arguments)) return commandLineMain(argc, argv);

    Application app(argc, argv);
    installFontSubstitutes();
    applyTheme(app, QStringLiteral("Light"));

    TFrmImportador FrmImportador;
    FrmImportador.setObjectName(QStringLiteral("FrmImportador"));
    FrmImportador.resize(TFrmImportador::kClientWidth, TFrmImportador::kClientHeight);
    // Without a primary screen, the window keeps the place the toolkit gives it.
    if (const QScreen* screen = app.primaryScreen()) {
        QRect frame(QPoint(), FrmImportador.size());
        frame.moveCenter(screen->availableGeometry().center());
        FrmImportador.move(frame.topLeft());
    }
    FrmImportador.show();
    return app.exec();
}
