/*
 * Entry point for a run without a window. Stop handling is set up before the core application and
 * before any thread exists. Help, version and argument errors are printed and end the process at
 * once. Import and photo runs go to runUnattended, with a console output and the core count, and
 * its result becomes the process's exit code.
 */
#include "cli/CommandLineMain.h"

#include <QCoreApplication>
#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConsoleOutput.h"
#include "cli/UnattendedRuns.h"
#include "photos/RecompressionPool.h"

namespace patrimonio {

namespace {

// Writes the UTF-8 bytes and flushes them, so the text reaches a pipe or file before main returns.
void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

int commandLineMain(int argc, char* argv[]) {
    installStopHandlers();
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("importador"));
    const CommandLine command = parseCommandLine(QCoreApplication::arguments());
    switch (command.command) {
        case CommandLine::Command::Help:
            print(stdout, helpText());
            return 0;
        case CommandLine::Command::Version:
            print(stdout, versionText() + u'\n');
            return 0;
        case CommandLine::Command::Invalid:
            print(stderr,
                  QStringLiteral("importador: %1\nVeja importador --help.\n").arg(command.error));
            return static_cast<int>(ExitCode::BadArguments);
        case CommandLine::Command::Window:  // not asked here
        case CommandLine::Command::Import:
        case CommandLine::Command::Photos:
            break;
    }
    ConsoleOutput out;
    return static_cast<int>(
        runUnattended(command, QCoreApplication::arguments(), out, RecompressionPool::coreCount()));
}

}  // namespace patrimonio
