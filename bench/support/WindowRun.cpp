/*
 * Drives the real importer window without a screen for the benchmarks. `windowBenchMain` builds
 * the application with the offscreen platform, fonts and the light theme before running the body.
 * `prepareWindow` replaces the window's seams so that no pause, question, message box or folder
 * opening holds the run. `runThroughWindow` presses start and serves events until the run ends.
 * `importThroughWindow` puts these together for one source and target pair, and returns the time
 * taken, the longest stretch the event loop went unanswered, and the last message shown.
 */
#include "WindowRun.h"

#include <QCoreApplication>
#include <QLineEdit>

#include "BenchTiming.h"
#include "LoopWatch.h"
#include "app/Application.h"
#include "app/TFrmImportador.h"
#include "app/Theme.h"

namespace patrimonio::bench {

int windowBenchMain(int argc, char** argv, const char* name, const BenchBody& body) {
    // The platform is set only when the caller has not chosen one, so a run can still be made
    // visible.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    installFontSubstitutes();
    applyTheme(app, QStringLiteral("Light"));
    return runBench(name, Args(argc, argv), body);
}

void prepareWindow(TFrmImportador& window, QStringList* messages, bool realPauses) {
    window.resize(TFrmImportador::kClientWidth, TFrmImportador::kClientHeight);
    if (messages) window.seams().message = [messages](const QString& text) { *messages << text; };
    // This is installed even without a list: the text is recorded only when a list is given, and
    // the answer is always false.
    window.seams().confirmLogSaved = [messages](const QString& text) {
        if (messages) *messages << text;
        return false;
    };
    if (!realPauses) window.seams().pause = [](int) {};
    // "Não" to every question (the compaction offered after a pass, the way back): what it
    // would start is not what a benchmark measures, and an unanswered question holds the run.
    window.seams().ask = [](const QString&) { return false; };
    window.seams().openFolder = [](const QString&) {};
    window.show();
}

void runThroughWindow(TFrmImportador& window) {
    window.BitBtn1Click();
    // WaitForMoreEvents blocks until an event arrives instead of spinning, so the wait itself adds
    // no CPU time while the run works.
    while (window.runUnderWay())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

WindowRun importThroughWindow(const DatabasePair& pair) {
    TFrmImportador window;
    QStringList messages;
    prepareWindow(window, &messages);
    window.findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(pair.source);
    window.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(pair.target);
    WindowRun run;
    test::LoopWatch watch;
    run.seconds = secondsOf([&] { runThroughWindow(window); });
    run.longestUnansweredMs = watch.longestMs();
    // `value` of index -1 gives an empty string when no message came. `simplified` folds line
    // breaks and runs of spaces into single spaces.
    run.lastMessage = messages.value(messages.size() - 1).simplified();
    return run;
}

}  // namespace patrimonio::bench
