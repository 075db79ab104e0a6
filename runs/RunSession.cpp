#include "runs/RunSession.h"

#include "core/AppPaths.h"
#include "core/Text.h"
#include "runs/CompactionOffer.h"
#include "runs/Reconnect.h"
#include "runs/RunFailure.h"
#include "runs/Simulation.h"
#include "runs/UnfinishedRestore.h"

namespace patrimonio {

namespace {

QString captionOf(DatabaseField field) {
    return field == DatabaseField::Source ? QStringLiteral("banco com as informações")
                                          : QStringLiteral("banco a ser atualizado");
}

}  // namespace

Connection& RunSession::connectionOf(DatabaseField field, bool photoOnly) {
    if (field == DatabaseField::Target && !photoOnly) return data_.Con_Velho;
    return data_.Con_Novo;
}

QString RunSession::databaseOf(DatabaseField field, bool photoOnly, const QString& text) {
    // Photo-only mode opens the one database by its bare path.
    if (field == DatabaseField::Target && photoOnly) return text;
    return kServerPrefix + text;
}

QString RunSession::databaseFor(DatabaseField field, bool photoOnly, const QString& text) const {
    // The engine in this process would hold the file alone; the server shares it.
    if (simulation_ && photoOnly && field == DatabaseField::Target) return kServerPrefix + text;
    return databaseOf(field, photoOnly, text);
}

RunSession::ConnectAttempt RunSession::connectField(DatabaseField field, bool photoOnly,
                                                    const QString& text) {
    if (trimmed(text).isEmpty()) return {};
    const QString database = databaseFor(field, photoOnly, text);
    std::optional<DatabaseError> error;
    try {
        connectTo(connectionOf(field, photoOnly), database);
    } catch (const DatabaseError& e) {
        error = e;
    } catch (const std::exception& e) {
        error = DatabaseError(QString::fromLocal8Bit(e.what()));
    }
    if (error) return {Attempt::Failed, error, explainConnectFailure(*error, database), {}};
    const OpenedAs opened = OpenedAs::of(connectionOf(field, photoOnly));
    return {Attempt::Connected, std::nullopt, std::nullopt,
            takeUnfinishedRestores(databaseCopiesFolder(), database, opened.user, opened.password)};
}

RunSession::Binding RunSession::bindForRun(bool photoOnly, const QString& sourceText,
                                           const QString& targetText) {
    struct Bound {
        DatabaseField field;
        const QString& text;
    };
    std::vector<Bound> fields;
    if (photoOnly) {
        // The pass works on the file of the target field, by its bare path, and on nothing
        // else: what import mode left open lets go of it first.
        data_.Con_Velho.Close();
        fields.push_back({DatabaseField::Target, targetText});
    } else {
        // Con_Novo first: it may hold the target's file by its bare path since a photo pass.
        fields.push_back({DatabaseField::Source, sourceText});
        fields.push_back({DatabaseField::Target, targetText});
    }
    Binding binding;
    for (const Bound& b : fields) {
        Connection& connection = connectionOf(b.field, photoOnly);
        // A blank field names no database: the run says so and starts nothing.
        if (trimmed(b.text).isEmpty()) {
            connection.Close();
            continue;
        }
        try {
            connectTo(connection, databaseFor(b.field, photoOnly, b.text));
        } catch (const DatabaseError& e) {
            binding.failed << b.field;
            binding.reasons << QStringLiteral("Não foi possível conectar ao %1 \"%2\": %3")
                                   .arg(captionOf(b.field), b.text, e.message());
        }
    }
    return binding;
}

void RunSession::run(bool photoOnly, const QString& sourceText, const QString& targetText,
                     RunHost& host, int photoWorkers, RunOutcome& outcome) {
    outcome = RunOutcome{};
    outcome.photoOnly = photoOnly;
    outcome.simulated = simulation_;
    // A server restarted since the last run leaves dead attachments behind: find them now, so
    // that the run connects again (to the same databases) instead of failing at its first
    // statement.
    data_.Con_Novo.checkAlive();
    data_.Con_Velho.checkAlive();
    const Binding binding = bindForRun(photoOnly, sourceText, targetText);
    if (!binding.failed.isEmpty()) {
        outcome.unreachable = binding.failed;
        throw AppError(binding.reasons.join(u'\n'));
    }
    // Where this run's photos, copies and log file go is decided once, at its start, and said
    // first: an installed program cannot write beside itself, and the operator must find them.
    const FilesFolder files = chooseFilesFolder();
    if (!files.problem.isEmpty()) throw AppError(files.problem);
    host.appendLogLine(filesFolderLine(files));
    // What the run logs next (an asset code of a photo pass) starts on a line of its own.
    host.appendLogLine(QString());

    if (photoOnly) {
        PhotoPass pass(data_, counters_, host, photoWorkers);
        pass.setSimulation(simulation_);
        outcome.begun = true;
        const auto counted = [&] {
            outcome.photosWritten = pass.processed();
            outcome.photosFailed = pass.failed();
        };
        try {
            outcome.passEnd = pass.run();
        } catch (...) {
            counted();
            std::rethrow_exception(explainRunFailure(std::current_exception(), data_, true));
        }
        counted();
        if (*outcome.passEnd == PhotoPassEnd::NotStarted) outcome.begun = false;
        // After the summary of a pass that ran to its end and wrote photos, unless the operator
        // is closing the window: the file can be made smaller now.
        const bool wrote = pass.bytesBefore() > 0 || pass.bytesAfter() > 0;
        if (*outcome.passEnd == PhotoPassEnd::Finished && wrote && !host.stopRequested() &&
            !simulation_)
            offerCompaction(data_, host, pass.bytesAfter() < pass.bytesBefore());
        return;
    }
    // What a killed simulation left beside the target goes first, with a word.
    removeSimulationLeftovers(data_.Con_Velho, host);
    // For a simulation, the run's target is a scratch copy until the run is over, whatever it
    // ends with.
    std::optional<SimulatedTarget> scratch;
    if (simulation_) {
        // The checks the import makes before its purge, on the real pair (they only read): a
        // pair the import would refuse is refused the same way, before any copy is made.
        ImportReport checked;
        StepContext real(data_, checked, host, counters_, photoWorkers);
        checkBeforePurge(real);
        scratch.emplace(data_, host);
    }
    ImportRun run(data_, counters_, host, photoWorkers, &cancel_);
    run.setSimulation(simulation_);
    const auto counted = [&] {
        outcome.begun = run.wayBack().has_value();
        outcome.refusedRows = run.report().refusedRows();
        outcome.warnings = static_cast<int>(run.report().warnings.size());
    };
    try {
        outcome.importEnd = run.run();
    } catch (...) {
        counted();
        // Told whole: which connection was lost, a disk the server found full.
        const std::exception_ptr error = explainRunFailure(std::current_exception(), data_, false);
        // The report of what was done before the error is in the log view: it can be saved.
        outcome.reportLogged = run.reportLogged();
        if (const std::optional<WayBack> back = run.wayBack()) {
            // The error first, as the window would show it; then the way back.
            host.showError(error);
            outcome.errorShown = true;
            outcome.targetRestored = offerRestore(data_, host, *back);
        }
        std::rethrow_exception(error);
    }
    counted();
    outcome.reportLogged = run.reportLogged();
    // A run stopped half-way through the target can be undone.
    if (*outcome.importEnd == ImportEnd::Stopped) {
        if (const std::optional<WayBack> back = run.wayBack())
            outcome.targetRestored = offerRestore(data_, host, *back);
    }
    // A run stopped by the operator said where in the log view; no completion is claimed.
    if (*outcome.importEnd == ImportEnd::Completed)
        outcome.completion =
            ImportRun::completionMessage(run.report().refusedRows(), run.report().warnings);
    if (simulation_ && !outcome.completion.isEmpty())
        outcome.completion = simulationCompletion(outcome.completion);
}

}  // namespace patrimonio
