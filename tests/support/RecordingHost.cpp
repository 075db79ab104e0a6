/*
 * Turns every RunHost call into one text line appended to events. Gauge values are also kept in a
 * GaugeModel, so gaugeMaximum and gaugeProgress read back what was set. Pumps, questions and log
 * saves are passed on to the test's hooks when those are set.
 */
#include "RecordingHost.h"

#include "core/Errors.h"

namespace patrimonio::test {

void RecordingHost::setStatus(const QString& text) {
    events << QStringLiteral("status:") + text;
}
void RecordingHost::setWork(const QString& text) {
    events << QStringLiteral("work:") + text;
}

void RecordingHost::setGaugeMinimum(int value) {
    gauge.setMinimum(value);
    events << QStringLiteral("gauge-min:%1").arg(value);
}
void RecordingHost::setGaugeMaximum(int value) {
    gauge.setMaximum(value);
    events << QStringLiteral("gauge-max:%1").arg(value);
}
void RecordingHost::setGaugeProgress(int value) {
    gauge.setProgress(value);
    events << QStringLiteral("gauge:%1").arg(value);
}

void RecordingHost::pumpMessages() {
    events << QStringLiteral("pump");
    if (onPump) onPump();
}

void RecordingHost::pause(int milliseconds) {
    ++pauses;
    events << QStringLiteral("pause:%1").arg(milliseconds);
}

void RecordingHost::waitOnWorkers(const std::function<void()>& wait) {
    ++waits;
    wait();
}

void RecordingHost::showPhoto(const PhotoView& photo) {
    // Only the size is kept, and it is 0x0 when the photo has no pixels, whatever width and height
    // it claims.
    photosShown << QStringLiteral("%1x%2")
                       .arg(photo.rgb ? photo.width : 0)
                       .arg(photo.rgb ? photo.height : 0);
}

bool RecordingHost::askYesNo(const QString& question) {
    events << QStringLiteral("ask:") + question;
    return answer ? answer(question) : false;
}

void RecordingHost::showError(std::exception_ptr error) {
    QString text;
    try {
        // Rethrowing is how the type is read. A silent abort leaves the text empty, an AppError
        // gives its message, and another std::exception gives its what(). Anything else propagates
        // out of showError.
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
    } catch (const AppError& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    }
    events << QStringLiteral("error:") + text;
}

void RecordingHost::showMessage(const QString& text) {
    events << QStringLiteral("message:") + text;
}

void RecordingHost::appendLogLine(const QString& line) {
    // A line break is added only between lines, so text set through setLogText without a final
    // break is continued on a new line.
    if (!log.isEmpty() && !log.endsWith(u'\n')) log += u'\n';
    log += line;
    events << QStringLiteral("log:") + line;
}

void RecordingHost::saveLog() {
    events << QStringLiteral("save-log");
    // If the hook throws, this save is not counted in saves.
    if (onSaveLog) onSaveLog();
    ++saves;
}

void RecordingHost::saveLogAgain() {
    events << QStringLiteral("save-log-again");
    ++savesAgain;
}

QStringList RecordingHost::eventsWith(const QString& prefix) const {
    QStringList out;
    for (const QString& e : events) {
        // For example, the prefix "gauge:" turns the event "gauge:5" into "5", while "gauge-max:9"
        // does not match.
        if (e.startsWith(prefix)) out << e.mid(prefix.size());
    }
    return out;
}

}  // namespace patrimonio::test
