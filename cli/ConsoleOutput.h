#pragma once
// The terminal side of a command-line run. What the window would show goes to standard output,
// line by line, as it happens; errors to standard error; the progress line to standard error
// as well, rewritten in place on a terminal, or written as a line of its own every few seconds
// when standard error is a file (cron's mail, a redirection), so that a log holds a few lines
// a minute and not one per row. Everything but the progress is also kept as the run's
// transcript, for its log file.

#include <QString>
#include <cstdio>
#include <functional>

#include "core/RunProgress.h"

namespace patrimonio {

class ConsoleOutput {
public:
    // On a file, a progress line at most this often.
    static constexpr std::int64_t kFileProgressMs = 5000;
    // On a terminal, the line is redrawn at most this often.
    static constexpr std::int64_t kTerminalProgressMs = 250;

    ConsoleOutput(std::FILE* out = stdout, std::FILE* err = stderr,
                  MsClock clock = steadyMsClock());
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // A text of one or more lines to standard output.
    void line(const QString& text);
    // An error, to standard error.
    void errorLine(const QString& text);
    // The progress line now; written when due: on a terminal at most every
    // kTerminalProgressMs, to a file every kFileProgressMs; at once with `now` (a run's last).
    void progress(const QString& text, bool now = false);
    // The progress line is done with: a terminal's line is ended, so that what follows starts
    // below it.
    void endProgress();

    // Everything written but the progress, as lines.
    const QString& transcript() const { return transcript_; }

    // What follows the transcript as it grows (the run's log file): called now and after each
    // line with the whole transcript. What it returns, when not empty, is an error of its own
    // (the log cannot be written), written to standard error at once.
    using Follower = std::function<QString(const QString& transcript)>;
    void followWith(Follower follower);

private:
    void write(std::FILE* stream, const QString& text);
    void clearProgress();
    void drawProgress();
    void added();

    std::FILE* out_;
    std::FILE* err_;
    MsClock clock_;
    const bool errIsTerminal_;
    QString transcript_;
    Follower follower_;
    QString progress_;            // the line last asked for
    bool progressShown_ = false;  // on a terminal: the line is on screen now
    std::optional<std::int64_t> lastProgressMs_;
};

}  // namespace patrimonio
