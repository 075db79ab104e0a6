/*
 * Carries a run's reports and questions from the run's thread to the window. Report setters fill
 * pending_ and deliver at once or through the frame throttle, and the emitted frame is applied by
 * show on the window's thread. ask delivers first, then publishes the question under a new number
 * in asking_, emits asked and sleeps until answer clears it. finish marks asking_ as ended, which
 * lets answerUntilEnded return.
 */
#include "app/RunChannel.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <exception>

#include "app/ErrorDialog.h"
#include "app/TFrmImportador.h"

namespace patrimonio {

namespace {

// On the window's thread.
void show(TFrmImportador& window, const RunFrame& frame) {
    // Edits are applied in the order reported: a replace followed by two appends leaves the
    // replaced text plus those two lines.
    for (const RunFrame::LogEdit& edit : frame.log) {
        if (edit.replace) {
            window.setLogText(edit.text);
        } else {
            window.appendLogLine(edit.text);
        }
    }
    // Fields the run left unset since the last frame leave the window's current value alone.
    if (frame.status) window.setStatus(*frame.status);
    if (frame.work) window.setWork(*frame.work);
    if (frame.gauge) window.setGaugeModel(*frame.gauge);
    if (frame.photo) window.showPicture(*frame.photo);
    if (frame.progressLine) window.setProgressLine(*frame.progressLine);
}

}  // namespace

RunChannel::RunChannel(TFrmImportador& window, QString quality, QString skipList)
    : window_(window),
      quality_(std::move(quality)),
      skipList_(std::move(skipList)),
      pauseOnWindow_(static_cast<bool>(window.seams().pause)),
      // A step reads the gauge the last one left.
      gauge_(window.gaugeModel()) {
    // Each crossing is counted on both sides: deliver counts it before emitting, and this slot
    // counts it on receipt.
    connect(this, &RunChannel::reported, &window, [this](const RunFrame& frame) {
        cross();
        show(window_, frame);
    });
    // The window is the context object, so a call emitted from the run's thread runs answer on the
    // window's thread.
    connect(this, &RunChannel::asked, &window, [this](quint64 number) { answer(number); });
}

void RunChannel::setStatus(const QString& text) {
    pending_.status = text;
    deliver();
}

void RunChannel::setWork(const QString& text) {
    pending_.work = text;
    deliverIfDue();
}

void RunChannel::setGaugeMinimum(int value) {
    gauge_.setMinimum(value);
    // The frame carries the whole model: a maximum of 200 and then a progress of 50, set within
    // one frame, arrive together as 200 and 50.
    pending_.gauge = gauge_;
    deliverIfDue();
}

void RunChannel::setGaugeMaximum(int value) {
    gauge_.setMaximum(value);
    pending_.gauge = gauge_;
    deliverIfDue();
}

void RunChannel::setGaugeProgress(int value) {
    gauge_.setProgress(value);
    pending_.gauge = gauge_;
    deliverIfDue();
}

void RunChannel::pause(int milliseconds) {
    // The run waits; the window goes on painting (the pause's status text among the rest).
    if (pauseOnWindow_) {
        // ask sends pending reports first, so the status the run just set is painted before the
        // seam's pause holds the window.
        ask([&] {
            window_.paintStatusNow();
            window_.seams().pause(milliseconds);
        });
    } else {
        deliver();
        QThread::msleep(static_cast<unsigned long>(milliseconds));
    }
    if (progress_) {
        progress_->paused();
        refreshProgress(false);
    }
}

void RunChannel::planned(const RunWork& work) {
    progress_.emplace(work);
    refreshProgress(true);
}

void RunChannel::rowsDone(std::int64_t rows, std::int64_t photoBytes) {
    if (!progress_) return;
    progress_->advance(rows, photoBytes);
    refreshProgress(false);
}

void RunChannel::refreshProgress(bool now) {
    if (!progressRefresh_.due() && !now) return;
    pending_.progressLine = progress_->line();
    deliver();
}

void RunChannel::waitOnWorkers(const std::function<void()>& wait) {
    deliver();
    waitingForPhotos_ = true;
    // The guard clears the flag even when wait throws.
    const auto notWaiting = qScopeGuard([this] { waitingForPhotos_ = false; });
    wait();
}

void RunChannel::showPhoto(const PhotoView& photo) {
    if (photo.width <= 0 || photo.height <= 0 || photo.rgb == nullptr) {
        // An unusable picture clears the box at once, outside the throttle, and leaves photoTaken_
        // as it was.
        pending_.photo = QImage();
    } else {
        // Pictures that come faster than the box refreshes are skipped; an empty box never.
        const Clock::time_point now = Clock::now();
        // With pictures at 0, 100 and 300 ms, the one at 100 is skipped (100 < 250) and the one at
        // 300 is taken.
        if (photoTaken_ && now - *photoTaken_ < std::chrono::milliseconds(kPhotoRefreshMs)) {
            return;
        }
        photoTaken_ = now;
        // The picture is only lent: the window is sent a copy.
        pending_.photo =
            QImage(photo.rgb, photo.width, photo.height, 3 * photo.width, QImage::Format_RGB888)
                .copy();
    }
    deliver();
}

QString RunChannel::logText() const {
    QString text;
    // Read through ask so the text includes every log edit still pending.
    ask([&] { text = window_.logText(); });
    return text;
}

void RunChannel::setLogText(const QString& text) {
    pending_.log.push_back({true, text});
    deliver();
}

void RunChannel::appendLogLine(const QString& line) {
    pending_.log.push_back({false, line});
    deliver();
}

void RunChannel::showMessage(const QString& text) {
    ask([&] { window_.showMessage(text); });
}

void RunChannel::showError(std::exception_ptr error) {
    ask([&] {
        window_.paintStatusNow();
        showErrorDialog(error);
    });
}

bool RunChannel::askYesNo(const QString& question) {
    bool sim = false;
    ask([&] { sim = window_.askYesNo(question); });
    return sim;
}

bool RunChannel::stopRequested() const {
    return window_.stopRequested();
}

void RunChannel::saveLog() {
    ask([&] { window_.saveLogForRun(); });
}

void RunChannel::saveLogAgain() {
    ask([&] { window_.saveLogQuietly(); });
}

void RunChannel::deliverIfDue() {
    // With a frame sent 10 ms ago the values wait; at 16 ms they go.
    if (Clock::now() - lastFrame_ >= std::chrono::milliseconds(kFrameMs)) deliver();
}

void RunChannel::deliver() const {
    if (pending_.empty()) return;
    // pending_ is emptied before the emit, so a report made during a direct call on the same
    // thread starts a new frame.
    const RunFrame frame = std::exchange(pending_, RunFrame());
    lastFrame_ = Clock::now();
    cross();
    emit reported(frame);
}

void RunChannel::ask(const std::function<void()>& question) const {
    // Delivering first puts the question behind every report made before it.
    deliver();
    std::exception_ptr error;
    const std::function<void()> answer = [&] {
        try {
            question();
        } catch (...) {
            error = std::current_exception();
        }
    };
    // On the window's own thread, waiting would block the thread that must answer, so the question
    // runs here.
    if (QThread::currentThread() == window_.thread()) {
        answer();
    } else {
        // A fresh number lets answer ignore a queued call left over from an earlier question.
        const quint64 number = asking_.change([&](Asking& a) {
            a.question = &answer;
            return ++a.number;
        });
        emit asked(number);
        // answer is a local; its address in asking_ stays valid because this call waits until it
        // is cleared.
        asking_.waitUntil([](const Asking& a) { return a.question == nullptr; });
    }
    if (error) std::rethrow_exception(error);
}

void RunChannel::answer(quint64 number) const {
    const std::function<void()>* question = asking_.change([&](Asking& a) {
        const bool waiting = a.question && a.number == number && !a.answering;
        if (waiting) a.answering = true;
        return waiting ? a.question : nullptr;
    });
    if (!question) return;
    (*question)();
    asking_.change([](Asking& a) {
        a.question = nullptr;
        a.answering = false;
    });
}

void RunChannel::answerUntilEnded() {
    for (;;) {
        // Wakes when the run ends or when a question waits that nobody is answering yet.
        const auto [ended, number] = asking_.waitThen(
            [](const Asking& a) { return a.ended || (a.question && !a.answering); },
            [](const Asking& a) { return std::pair(a.ended, a.number); });
        if (ended) return;
        // What the run reported before it, and its own queued call, in order.
        QCoreApplication::sendPostedEvents(&window_, QEvent::MetaCall);
        // Its call not queued yet: answered here.
        answer(number);
    }
}

void RunChannel::finish(const RunOutcome& outcome, std::exception_ptr error) {
    // A completed import or a finished photo pass without an error counts as run to its end.
    const bool ranToItsEnd = !error && (outcome.importEnd == ImportEnd::Completed ||
                                        outcome.passEnd == PhotoPassEnd::Finished);
    if (progress_ && ranToItsEnd) {
        progress_->finish();
        refreshProgress(true);
    }
    deliver();
    // Marking ended releases answerUntilEnded; the final frame was emitted before it.
    asking_.change([](Asking& a) { a.ended = true; });
    emit ended();
}

}  // namespace patrimonio
