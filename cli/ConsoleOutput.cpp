#include "cli/ConsoleOutput.h"

#include "cli/Console.h"

namespace patrimonio {

ConsoleOutput::ConsoleOutput(std::FILE* out, std::FILE* err, MsClock clock)
    : out_(out), err_(err), clock_(std::move(clock)), errIsTerminal_(isTerminal(err)) {}

ConsoleOutput::~ConsoleOutput() {
    endProgress();
}

void ConsoleOutput::write(std::FILE* stream, const QString& text) {
    // UTF-8 whatever the locale: cron runs with none, and the words are Portuguese.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void ConsoleOutput::clearProgress() {
    if (!progressShown_) return;
    write(err_, QStringLiteral("\r\x1b[K"));
    progressShown_ = false;
}

void ConsoleOutput::drawProgress() {
    if (progress_.isEmpty()) return;
    lastProgressMs_ = clock_();
    if (!errIsTerminal_) {
        write(err_, progress_ + u'\n');
        return;
    }
    // One line only: a line wider than the terminal would wrap, and the carriage return would
    // then rewrite only its last row.
    const int columns = terminalColumns(err_) - 1;
    const QString shown = progress_.size() > columns ? progress_.left(columns) : progress_;
    write(err_, QStringLiteral("\r\x1b[K") + shown);
    progressShown_ = true;
}

void ConsoleOutput::line(const QString& text) {
    clearProgress();
    // A message box's line breaks (the pass's summary has CR LF and lone CRs) as a terminal
    // and a text file take them.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    write(out_, lines + u'\n');
    transcript_ += lines + u'\n';
    added();
    if (errIsTerminal_) drawProgress();
}

void ConsoleOutput::errorLine(const QString& text) {
    clearProgress();
    write(err_, text + u'\n');
    transcript_ += text + u'\n';
    added();
    if (errIsTerminal_) drawProgress();
}

void ConsoleOutput::followWith(Follower follower) {
    follower_ = std::move(follower);
    added();
}

void ConsoleOutput::added() {
    if (!follower_) return;
    const QString trouble = follower_(transcript_);
    if (trouble.isEmpty()) return;
    // Kept in the transcript too: a follower that recovers writes it with the lines after it.
    write(err_, trouble + u'\n');
    transcript_ += trouble + u'\n';
}

void ConsoleOutput::progress(const QString& text, bool now) {
    progress_ = text;
    const std::int64_t interval = errIsTerminal_ ? kTerminalProgressMs : kFileProgressMs;
    if (!now && lastProgressMs_ && clock_() - *lastProgressMs_ < interval) return;
    drawProgress();
}

void ConsoleOutput::endProgress() {
    if (progressShown_) write(err_, QStringLiteral("\n"));
    progressShown_ = false;
    progress_.clear();
    lastProgressMs_.reset();
}

}  // namespace patrimonio
