#include "cli/UnattendedRuns.h"

#include <QDateTime>
#include <QDir>
#include <QThread>
#include <exception>
#include <optional>

#include "cli/Console.h"
#include "cli/ConsoleHost.h"
#include "cli/ExecutionLog.h"
#include "core/AppPaths.h"
#include "core/ErrorText.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "runs/RunSession.h"
#include "runs/Simulation.h"

namespace patrimonio {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// How often the main thread looks at the run and refreshes its progress line.
constexpr int kTickMs = 100;

QString moment(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A field filled as the operator fills it in the window: it connects at once, and a database
// that cannot be opened says why in the words its red field would show.
bool fillField(RunSession& session, ConsoleHost& host, ConsoleOutput& out, DatabaseField field,
               bool photoOnly, const QString& path, QString* why = nullptr) {
    const RunSession::ConnectAttempt attempt = session.connectField(field, photoOnly, path);
    if (attempt.result == RunSession::Attempt::Failed) {
        const QString caption = field == DatabaseField::Source
                                    ? QStringLiteral("O banco com as informações")
                                    : QStringLiteral("O banco a ser atualizado");
        out.errorLine(QStringLiteral("%1 (%2) não pode ser aberto: %3")
                          .arg(caption, native(path), attempt.failure->text()));
        // The summary gives one line per database: the reason's first; the way that some
        // reasons go on with is printed above.
        if (why) *why = attempt.failure->reason.section(u'\n', 0, 0);
        return false;
    }
    if (photoOnly) {
        host.showMessage(QStringLiteral("Conectado."));
    } else {
        host.showMessage(QStringLiteral("Conectado a base de dados: ") + fileNameOf(path));
    }
    return true;
}

struct RunEnd {
    RunOutcome outcome;
    std::exception_ptr error;
    ExitCode code = ExitCode::Done;
};

// One whole run, as the run button starts it, and what the window does after it, said instead
// of shown.
RunEnd runOnce(Worker& worker, RunSession& session, ConsoleHost& host, bool photoOnly,
               const QString& source, const QString& target, int photoWorkers) {
    RunEnd end;
    host.beginRun();
    // The run works on a thread of its own, as under the window; this thread keeps the
    // progress line going and hears a stop at once.
    worker.start([&] { session.run(photoOnly, source, target, host, photoWorkers, end.outcome); });
    while (worker.busy()) {
        QThread::msleep(kTickMs);
        host.tick();
        // A statement that waits or runs long is cancelled, so that the stop is honoured
        // within moments; asked again at each tick until the run has stopped.
        if (stopSignal() != StopSignal::None) session.cancel();
    }
    try {
        worker.wait();
    } catch (...) {
        end.error = std::current_exception();
    }
    const RunOutcome& o = end.outcome;
    host.endRun(!end.error &&
                (o.importEnd == ImportEnd::Completed || o.passEnd == PhotoPassEnd::Finished));
    if (!end.error && o.importEnd == ImportEnd::Completed) host.showMessage(o.completion);
    // A run that asked something after its error has shown it already.
    if (end.error && !o.errorShown) host.showError(end.error);
    end.code = exitCodeOf(o, end.error, stopSignal());
    return end;
}

// One database's line of the summary at the end of a photo command.
QString passSummary(const RunEnd& end) {
    const RunOutcome& o = end.outcome;
    const QString counts = QStringLiteral("%1 fotos gravadas, %2 não tratadas")
                               .arg(o.photosWritten)
                               .arg(o.photosFailed);
    const QString error = end.error ? shownErrorText(end.error).value_or(QString()) : QString();
    switch (end.code) {
        case ExitCode::Done:
            return QStringLiteral("feito: %1.").arg(counts);
        case ExitCode::DoneWithFailures:
            return QStringLiteral(
                       "feito, com fotos não tratadas (listadas em "
                       "Log_Imagens_Com_Erro.txt): %1.")
                .arg(counts);
        case ExitCode::CouldNotStart:
            return error.isEmpty() ? QStringLiteral("não começou.")
                                   : QStringLiteral("não começou: %1").arg(error);
        case ExitCode::StoppedOrFailed:
            return error.isEmpty() ? QStringLiteral("parado (SIGTERM): %1.").arg(counts)
                                   : QStringLiteral("falhou no meio (%1): %2").arg(counts, error);
        case ExitCode::Interrupted:
            return QStringLiteral("parado por SIGINT: %1.").arg(counts);
        case ExitCode::BadArguments:
            break;
    }
    return {};
}

ExitCode runImport(const CommandLine& c, Worker& worker, ConsoleHost& host, ConsoleOutput& out,
                   int photoWorkers) {
    RunSession session;
    session.setSimulation(c.simulate);
    const bool sourceOpen = fillField(session, host, out, DatabaseField::Source, false, c.source);
    const bool targetOpen = fillField(session, host, out, DatabaseField::Target, false, c.target);
    if (!sourceOpen || !targetOpen) return ExitCode::CouldNotStart;
    const RunEnd end = runOnce(worker, session, host, false, c.source, c.target, photoWorkers);
    if (end.code == ExitCode::Interrupted || end.code == ExitCode::StoppedOrFailed) {
        if (stopSignal() != StopSignal::None && !end.error) {
            host.say(c.simulate
                         ? simulationLine(
                               QStringLiteral("Simulação parada a pedido; nada foi alterado."))
                         : QStringLiteral("Importação parada a pedido; o log acima diz onde."));
        }
    }
    return end.code;
}

ExitCode runPhotoPasses(const CommandLine& c, Worker& worker, ConsoleHost& host, ConsoleOutput& out,
                        int photoWorkers) {
    ExitCode code = ExitCode::Done;
    QStringList summary;
    const int count = static_cast<int>(c.databases.size());
    for (int i = 0; i < count; ++i) {
        const QString& database = c.databases[i];
        const QString name = native(database);
        if (stopSignal() != StopSignal::None) {
            summary << QStringLiteral("%1: não executado, a parada foi pedida antes.").arg(name);
            continue;
        }
        // In the log view too, so that Log_Imagens_Com_Erro.txt says whose codes follow.
        host.appendLogLine(QStringLiteral("Banco %1 de %2: %3").arg(i + 1).arg(count).arg(name));
        // Each database in a session of its own: a pass leaves nothing to the next one.
        RunSession session;
        session.setSimulation(c.simulate);
        QString why;
        if (!fillField(session, host, out, DatabaseField::Target, true, database, &why)) {
            code = worse(code, ExitCode::CouldNotStart);
            summary << QStringLiteral("%1: não começou: %2").arg(name, why);
        } else {
            const RunEnd end =
                runOnce(worker, session, host, true, QString(), database, photoWorkers);
            code = worse(code, end.code);
            const QString said = QStringLiteral("%1: %2").arg(name, passSummary(end));
            summary << (c.simulate ? simulationLine(said) : said);
        }
    }
    host.say(QStringLiteral("Resumo:"));
    for (const QString& line : summary) host.say(QStringLiteral("  ") + line);
    return code;
}

}  // namespace

ExitCode runUnattended(const CommandLine& command, const QStringList& arguments, ConsoleOutput& out,
                       int photoWorkers) {
    const QDateTime start = QDateTime::currentDateTime();
    // Where the photos, the copies and the logs go, by the window's rule; a run that could
    // write none of them starts nothing.
    const FilesFolder files = chooseFilesFolder();
    if (!files.problem.isEmpty()) {
        out.errorLine(QStringLiteral("Erro: ") + errorDialogText(files.problem));
        out.line(QStringLiteral("Código de saída %1.").arg(exitCodeText(ExitCode::CouldNotStart)));
        return ExitCode::CouldNotStart;
    }
    // The log follows the terminal line by line from here: a run killed in the night leaves
    // what it said; one that cannot be written is said now, not only at the end.
    ExecutionLog log(files.path, start);
    out.followWith(followerOf(log));
    QStringList shown = arguments;
    if (!shown.isEmpty()) shown[0] = QStringLiteral("importador");
    out.line(QStringLiteral("%1 — início em %2.").arg(shown.join(u' '), moment(start)));
    out.line(QStringLiteral("Log desta execução: %1").arg(native(log.path())));

    ExitCode code = ExitCode::Done;
    {
        Worker worker(Worker::Priority::Normal);
        if (command.command == CommandLine::Command::Import) {
            ConsoleHost host(out, command.quality, QString(), command.restoreOnFailure,
                             QStringLiteral("--voltar-se-falhar"));
            code = runImport(command, worker, host, out, photoWorkers);
        } else {
            ConsoleHost host(out, command.quality, command.skipList, command.compact,
                             QStringLiteral("--compactar"));
            code = runPhotoPasses(command, worker, host, out, photoWorkers);
        }
    }

    // The code is decided before it is printed: the printed code is the one the process ends
    // with. What the operator reads in the morning missing turns a success into a failure; a
    // run that could not start or failed keeps its own code.
    if (!log.whole()) {
        out.errorLine(
            QStringLiteral("Erro: o log desta execução ficou incompleto (%1).").arg(log.failure()));
        if (code == ExitCode::Done || code == ExitCode::DoneWithFailures)
            code = ExitCode::StoppedOrFailed;
    }
    out.line(QStringLiteral("Fim em %1. Código de saída %2.")
                 .arg(moment(QDateTime::currentDateTime()), exitCodeText(code)));
    out.followWith({});
    return code;
}

}  // namespace patrimonio
