/*
 * Carries a run's reports and questions to the console through shown_, a lock-guarded Shown, so
 * the run's thread and the main thread's ticks never write at once. Status, work, planned and
 * done-row changes redraw one progress line. Log growth and messages become lines of their own.
 * Reports that redraw also check for a stop.
 */
#include "cli/ConsoleHost.h"

#include <QThread>

#include "cli/Console.h"
#include "core/ErrorLogFile.h"
#include "core/ErrorText.h"

namespace patrimonio {

ConsoleHost::ConsoleHost(ConsoleOutput& out, QString quality, QString skipList, bool sim,
                         QString simOption)
    : quality_(std::move(quality)),
      skipList_(std::move(skipList)),
      sim_(sim),
      simOption_(std::move(simOption)),
      shown_(out) {}

// Checks for a stop before the early return, so a stop is announced even before planned has made a
// progress. The line joins the progress, " · " and the status, then a space and the work.
void ConsoleHost::refreshProgress(Shown& s, bool now) {
    noteStop(s);
    if (!s.progress) return;
    QString line = s.progress->line();
    if (!s.status.isEmpty()) line += QStringLiteral(" · ") + s.status;
    if (!s.work.isEmpty()) line += u' ' + s.work;
    s.out.progress(line, now);
}

// Answers true on every call after a stop, but prints the notice only once for all runs, since
// beginRun never resets stopNoted.
bool ConsoleHost::noteStop(Shown& s) {
    const StopSignal stop = stopSignal();
    if (stop == StopSignal::None) return false;
    if (!s.stopNoted) {
        s.stopNoted = true;
        s.out.line(QStringLiteral("Parada pedida (%1): a execução para no próximo ponto em que "
                                  "nada fica pela metade.")
                       .arg(stop == StopSignal::Interrupt ? QStringLiteral("SIGINT")
                                                          : QStringLiteral("SIGTERM")));
    }
    return true;
}

// Clearing statusesSaid lets each status be printed once again in the next run, while the gauge,
// the log and stopNoted carry over between runs.
void ConsoleHost::beginRun() {
    shown_.change([](Shown& s) {
        s.progress.reset();
        s.status.clear();
        s.statusesSaid.clear();
        s.work.clear();
    });
}

// Only a run that reached its end is set to 100 % and drawn at once, past the redraw interval. The
// progress is reset either way.
void ConsoleHost::endRun(bool ranToItsEnd) {
    shown_.change([&](Shown& s) {
        if (s.progress && ranToItsEnd) {
            s.progress->finish();
            refreshProgress(s, true);
        }
        s.out.endProgress();
        s.progress.reset();
    });
}

// ConsoleOutput limits how often the line is drawn, so most ticks draw nothing but still see a new
// stop.
void ConsoleHost::tick() {
    shown_.change([](Shown& s) { refreshProgress(s); });
}

void ConsoleHost::setStatus(const QString& text) {
    shown_.change([&](Shown& s) {
        // A repeated status keeps its work text, and a new status drops the work of the step
        // before.
        if (text == s.status) return;
        s.status = text;
        s.work.clear();
        // A step sets its texts again at each page or batch: the console says each once a
        // run, and the progress line shows the one of the moment.
        if (!s.statusesSaid.contains(text)) {
            s.statusesSaid.insert(text);
            s.out.line(text);
        }
        refreshProgress(s);
    });
}

void ConsoleHost::setWork(const QString& text) {
    shown_.change([&](Shown& s) {
        s.work = text;
        refreshProgress(s);
    });
}

void ConsoleHost::setGaugeMinimum(int value) {
    shown_.change([&](Shown& s) { s.gauge.setMinimum(value); });
}
void ConsoleHost::setGaugeMaximum(int value) {
    shown_.change([&](Shown& s) { s.gauge.setMaximum(value); });
}
void ConsoleHost::setGaugeProgress(int value) {
    shown_.change([&](Shown& s) { s.gauge.setProgress(value); });
}
int ConsoleHost::gaugeMaximum() const {
    return shown_.read([](const Shown& s) { return s.gauge.maximum(); });
}
int ConsoleHost::gaugeProgress() const {
    return shown_.read([](const Shown& s) { return s.gauge.progress(); });
}

// Sleeps before taking the lock, so ticks and other reports are not held up by the pause.
void ConsoleHost::pause(int milliseconds) {
    // The seeded pause, as long as the window's.
    QThread::msleep(static_cast<unsigned long>(milliseconds));
    shown_.change([](Shown& s) {
        if (s.progress) s.progress->paused();
        refreshProgress(s);
    });
}

QString ConsoleHost::logText() const {
    return shown_.read([](const Shown& s) { return s.log; });
}

void ConsoleHost::setLogText(const QString& text) {
    shown_.change([&](Shown& s) {
        // The log view grows by an asset code at a time ("12 - 40"): the console says what
        // came.
        QString added = text.startsWith(s.log) ? text.mid(s.log.size()) : text;
        s.log = text;
        // Example: log "12", new text "12 - 40" leaves " - 40", and "40" is printed. A text that
        // does not extend the log is printed whole.
        if (added.startsWith(QLatin1String(" - "))) added = added.mid(3);
        if (!added.isEmpty()) s.out.line(added);
    });
}

void ConsoleHost::appendLogLine(const QString& line) {
    shown_.change([&](Shown& s) {
        // As the window's view: a line of its own, unless the last line is an empty one.
        if (!s.log.isEmpty() && !s.log.endsWith(u'\n')) s.log += u'\n';
        s.log += line;
        // An empty line only ends the lines before it in the view.
        if (!line.isEmpty()) s.out.line(line);
    });
}

void ConsoleHost::note(const QString& line) {
    say(line);
}

// Without planned there is no progress, so rowsDone and pause advance nothing and no progress line
// is drawn.
void ConsoleHost::planned(const RunWork& work) {
    shown_.change([&](Shown& s) {
        s.progress.emplace(work);
        refreshProgress(s);
    });
}

void ConsoleHost::rowsDone(std::int64_t rows, std::int64_t photoBytes) {
    shown_.change([&](Shown& s) {
        if (s.progress) s.progress->advance(rows, photoBytes);
        refreshProgress(s);
    });
}

void ConsoleHost::showMessage(const QString& text) {
    say(text);
}

void ConsoleHost::say(const QString& text) {
    shown_.change([&](Shown& s) { s.out.line(text); });
}

void ConsoleHost::showError(std::exception_ptr error) {
    if (const std::optional<QString> text = shownErrorText(error)) {
        shown_.change([&](Shown& s) { s.out.errorLine(QStringLiteral("Erro: ") + *text); });
    }
}

// Nothing is read from input; both the question and the preset answer are printed, so the
// transcript shows what was decided.
bool ConsoleHost::askYesNo(const QString& question) {
    say(question);
    say(sim_ ? QStringLiteral("Resposta: Sim (%1).").arg(simOption_)
             : QStringLiteral("Resposta: Não (a resposta padrão; %1 responde Sim).")
                   .arg(simOption_));
    return sim_;
}

bool ConsoleHost::stopRequested() const {
    // Uses change, not read, because noteStop may print and set stopNoted.
    return shown_.change([](Shown& s) { return noteStop(s); });
}

// The text saveErrorLog returns is printed here, while saveLogAgain saves the same log text
// silently.
void ConsoleHost::saveLog() {
    say(saveErrorLog(logText()));
}

void ConsoleHost::saveLogAgain() {
    // The lines it adds have been printed as they came.
    saveErrorLog(logText());
}

}  // namespace patrimonio
