#include "runs/ImportRun.h"

#include <QScopeGuard>

#include "core/Errors.h"
#include "runs/ImportSteps.h"
#include "runs/RunPlan.h"
#include "runs/Simulation.h"

namespace patrimonio {

QString ImportRun::completionMessage(int refusedRows, const QStringList& warnings) {
    QString text = QStringLiteral("Importação concluída.");
    if (refusedRows == 1) {
        text += QStringLiteral(
            "\n1 registro foi recusado pelo banco de destino e está listado no log.");
    } else if (refusedRows > 1) {
        text += QStringLiteral(
                    "\n%1 registros foram recusados pelo banco de destino e estão listados no log.")
                    .arg(refusedRows);
    }
    for (const QString& warning : warnings) text += u'\n' + warning;
    return text;
}

ImportEnd ImportRun::run() {
    runClock_.start();
    report_ = ImportReport{};
    reportLogged_ = false;
    copy_.reset();
    // What the operator types during the run changes nothing in it.
    steps_.quality = host_.qualityText();
    // Nothing is deleted before both databases are known to hold what the run needs, nor
    // before the target is saved whole.
    checkBeforePurge(steps_);
    // A simulation works on a scratch copy of the target: there is nothing to save.
    if (!steps_.simulation) {
        QElapsedTimer copy;
        copy.start();
        copy_ = saveTargetCopy(steps_);
        report_.copyMs = copy.elapsed();
    }
    // What the run will do, for the whole run's progress: counted without reading a photo.
    host_.planned(planImport(steps_.source).work());
    try {
        // Closed before the way back or the report runs, however the steps end.
        if (cancel_) cancel_->open();
        const auto closed = qScopeGuard([this] {
            if (cancel_) cancel_->close();
        });
        QElapsedTimer purge;
        purge.start();
        purgeTarget(steps_);
        report_.purgeMs = purge.elapsed();
        for (const ImportStep& step : importSteps()) runTimed(step);
        checkTargetRows(steps_);
        steps_.stopPoint(QStringLiteral("depois da última etapa: a importação foi até o fim"));
    } catch (const RunStopped& stopped) {
        // What was copied before the stop, the way back, and where it stopped.
        logReport(Ending::Stopped, stopped.message());
        return ImportEnd::Stopped;
    } catch (...) {
        // What was copied before the error stays in the target; the operator sees how much,
        // and where the way back is.
        logReport(Ending::Failed);
        throw;
    }
    logReport(Ending::Completed);
    return ImportEnd::Completed;
}

void ImportRun::runStep(const QString& table) {
    steps_.quality = host_.qualityText();
    runTimed(stepFilling(table));
}

void ImportRun::runTimed(const ImportStep& step) {
    QElapsedTimer clock;
    clock.start();
    const auto timed = qScopeGuard([&] { report_.addStepTime(step.table, clock.elapsed()); });
    try {
        step.run(steps_, step);
    } catch (const DatabaseError& e) {
        // A write-back is one transaction: cancelled or given up, it is undone whole.
        steps_.statementEnded(
            e, QStringLiteral("a gravação em %1").arg(step.table),
            QStringLiteral("durante a etapa de %1: a gravação em andamento foi cancelada e "
                           "desfeita")
                .arg(step.table));
    }
}

void ImportRun::logReport(Ending ending, const QString& closing) {
    if (runClock_.isValid()) report_.totalMs = runClock_.elapsed();
    const bool wayBack = ending != Ending::Completed && copy_;
    if (report_.tables().empty() && closing.isEmpty() && !wayBack) return;
    if (!report_.tables().empty()) {
        for (const QString& line : report_.lines())
            host_.appendLogLine(steps_.simulation ? simulationLine(line) : line);
    }
    // A run that did not complete says again where the way back is, before where it stopped.
    if (wayBack) logTargetCopy(host_, *copy_);
    if (!closing.isEmpty()) host_.appendLogLine(closing);
    // The report ends its last line: what the log receives next (the codes of a photo pass)
    // starts on a line of its own.
    host_.appendLogLine(QString());
    reportLogged_ = true;
}

std::optional<BackupFile> ImportRun::targetCopy() const {
    if (!copy_) return std::nullopt;
    return copy_->copy;
}

std::optional<WayBack> ImportRun::wayBack() const {
    if (report_.emptiedTables == 0 || !copy_) return std::nullopt;
    return copy_;
}

}  // namespace patrimonio
