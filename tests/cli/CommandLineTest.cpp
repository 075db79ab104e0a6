// The command line read, and the exit code a run's end gives, without starting a run.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

#include "FullFolder.h"
#include "QStringPrinter.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExecutionLog.h"
#include "cli/ExitCode.h"

namespace patrimonio::test {

// Each case gives the arguments after the program name, the command expected and a piece of the
// error; the empty piece of the valid cases is contained in any error, so for them only the
// command is checked.
TEST(CommandLineArguments, ReadAsTheWindowsBoxesOrRefusedInTheOperatorsWords) {
    using Command = CommandLine::Command;
    // Relative database paths become absolute against the current folder ("a.fdb" becomes here +
    // "a.fdb"), while "/b.fdb" stays as given.
    const QString here = QDir::currentPath() + u'/';
    const struct Case {
        QStringList args;
        Command command;
        const char* errorHas;  // for Invalid
    } cases[] = {
        {{}, Command::Window, ""},
        // The toolkit's own window options still open the window.
        {{"-platform", "offscreen"}, Command::Window, ""},
        {{"--help"}, Command::Help, ""},
        {{"fotos", "-h"}, Command::Help, ""},
        {{"-v"}, Command::Version, ""},
        {{"importar", "/a.fdb", "/b.fdb"}, Command::Import, ""},
        {{"fotos", "/a.fdb", "--compactar", "/b.fdb", "--ignorar", " 9, 30 "}, Command::Photos, ""},
        {{"exportar"}, Command::Invalid, "Comando desconhecido: \"exportar\""},
        {{"importar", "/a.fdb"}, Command::Invalid, "importar pede dois bancos"},
        {{"importar", "/a.fdb", "/b.fdb", "/c.fdb"}, Command::Invalid, "3 dado(s)"},
        {{"fotos"}, Command::Invalid, "Falta o banco"},
        {{"fotos", ""}, Command::Invalid, "vazio"},
        {{"importar", "/a", "/b", "--compactar"},
         Command::Invalid,
         "Opção desconhecida para \"importar\": --compactar"},
        {{"fotos", "/a", "--voltar-se-falhar"}, Command::Invalid, "Opção desconhecida"},
        {{"fotos", "/a", "--qualidade"}, Command::Invalid, "Falta o valor de --qualidade"},
        {{"fotos", "/a", "--compactar=sim"}, Command::Invalid, "--compactar não leva valor"},
        {{"fotos", "/a", "--qualidade", "101"}, Command::Invalid, "de 0 a 100"},
        {{"fotos", "/a", "--qualidade", "-5"}, Command::Invalid, "de 0 a 100"},
        {{"fotos", "/a", "--ignorar", "9;30"}, Command::Invalid, "separados por vírgulas"},
        {{"fotos", "/a", "--ignorar", "9,,30"}, Command::Invalid, "separados por vírgulas"},
        {{"fotos", "/a", "--simular=sim"}, Command::Invalid, "--simular não leva valor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // The program's own name goes first, as in argv, and is not taken as a command.
        const CommandLine got = parseCommandLine(QStringList{"importador"} + c.args);
        EXPECT_EQ(got.command, c.command) << got.error.toStdString();
        EXPECT_TRUE(got.error.contains(QString::fromUtf8(c.errorHas))) << got.error.toStdString();
    }

    // fotos takes several databases, with options between them.
    const CommandLine photos = parseCommandLine(
        {"importador", "fotos", "a.fdb", "/b.fdb", "--ignorar", "9,30", "--qualidade", "40"});
    EXPECT_EQ(photos.databases, (QStringList{here + "a.fdb", "/b.fdb"}));
    EXPECT_EQ(photos.skipList, "9,30");
    EXPECT_EQ(photos.quality, "40");
    EXPECT_FALSE(photos.compact);
    // The option comes before the databases, and the first database left is the source, the second
    // the target.
    const CommandLine import =
        parseCommandLine({"importador", "importar", "--voltar-se-falhar", "/a", "b"});
    EXPECT_EQ(import.source, "/a");
    EXPECT_EQ(import.target, here + "b");
    EXPECT_EQ(import.quality, "60");  // the window's box as it opens
    EXPECT_TRUE(import.restoreOnFailure);
    EXPECT_FALSE(import.simulate);
    // A simulation of either mode.
    EXPECT_TRUE(parseCommandLine({"importador", "importar", "/a", "/b", "--simular"}).simulate);
    EXPECT_TRUE(parseCommandLine({"importador", "fotos", "--simular", "/a"}).simulate);

    // The exit codes are promised in the help.
    for (const char* code : {"  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  130 "})
        EXPECT_TRUE(helpText().contains(QString::fromUtf8(code))) << code;
}

// exitCodeOf takes the run's outcome, the error that ended it (null when none did) and the signal,
// if any, that stopped it.
TEST(CommandLineExitCode, FromHowTheRunEnded) {
    // One error serves every failing case; only whether it is passed or null varies.
    const std::exception_ptr error = std::make_exception_ptr(AppError(QStringLiteral("falhou")));
    // Builds an import outcome from its end, whether it had begun, the rows refused and the counts
    // warned about; the cases pair an end of nullopt with a failure.
    const auto import = [](std::optional<ImportEnd> end, bool begun, int refused, int warnings) {
        RunOutcome o;
        o.importEnd = end;
        o.begun = begun;
        o.refusedRows = refused;
        o.warnings = warnings;
        return o;
    };
    // The same for a photo pass, marked photoOnly, with the photos that failed in place of refused
    // rows.
    const auto pass = [](std::optional<PhotoPassEnd> end, bool begun, int failed) {
        RunOutcome o;
        o.photoOnly = true;
        o.passEnd = end;
        o.begun = begun;
        o.photosFailed = failed;
        return o;
    };
    // A simulation changes nothing, whatever it ends with.
    const auto simulated = [](RunOutcome o) {
        o.simulated = true;
        return o;
    };
    // No end and not begun, with only the target listed as not opening; paired with a failure
    // below, it gives CouldNotStart.
    RunOutcome unreachable;
    unreachable.unreachable << DatabaseField::Target;
    // Read in pairs, e.g. an import stopped by SIGTERM gives StoppedOrFailed, while its simulation
    // gives CouldNotStart; SIGINT gives Interrupted in both.
    const struct Case {
        const char* label;
        RunOutcome outcome;
        bool failed;
        StopSignal stop;
        ExitCode code;
    } cases[] = {
        {"import completed", import(ImportEnd::Completed, true, 0, 0), false, StopSignal::None,
         ExitCode::Done},
        {"rows refused", import(ImportEnd::Completed, true, 3, 0), false, StopSignal::None,
         ExitCode::DoneWithFailures},
        {"a count unexplained", import(ImportEnd::Completed, true, 0, 1), false, StopSignal::None,
         ExitCode::DoneWithFailures},
        {"a database that does not open", unreachable, true, StopSignal::None,
         ExitCode::CouldNotStart},
        {"checks before the purge refused", import(std::nullopt, false, 0, 0), true,
         StopSignal::None, ExitCode::CouldNotStart},
        {"failed after the purge began", import(std::nullopt, true, 0, 0), true, StopSignal::None,
         ExitCode::StoppedOrFailed},
        {"stopped by SIGINT", import(ImportEnd::Stopped, true, 0, 0), false, StopSignal::Interrupt,
         ExitCode::Interrupted},
        {"stopped by SIGINT before the purge", import(ImportEnd::Stopped, false, 0, 0), false,
         StopSignal::Interrupt, ExitCode::Interrupted},
        {"stopped by SIGTERM", import(ImportEnd::Stopped, true, 0, 0), false, StopSignal::Terminate,
         ExitCode::StoppedOrFailed},
        {"pass finished", pass(PhotoPassEnd::Finished, true, 0), false, StopSignal::None,
         ExitCode::Done},
        {"photos failed", pass(PhotoPassEnd::Finished, true, 2), false, StopSignal::None,
         ExitCode::DoneWithFailures},
        {"pass not started", pass(PhotoPassEnd::NotStarted, false, 0), false, StopSignal::None,
         ExitCode::CouldNotStart},
        {"pass failed mid-way", pass(std::nullopt, true, 0), true, StopSignal::None,
         ExitCode::StoppedOrFailed},
        {"pass stopped by SIGINT", pass(PhotoPassEnd::Stopped, true, 0), false,
         StopSignal::Interrupt, ExitCode::Interrupted},
        {"simulation: rows refused", simulated(import(ImportEnd::Completed, false, 3, 0)), false,
         StopSignal::None, ExitCode::DoneWithFailures},
        {"simulation: failed half-way", simulated(import(std::nullopt, false, 0, 0)), true,
         StopSignal::None, ExitCode::CouldNotStart},
        {"simulation: stopped by SIGTERM", simulated(import(ImportEnd::Stopped, false, 0, 0)),
         false, StopSignal::Terminate, ExitCode::CouldNotStart},
        {"simulation: stopped by SIGINT", simulated(import(ImportEnd::Stopped, false, 0, 0)), false,
         StopSignal::Interrupt, ExitCode::Interrupted},
        {"pass simulation: failed half-way", simulated(pass(std::nullopt, true, 0)), true,
         StopSignal::None, ExitCode::CouldNotStart},
        {"pass simulation stopped by SIGTERM", simulated(pass(PhotoPassEnd::Stopped, true, 0)),
         false, StopSignal::Terminate, ExitCode::CouldNotStart},
    };
    // c.failed picks between the shared error and a null pointer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(exitCodeOf(c.outcome, c.failed ? error : nullptr, c.stop), c.code);
    }

    // Over several databases the code that says the most.
    EXPECT_EQ(worse(ExitCode::DoneWithFailures, ExitCode::CouldNotStart), ExitCode::CouldNotStart);
    // Together the four pairs rank the codes Done, DoneWithFailures, CouldNotStart,
    // StoppedOrFailed, then Interrupted, the worst.
    EXPECT_EQ(worse(ExitCode::StoppedOrFailed, ExitCode::CouldNotStart), ExitCode::StoppedOrFailed);
    EXPECT_EQ(worse(ExitCode::Interrupted, ExitCode::StoppedOrFailed), ExitCode::Interrupted);
    EXPECT_EQ(worse(ExitCode::Done, ExitCode::DoneWithFailures), ExitCode::DoneWithFailures);
}

// To a file (cron's mail, a redirection) the progress is a line every few seconds, not one per
// row; the lines of the run are all there, and none of the progress lines is in its transcript.
TEST(CommandLineProgress, ToAFileALineEveryFewSeconds) {
    // A clock the test moves itself, 1000 per simulated second, so the time between progress lines
    // is exact.
    std::int64_t now = 0;
    // Temporary files, not terminals, so the output takes its to-a-file behaviour.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    {
        // Lines go to out and into the transcript; progress goes to err only, paced by the clock
        // given.
        ConsoleOutput console(out, err, [&] { return now; });
        console.line(QStringLiteral("Importando os bens."));
        for (int second = 0; second < 12; ++second) {
            // Ten progress calls in each simulated second, 120 in all; only p0, p5 and p10 come
            // out, so a new line waits until more than 4000 and at most 5000 have passed since the
            // last one printed.
            for (int row = 0; row < 10; ++row) console.progress(QStringLiteral("p%1").arg(second));
            now += 1000;
        }
        // The true argument prints this final progress although only 2000 have passed since p10.
        console.progress(QStringLiteral("fim"), true);
        // Progress never enters the transcript, only lines do.
        EXPECT_EQ(console.transcript(), QStringLiteral("Importando os bens.\n"));
    }
    // Rewinds to the start, reads the whole file as UTF-8 and closes it, so each file is read
    // once.
    const auto read = [](std::FILE* f) {
        std::rewind(f);
        QByteArray bytes;
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, static_cast<qsizetype>(n));
        std::fclose(f);
        return QString::fromUtf8(bytes);
    };
    EXPECT_EQ(read(out), QStringLiteral("Importando os bens.\n"));
    EXPECT_EQ(read(err), QStringLiteral("p0\np5\np10\nfim\n"));
}

