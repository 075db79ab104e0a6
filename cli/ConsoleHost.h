#pragma once
// The runs' host on the command line: what a run reports goes to the console (status texts,
// log lines and messages in the window's words, the whole run's progress), and what it asks is
// answered without a person. A message that needs an OK is printed, not waited on; the one
// question of each mode (the way back after an import, the compaction after a pass) takes its
// default "Não" unless the command line said "Sim". A stop is asked with SIGINT or SIGTERM.
//
// One host serves every run of a command line: its log view holds the lines of all of them, as
// the window's does over its life, and is what Log_Imagens_Com_Erro.txt saves.

#include <QSet>
#include <QString>
#include <optional>

#include "cli/ConsoleOutput.h"
#include "core/GaugeModel.h"
#include "core/RunHost.h"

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

    // RunReport.
    void setStatus(const QString& text) override;
    void setWork(const QString& text) override;
    void setGaugeMinimum(int value) override { gauge_.setMinimum(value); }
    void setGaugeMaximum(int value) override { gauge_.setMaximum(value); }
    void setGaugeProgress(int value) override { gauge_.setProgress(value); }
    int gaugeMaximum() const override { return gauge_.maximum(); }
    int gaugeProgress() const override { return gauge_.progress(); }
    void pause(int milliseconds) override;
    void waitResponsive(const std::function<bool(int)>& finished) override;
    void showPhoto(const PhotoView&) override {}
    QString logText() const override { return log_; }
    void setLogText(const QString& text) override;
    void appendLogLine(const QString& line) override;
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

    // A line of the command line's own (not a run's), to standard output.
    void say(const QString& text) { out_.line(text); }

private:
    void refreshProgress(bool now = false);

    ConsoleOutput& out_;
    const QString quality_;
    const QString skipList_;
    const bool sim_;
    const QString simOption_;
    GaugeModel gauge_;
    QString log_;  // the log view's whole text
    QString status_;
    QSet<QString> statusesSaid_;  // this run's
    QString work_;
    std::optional<RunProgress> progress_;
    mutable bool stopNoted_ = false;
};

}  // namespace patrimonio
