#include "cli/ConsoleHost.h"

#include <QThread>

#include "cli/Console.h"
#include "core/ErrorLogFile.h"
#include "core/ErrorText.h"

namespace patrimonio {

namespace {

// A wait is cut in slices this long, so that the progress line goes on counting down.
constexpr int kSliceMs = 250;

}  // namespace

ConsoleHost::ConsoleHost(ConsoleOutput& out, QString quality, QString skipList, bool sim,
                         QString simOption)
    : out_(out),
      quality_(std::move(quality)),
      skipList_(std::move(skipList)),
      sim_(sim),
      simOption_(std::move(simOption)) {}

void ConsoleHost::beginRun() {
    progress_.reset();
    status_.clear();
    work_.clear();
    statusesSaid_.clear();
}

void ConsoleHost::endRun(bool ranToItsEnd) {
    if (progress_ && ranToItsEnd) {
        progress_->finish();
        refreshProgress(true);
    }
    out_.endProgress();
    progress_.reset();
}

void ConsoleHost::setStatus(const QString& text) {
    if (text == status_) return;
    status_ = text;
    work_.clear();
    // A step sets its texts again at each page or batch: the console says each once a run,
    // and the progress line shows the one of the moment.
    if (!statusesSaid_.contains(text)) {
        statusesSaid_.insert(text);
        out_.line(text);
    }
    refreshProgress();
}

void ConsoleHost::setWork(const QString& text) {
    work_ = text;
    refreshProgress();
}

void ConsoleHost::pause(int milliseconds) {
    for (int left = milliseconds; left > 0; left -= kSliceMs) {
        QThread::msleep(static_cast<unsigned long>(std::min(left, kSliceMs)));
        refreshProgress();
    }
    if (progress_) progress_->paused();
    refreshProgress();
}

void ConsoleHost::waitResponsive(const std::function<bool(int)>& finished) {
    while (!finished(kSliceMs)) refreshProgress();
}

void ConsoleHost::setLogText(const QString& text) {
    // The log view grows by an asset code at a time ("12 - 40"): the console prints what came.
    QString added = text.startsWith(log_) ? text.mid(log_.size()) : text;
    log_ = text;
    if (added.startsWith(QLatin1String(" - "))) added = added.mid(3);
    if (!added.isEmpty()) out_.line(added);
}

void ConsoleHost::appendLogLine(const QString& line) {
    // As the window's view: a line of its own, unless the last line is an empty one.
    if (!log_.isEmpty() && !log_.endsWith(u'\n')) log_ += u'\n';
    log_ += line;
    // An empty line only ends the lines before it in the view.
    if (!line.isEmpty()) out_.line(line);
}

void ConsoleHost::planned(const RunWork& work) {
    progress_.emplace(work);
    refreshProgress();
}

void ConsoleHost::rowsDone(std::int64_t rows, std::int64_t photoBytes) {
    if (progress_) progress_->advance(rows, photoBytes);
    refreshProgress();
}

void ConsoleHost::refreshProgress(bool now) {
    stopRequested();  // says at once that a stop was heard
    if (!progress_) return;
    QString line = progress_->line();
    if (!status_.isEmpty()) line += QStringLiteral(" · ") + status_;
    if (!work_.isEmpty()) line += u' ' + work_;
    out_.progress(line, now);
}

void ConsoleHost::showMessage(const QString& text) {
    out_.line(text);
}

void ConsoleHost::showError(std::exception_ptr error) {
    if (const std::optional<QString> text = shownErrorText(error)) {
        out_.errorLine(QStringLiteral("Erro: ") + *text);
    }
}

bool ConsoleHost::askYesNo(const QString& question) {
    out_.line(question);
    if (sim_) {
        out_.line(QStringLiteral("Resposta: Sim (%1).").arg(simOption_));
    } else {
        out_.line(
            QStringLiteral("Resposta: Não (a resposta padrão; %1 responde Sim).").arg(simOption_));
    }
    return sim_;
}

bool ConsoleHost::stopRequested() const {
    const StopSignal stop = stopSignal();
    if (stop == StopSignal::None) return false;
    if (!stopNoted_) {
        stopNoted_ = true;
        out_.line(QStringLiteral("Parada pedida (%1): a execução para no próximo ponto em que "
                                 "nada fica pela metade.")
                      .arg(stop == StopSignal::Interrupt ? QStringLiteral("SIGINT")
                                                         : QStringLiteral("SIGTERM")));
    }
    return true;
}

void ConsoleHost::saveLog() {
    out_.line(saveErrorLog(log_));
}

}  // namespace patrimonio
