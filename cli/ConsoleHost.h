#pragma once
// The runs' host on the command line: what a run reports goes to the console (status texts,
// log lines and messages in the window's words, the whole run's progress), and what it asks is
// answered without a person. A message that needs an OK is printed, not waited on; the one
// question of each mode (the way back after an import, the compaction after a pass) takes its
// default "Não" unless the command line said "Sim". A stop is asked with SIGINT or SIGTERM.
//
// The run reports from a thread of its own while the program's main thread keeps the
// progress line going (tick): the console and what it shows are reached under one lock.
//
// One host serves every run of a command line: its log view holds the lines of all of them, as
// the window's does over its life, and is what Log_Imagens_Com_Erro.txt saves.

#include <QSet>
#include <QString>
#include <optional>

#include "cli/ConsoleOutput.h"
#include "core/GaugeModel.h"
#include "core/RunHost.h"
#include "core/Worker.h"

namespace patrimonio {

class ConsoleHost : public RunHost {
public:
    // `sim` answers the run's question "Sim"; `simOption` is the option that says so, named in
    // the answer printed.
    ConsoleHost(ConsoleOutput& out, QString quality, QString skipList, bool sim, QString simOption);

    // Around each run: its progress starts afresh; at its end it shows 100 % when it ran to
    // its end, and the progress line is ended.
    void beginRun();
    void endRun(bool ranToItsEnd);
    // From the main thread while the run works: the progress line goes on (its time left
    // runs down between reports), and a stop just asked is acknowledged at once.
    void tick();

    // RunReport.
    void setStatus(const QString& text) override;
    void setWork(const QString& text) override;
    void setGaugeMinimum(int value) override;
    void setGaugeMaximum(int value) override;
    void setGaugeProgress(int value) override;
    int gaugeMaximum() const override;
    int gaugeProgress() const override;
    void pause(int milliseconds) override;
    void showPhoto(const PhotoView&) override {}
    QString logText() const override;
    void setLogText(const QString& text) override;
    void appendLogLine(const QString& line) override;
    void note(const QString& line) override;
    void planned(const RunWork& work) override;
    void rowsDone(std::int64_t rows, std::int64_t photoBytes) override;

    // RunQuestions.
    void showMessage(const QString& text) override;
    void showError(std::exception_ptr error) override;
    bool askYesNo(const QString& question) override;
    QString qualityText() const override { return quality_; }
    QString skipListText() const override { return skipList_; }
    bool stopRequested() const override;
    void saveLog() override;
    void saveLogAgain() override;

    // A line of the command line's own (not a run's), to standard output.
    void say(const QString& text);

private:
    struct Shown {
        explicit Shown(ConsoleOutput& o) : out(o) {}
        ConsoleOutput& out;
        GaugeModel gauge;
        QString log;  // the log view's whole text
        QString status;
        QSet<QString> statusesSaid;  // this run's
        QString work;
        std::optional<RunProgress> progress;
        bool stopNoted = false;
    };
    // Under the lock: the progress line, drawn when due (or `now`).
    static void refreshProgress(Shown& s, bool now = false);
    // Under the lock: says once that a stop was asked; whether one was.
    static bool noteStop(Shown& s);

    const QString quality_;
    const QString skipList_;
    const bool sim_;
    const QString simOption_;
    mutable Monitor<Shown> shown_;
};

}  // namespace patrimonio