// The pass's summary breaks its lines with CR LF and lone CRs, as its message box takes them; a
// terminal and a text file take plain line feeds.
TEST(CommandLineProgress, MessageLineBreaksAsATerminalTakesThem) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ConsoleOutput console(out, err, [] { return std::int64_t{0}; });
    // "\r\n" becomes "\n", and so does a lone "\r": "Total 3\r\n\r\r\n" gives "Total 3\n\n\n", and
    // line() adds the final "\n" after "By".
    console.line(QStringLiteral("Imagens tratadas com sucesso.\r\nTotal 3\r\n\r\r\nBy"));
    EXPECT_EQ(console.transcript(),
              QStringLiteral("Imagens tratadas com sucesso.\nTotal 3\n\n\nBy\n"));
    std::fclose(out);
    std::fclose(err);
}

namespace {

// Like the reader above but leaves the file open; the scope guard of the test below closes it.
QString readAll(std::FILE* f) {
    std::rewind(f);
    QByteArray bytes;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, static_cast<qsizetype>(n));
    return QString::fromUtf8(bytes);
}

// A file that cannot be opened, including one that does not exist, reads as an empty string.
QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

// The run's log holds each line once it is printed, so a run killed at any moment leaves what
// it said; a disk that refuses it is said on the terminal at the first line it refuses, and the
// file is never left with half a line.
TEST(ExecutionLogFile, FollowsTheTerminalLineByLineAndSaysAtOnceWhenItCannot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The log's file name is built from this start time, as the expected path below shows.
    const QDateTime start(QDate(2026, 12, 12), QTime(2, 0, 5));
    // Lines of over 900 bytes, so thirty of them take some 28 KB and fill a small room within a
    // few lines.
    const QString line = QStringLiteral("Excluindo as depreciações. ") + QString(900, u'x');
    const struct Case {
        const char* label;
        const char* folder;
        int megabytes;
        int roomKb;  // -1: an ordinary folder
        bool toldAtTheFirstLine;
        bool someLinesWritten;
    } cases[] = {
        {"an ordinary folder", "pasta", 0, -1, false, true},
        {"a full disk from the start", "cheio", 1, 0, true, false},
        {"a disk that fills up during the run", "enchendo", 1, 8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a folder of its own, so files of one case cannot affect the next.
        const QString folder = dir.filePath(QString::fromUtf8(c.folder)) + u'/';
        QDir().mkpath(folder);
        std::unique_ptr<FullFolder> disk;
        // Any roomKb of 0 or more mounts a FullFolder on the case's folder; when it cannot be
        // mounted GTEST_SKIP ends the whole test, skipping the remaining cases too.
        if (c.roomKb >= 0) {
            disk = std::make_unique<FullFolder>(folder, QMap<QString, QByteArray>{}, c.megabytes,
                                                c.roomKb);
            if (!disk->mounted()) GTEST_SKIP() << disk->whyNot().toStdString();
        }
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        // Closes both files at the end of every iteration, through the continue statements as
        // well.
        const auto closed = qScopeGuard([&] {
            std::fclose(out);
            std::fclose(err);
        });
        // Kept outside the block so the file can still be checked once the log is destroyed.
        QString path;
        {
            ConsoleOutput console(out, err, [] { return std::int64_t{0}; });
            // Made after the folder exists and, for the full cases, after the FullFolder is
            // mounted on it.
            ExecutionLog log(folder, start);
            path = log.path();
            EXPECT_EQ(path, folder + QStringLiteral("Log_Execucao_2026-12-12_02-00-05.txt"));
            // From here each printed line is also handed to the log.
            console.followWith(followerOf(log));
            int linesWhole = 0;
            for (int i = 0; i < 30; ++i) {
                console.line(QStringLiteral("%1 %2").arg(i).arg(line));
                // Stops at the first line the log could not write in full; linesWhole counts the
                // lines written before it.
                if (!log.whole()) break;
                ++linesWhole;
                // Each line is in the file as soon as it is printed.
                EXPECT_EQ(fileText(path), console.transcript());
            }
            // What the console said on its error stream, where the log's failure is reported.
            const QString said = readAll(err);
            if (c.roomKb < 0) {
                EXPECT_TRUE(log.whole());
                EXPECT_TRUE(said.isEmpty()) << said.toStdString();
                // An ordinary folder: no failure to check and no room to give back.
                continue;
            }
            EXPECT_FALSE(log.whole());
            // A disk full from the start refuses the first line (linesWhole is 0); the filling
            // disk takes some lines first.
            EXPECT_EQ(linesWhole == 0, c.toldAtTheFirstLine) << linesWhole;
            // Said once, at once, with the file and the cause.
            EXPECT_EQ(said.count(QStringLiteral("Erro: o log desta execução não pode ser gravado")),
                      1)
                << said.toStdString();
            EXPECT_TRUE(said.contains(path + QStringLiteral(": o disco está cheio (No space left "
                                                            "on device)")))
                << said.toStdString();
            // Whole lines only: what the file holds is how the transcript began.
            const QString held = fileText(path);
            // The file holds a beginning of the transcript that ends with a line feed, so no half
            // line is left in it.
            EXPECT_TRUE(console.transcript().startsWith(held));
            EXPECT_TRUE(held.isEmpty() || held.endsWith(u'\n'));
            EXPECT_EQ(!held.isEmpty(), c.someLinesWritten);
            if (!c.someLinesWritten) continue;
            // Room again: the next line brings everything missed, and the log is whole.
            QFile::remove(folder + QStringLiteral("enchimento"));
            console.line(QStringLiteral("Fim."));
            // One more line brings every line missed, so the file matches the transcript again.
            EXPECT_TRUE(log.whole());
            EXPECT_EQ(fileText(path), console.transcript());
        }
        // A log of which nothing could be written leaves no empty file.
        EXPECT_EQ(QFile::exists(path), c.someLinesWritten);
    }
}

}  // namespace patrimonio::test
