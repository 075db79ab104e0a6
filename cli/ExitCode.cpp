/*
 * Reduces how a run ended, the error it raised and any stop asked for to one exit code, and picks
 * the graver of two codes. A simulated outcome is re-evaluated as a real one and only its result
 * is adjusted, so one set of checks serves both. worse compares codes through a private rank, not
 * their numeric values.
 */
#include "cli/ExitCode.h"

namespace patrimonio {

namespace {

// Graveness order for worse; the final return is reached only for a value outside the enum.
int rank(ExitCode code) {
    switch (code) {
        case ExitCode::Done:
            return 0;
        case ExitCode::DoneWithFailures:
            return 1;
        case ExitCode::BadArguments:
            return 2;
        case ExitCode::CouldNotStart:
            return 3;
        case ExitCode::StoppedOrFailed:
            return 4;
        case ExitCode::Interrupted:
            return 5;
    }
    return 0;
}

ExitCode stoppedBy(StopSignal stop) {
    return stop == StopSignal::Interrupt ? ExitCode::Interrupted : ExitCode::StoppedOrFailed;
}

}  // namespace

ExitCode exitCodeOf(const RunOutcome& outcome, std::exception_ptr error, StopSignal stop) {
    // A simulation changes nothing: one stopped by SIGTERM or failed half-way left everything
    // as it was, which is what 3 says.
    if (outcome.simulated) {
        RunOutcome real = outcome;
        real.simulated = false;
        // Only StoppedOrFailed is rewritten, so a simulation stopped by SIGINT still ends with
        // Interrupted (130).
        const ExitCode code = exitCodeOf(real, error, stop);
        return code == ExitCode::StoppedOrFailed ? ExitCode::CouldNotStart : code;
    }
    if (error) {
        // Nothing was changed when the run raised before its work began: a database that did
        // not open, the checks before the purge, the copy of the target, the files folder.
        if (!outcome.unreachable.isEmpty() || !outcome.begun) return ExitCode::CouldNotStart;
        // An error that follows a stop is reported as that stop, e.g. Interrupt gives Interrupted
        // rather than 4.
        return stop != StopSignal::None ? stoppedBy(stop) : ExitCode::StoppedOrFailed;
    }
    if (outcome.photoOnly) {
        // A photo-only run with no recorded pass end is read as one that never started.
        if (!outcome.passEnd || *outcome.passEnd == PhotoPassEnd::NotStarted) {
            return ExitCode::CouldNotStart;
        }
        if (*outcome.passEnd == PhotoPassEnd::Stopped) return stoppedBy(stop);
        return outcome.photosFailed > 0 ? ExitCode::DoneWithFailures : ExitCode::Done;
    }
    if (!outcome.importEnd) return ExitCode::CouldNotStart;
    if (*outcome.importEnd == ImportEnd::Stopped) return stoppedBy(stop);
    // One refused row or one warning alone is enough for DoneWithFailures.
    return outcome.refusedRows > 0 || outcome.warnings > 0 ? ExitCode::DoneWithFailures
                                                           : ExitCode::Done;
}

// Ties keep a; e.g. worse(CouldNotStart, StoppedOrFailed) gives StoppedOrFailed, since it ranks 4
// against 3.
ExitCode worse(ExitCode a, ExitCode b) {
    return rank(a) >= rank(b) ? a : b;
}

QString exitCodeText(ExitCode code) {
    QString meaning;
    switch (code) {
        case ExitCode::Done:
            meaning = QStringLiteral("tudo feito");
            break;
        case ExitCode::DoneWithFailures:
            meaning = QStringLiteral("feito, mas com linhas recusadas ou fotos não tratadas");
            break;
        case ExitCode::BadArguments:
            meaning = QStringLiteral("argumentos inválidos");
            break;
        case ExitCode::CouldNotStart:
            meaning = QStringLiteral("não pôde começar");
            break;
        case ExitCode::StoppedOrFailed:
            meaning = QStringLiteral("parado ou falhou no meio da execução");
            break;
        case ExitCode::Interrupted:
            meaning = QStringLiteral("parado por SIGINT");
            break;
    }
    return QStringLiteral("%1 (%2)").arg(static_cast<int>(code)).arg(meaning);
}

}  // namespace patrimonio
