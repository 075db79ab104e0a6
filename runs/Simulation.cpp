#include "runs/Simulation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

#include "core/Amounts.h"
#include "core/Errors.h"
#include "db/ScratchCopy.h"

namespace patrimonio {

const QString kSimulationMark = QStringLiteral("[Simulação] ");

QString simulationLine(const QString& line) {
    return kSimulationMark + line;
}

QString simulationCompletion(const QString& importCompletion) {
    QStringList lines = importCompletion.split(u'\n');
    // The real run's first line says the import was done; this one was not.
    lines[0] = QStringLiteral(
        "Simulação da importação concluída: o banco a ser atualizado não foi alterado, e "
        "nenhuma cópia nem foto foi gravada.");
    for (QString& line : lines) line = simulationLine(line);
    return lines.join(u'\n');
}

QString simulatedPassSummary(const QString& passSummary) {
    QStringList lines = passSummary.split(QStringLiteral("\r\n"));
    lines[0] = QStringLiteral(
        "Simulação do tratamento das imagens concluída: nada foi gravado no banco nem nas "
        "pastas das imagens.");
    for (QString& line : lines)
        if (!line.trimmed().isEmpty()) line = simulationLine(line);
    return lines.join(QStringLiteral("\r\n"));
}

void logSimulatedGain(RunReport& host, Connection& database, qint64 bytesBefore,
                      qint64 bytesAfter) {
    QString line = QStringLiteral("Fotos que a passagem gravaria: %1 antes, %2 depois.")
                       .arg(sizeText(bytesBefore), sizeText(bytesAfter));
    try {
        const std::vector<std::int64_t> sizes =
            database.numbers(QStringLiteral("SELECT MON$PAGE_SIZE, MON$PAGES FROM MON$DATABASE"));
        if (sizes.size() == 2) {
            const qint64 fileBytes = sizes[0] * sizes[1];
            // What a compaction keeps is the pages in use; the real pass would free the bytes
            // its photos lose. Without a sweep (which writes) old versions of rows still
            // count as used: the figure errs on the large side.
            const qint64 used =
                std::min<qint64>(database.pagesInUse().value_or(sizes[1]), sizes[1]) * sizes[0];
            const qint64 compacted =
                std::max<qint64>(sizes[0], used - std::max<qint64>(0, bytesBefore - bytesAfter));
            line += QStringLiteral(
                        " Arquivo do banco: %1 agora; compactado depois da passagem, "
                        "teria cerca de %2.")
                        .arg(sizeText(fileBytes), sizeText(compacted));
        }
    } catch (const std::exception&) {
        // The server could not say: the line gives the photos' figures only.
    }
    host.appendLogLine(simulationLine(line));
}

void removeSimulationLeftovers(Connection& target, RunReport& host) {
    const OpenedAs at = OpenedAs::of(target);
    if (at.database.isEmpty()) return;
    QStringList removed;
    try {
        removed = ScratchCopy::removeLeftovers(at.database, at.user, at.password);
    } catch (const std::exception&) {
        // The run itself meets what keeps the target from opening, and says it.
        return;
    }
    for (const QString& file : removed) {
        host.appendLogLine(QStringLiteral("Removida a cópia de trabalho que uma simulação "
                                          "interrompida deixou ao lado do banco: %1")
                               .arg(QDir::toNativeSeparators(file)));
    }
}

SimulatedTarget::SimulatedTarget(DataModule& data, RunReport& host)
    : data_(data), target_(OpenedAs::of(data.Con_Velho)) {
    host.setStatus(QStringLiteral("Simulação: copiando o banco a ser atualizado."));
    host.pumpMessages();
    QElapsedTimer clock;
    clock.start();
    try {
        scratch_ = std::make_unique<ScratchCopy>(target_.database, target_.user, target_.password);
    } catch (const std::exception& e) {
        const auto* app = dynamic_cast<const AppError*>(&e);
        throw AppError(QStringLiteral("A simulação não foi iniciada, e nada foi alterado: não foi "
                                      "possível fazer a cópia de trabalho do banco a ser "
                                      "atualizado (%1).")
                           .arg(app ? app->message() : QString::fromLocal8Bit(e.what())));
    }
    host.appendLogLine(simulationLine(
        QStringLiteral("Cópia de trabalho do banco a ser atualizado: %1 (%2, feita em %3). A "
                       "simulação trabalha nela, e ela é removida ao fim.")
            .arg(QDir::toNativeSeparators(scratch_->file()),
                 sizeText(QFileInfo(scratch_->file()).size()), durationText(clock.elapsed()))));
    data_.CdsAtualiza.Close();
    data_.Con_Velho.Close();
    OpenedAs onScratch = target_;
    onScratch.database = scratch_->databaseString();
    try {
        reopenAsBefore(data_.Con_Velho, onScratch);
    } catch (...) {
        backToTarget();
        throw;
    }
}

SimulatedTarget::~SimulatedTarget() {
    backToTarget();
}

void SimulatedTarget::backToTarget() {
    data_.CdsAtualiza.Close();
    data_.Con_Velho.Close();
    scratch_.reset();
    try {
        reopenAsBefore(data_.Con_Velho, target_);
    } catch (const std::exception&) {
        // The field's connection comes back at the next run, which connects again to the
        // database its field names.
        data_.Con_Velho.Close();
    }
}

}  // namespace patrimonio
