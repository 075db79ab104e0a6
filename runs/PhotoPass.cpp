#include "runs/PhotoPass.h"

#include <QScopeGuard>
#include <exception>
#include <optional>
#include <utility>

#include "core/Amounts.h"
#include "core/Errors.h"
#include "core/LogView.h"
#include "core/StatusConvention.h"
#include "db/DatabaseSize.h"
#include "db/TableNames.h"
#include "runs/PhotoBatches.h"
#include "runs/PhotoCarrier.h"
#include "runs/QualityText.h"
#include "runs/RunPlan.h"
#include "runs/Simulation.h"
#include "runs/WriteBack.h"

namespace patrimonio {

const QString kPhotoPassNoConnection =
    QStringLiteral("Você não setou a conexão com um dos bancos, por favor, verifique isso.");
const QString kPhotoPassLoading = QStringLiteral("Carga das imagens, 50 por vêz.");
const QString kPhotoPassWorking = QStringLiteral("Motor em processamento.");

namespace {

QString invalidSkipListAtStart(const QString& text) {
    return QStringLiteral(
               "Os códigos dos bens a serem ignorados devem ser números inteiros separados por "
               "vírgulas, por exemplo 9,30,105,1010. O texto \"%1\" não é assim; corrija-o e "
               "execute novamente.")
        .arg(text);
}

QString stoppedLine(int batches, int rows, int processed, int failed) {
    return QStringLiteral(
               "Tratamento das imagens interrompido pelo operador depois do lote %1 (%2 linhas "
               "percorridas): %3 imagens gravadas, %4 não processadas.")
        .arg(batches)
        .arg(rows)
        .arg(processed)
        .arg(failed);
}

// The database file's size, when the server can say it.
std::optional<std::int64_t> fileBytesNow(Connection& connection) {
    try {
        return databaseFileBytes(connection);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

QString photoPassSummary(int processed, int failed) {
    return QStringLiteral("Imagens tratadas com sucesso.") + QStringLiteral("\r\n") +
           QStringLiteral("Total de imagens processadas ") + QString::number(processed) +
           QStringLiteral("\r\n") + QStringLiteral("Total de imagens não processadas ") +
           QString::number(failed) + QStringLiteral("\r\n\r") + QStringLiteral("\r\n\r") +
           QStringLiteral("By Quorvelin");
}

PhotoPass::PhotoPass(DataModule& data, RunCounters& counters, RunHost& host, int photoWorkers)
    : data_(data), counters_(counters), host_(host), photoWorkers_(photoWorkers) {}

PhotoPass::~PhotoPass() = default;

PhotoPassEnd PhotoPass::run() {
    host_.setStatus(kWaitingForPhotoEngine);
    // The pass works on the database of Con_Novo and on nothing else; a connection whose
    // attachment was lost still belongs to its database and connects again at first use.
    const Connection& con = data_.Con_Novo;
    if (!con.Connected() && con.databaseString().isEmpty()) {
        host_.showMessage(kPhotoPassNoConnection);
        return PhotoPassEnd::NotStarted;
    }
    // Read once: what the operator types during the pass changes nothing in it.
    const QString skipList = host_.skipListText();
    if (!isValidSkipList(skipList)) {
        host_.showMessage(invalidSkipListAtStart(skipList));
        return PhotoPassEnd::NotStarted;
    }
    const int quality = photoPassQuality(host_.qualityText());
    // What the pass will do, for the whole run's progress: counted without reading a photo.
    host_.planned(planPhotoPass(data_.Con_Novo, skipList).work());
    bytesBefore_ = bytesAfter_ = pendingBefore_ = pendingAfter_ = 0;
    written_ = TableTally{tables::PAT_BEM};
    diskFull_.reset();
    failures_ = {};
    fileBytesAtStart_ = fileBytesNow(data_.Con_Novo);

    // Every pass covers the whole table and ends with its own summary.
    counters_.Total_Geral = 0;
    counters_.Erros = 0;
    counters_.JaMostrouMensagemTerminou = false;
    photos_ = std::make_unique<PhotoCarrier>(
        simulation_ ? withoutFiles(kPhotoPassPhotos) : kPhotoPassPhotos, quality, photoWorkers_,
        host_);
    const auto release = qScopeGuard([this] { photos_.reset(); });

    // One cursor for the whole pass: every row comes once, in code order, whatever another
    // program changes in the table meanwhile.
    PhotoBatches batches;
    batches_ = &batches;
    for (int batchCount = 1;; ++batchCount) {
        const bool full = runBatch(skipList);
        // A full disk ends the pass here, whatever room the next photos would find: every row
        // of the batch has had its write-back, and those whose files did not fit kept their
        // photos as stored.
        if (diskFull_) {
            logGain();
            logFailureGroups();
            throw AppError(diskFullText(batchCount));
        }
        // Every photo of the batch has had its own write-back: nothing is half written here.
        if (host_.stopRequested()) {
            logGain();
            logFailureGroups();
            const QString stopped = stoppedLine(batchCount, counters_.Total_Geral + counters_.Total,
                                                processed(), counters_.Erros);
            host_.appendLogLine(simulation_ ? simulationLine(stopped) : stopped);
            return PhotoPassEnd::Stopped;
        }
        if (full) {
            counters_.Total_Geral += kPhotoBatchSize;
            continue;
        }
        logGain();
        logFailureGroups();
        // The line ends here: codes logged by a later pass start a line of their own.
        host_.appendLogLine(QString());
        finish();
        return PhotoPassEnd::Finished;
    }
}

bool PhotoPass::runBatch(const QString& skipList) {
    RecordSet& batch = data_.CdsNovo;
    // The batch is loaded and its first photos read ahead before the pause that opens it, so
    // that the workers recompress them while the pass waits and the database is quiet.
    // Whatever keeps the batch from loading is raised where it always was, after the pause.
    std::exception_ptr loadFailure;
    try {
        batches_->loadNext(batch, skipList);
        photos_->startPage(batch);
        photos_->prime();
    } catch (...) {
        loadFailure = std::current_exception();
    }
    openPhase(host_, kPhotoPassLoading);
    host_.setStatus(kPhotoPassWorking);
    if (loadFailure) std::rethrow_exception(loadFailure);

    int i = 1;
    setRangeMaxFirst(host_, batch.RecordCount());
    counters_.Total = 0;
    // The batch's query names the photo column: it is there.
    const Field& photo = *photoColumnOf(batch);

    while (!batch.Eof() && counters_.Total < kPhotoBatchSize) {
        const PhotoRow row = photos_->reach(counters_.Total);
        if (photo.BlobSize() > 0) {
            handleRowWithPhoto(row, i);
        } else {
            handleRowWithoutPhoto(i);
        }
    }
    return counters_.Total == kPhotoBatchSize;
}

void PhotoPass::handleRowWithoutPhoto(int& i) {
    ++i;
    host_.setGaugeProgress(i);
    host_.rowsDone(1);
    ++counters_.Total;
    if (counters_.Total < kPhotoBatchSize) {
        data_.CdsNovo.Next();
        if (!data_.CdsNovo.Eof()) showRowCounter(host_, i);
    }
    keepAlive(host_);
}

void PhotoPass::handleRowWithPhoto(const PhotoRow& row, int& i) {
    RecordSet& batch = data_.CdsNovo;
    // The stored photo is replaced only by the row's own write-back: nothing is cleared first.
    // A name without an extension gets one made for it; the files and the row take it.
    const CarriedPhoto photo = photos_->carry(row, batch);
    if (photo.recompressed()) {
        pendingBefore_ = photo.storedBytes;
        pendingAfter_ = photo.writtenBytes;
    } else {
        ++counters_.Erros;
        if (photo.outOfRoom) noteDiskFull(photo);
        failures_.add(photo);
        // Beside the code, the reason of a failure the operator must act on.
        logFailure(passNamesReason(photo.outcome)
                       ? row.code + QStringLiteral(" (") +
                             photoReason(photo, {}, DetailJoin::Colon) + u')'
                       : row.code);
    }

    ++i;
    host_.setGaugeProgress(i);
    host_.rowsDone(1, photo.storedBytes);
    batch.Next();
    ++counters_.Total;
    if (!batch.Eof()) showRowCounter(host_, i);
    keepAlive(host_);
    writeRow(row.code);
}

void PhotoPass::writeRow(const QString& code) {
    const std::int64_t before = std::exchange(pendingBefore_, 0);
    const std::int64_t after = std::exchange(pendingAfter_, 0);
    const int writtenBefore = written_.written;
    if (simulation_) {
        // The row would be written back: counted as such, and left as the database holds it.
        RecordSet& batch = data_.CdsNovo;
        const int pending = batch.pendingCount();
        for (int change = pending - 1; change >= 0; --change) batch.dropPendingChange(change);
        written_.written += pending;
        if (pending > 0) {
            bytesBefore_ += before;
            bytesAfter_ += after;
        }
        return;
    }
    // The database refused the row: its stored photo stays as it was. Said like a failed photo,
    // with the database's reason; the rows after it are still written.
    writeBack(data_.CdsNovo, host_, written_, {}, [&](const Refusal& refusal) {
        const QString reason = refusal.message.simplified();
        const QString refusedCode =
            refusal.firstColumn.isNull() ? code : refusal.firstColumn.toString();
        ++counters_.Erros;
        failures_.addRefusedRow(refusedCode);
        logFailure(reason.isEmpty() ? refusedCode
                                    : refusedCode + QStringLiteral(" (") + reason + u')');
    });
    if (written_.written > writtenBefore) {
        bytesBefore_ += before;
        bytesAfter_ += after;
    }
}

void PhotoPass::logFailure(const QString& entry) {
    appendLogCode(host_, entry);
    // A simulation leaves the log file of the real passes as it is.
    if (simulation_) return;
    if (!diskFull_) {
        host_.saveLog();
        return;
    }
    // On a disk known to be full the log may not fit either: the pass still ends at the
    // batch's end, saying both.
    try {
        host_.saveLog();
    } catch (const AppError& e) {
        diskFull_->logNotSaved = e.message();
    }
}

void PhotoPass::noteDiskFull(const CarriedPhoto& photo) {
    if (!diskFull_) diskFull_ = DiskFull{photo.detail, {}, {}};
    diskFull_->codes << photo.code;
}

QString PhotoPass::diskFullText(int batches) const {
    const qsizetype left = diskFull_->codes.size();
    QString text =
        QStringLiteral(
            "O tratamento das imagens parou depois do lote %1: não há mais espaço no disco "
            "para os arquivos das fotos (%2). %3 como %4 no banco, sem recompactar: %5. Libere "
            "espaço no disco antes de executar de novo.")
            .arg(batches)
            .arg(diskFull_->reason)
            .arg(left == 1 ? QStringLiteral("1 foto ficou")
                           : QStringLiteral("%1 fotos ficaram").arg(left))
            .arg(left == 1 ? QStringLiteral("estava") : QStringLiteral("estavam"))
            .arg(diskFull_->codes.join(QStringLiteral(", ")));
    if (!diskFull_->logNotSaved.isEmpty()) {
        text += QStringLiteral(" O log Log_Imagens_Com_Erro.txt também não pôde ser gravado (%1).")
                    .arg(diskFull_->logNotSaved);
    }
    return text;
}

void PhotoPass::logGain() {
    if (simulation_) {
        logSimulatedGain(host_, data_.Con_Novo, bytesBefore_, bytesAfter_);
        return;
    }
    QString line = QStringLiteral("Fotos gravadas: %1 antes, %2 depois.")
                       .arg(sizeText(bytesBefore_), sizeText(bytesAfter_));
    const std::optional<std::int64_t> fileBytes = fileBytesNow(data_.Con_Novo);
    if (fileBytesAtStart_ && fileBytes) {
        line += QStringLiteral(" Arquivo do banco: %1 no início, %2 agora")
                    .arg(sizeText(*fileBytesAtStart_), sizeText(*fileBytes));
        // The server keeps the pages the old photos freed inside the file, for its later use.
        if (*fileBytes >= *fileBytesAtStart_) {
            line += QStringLiteral(
                " (o Firebird guarda no arquivo as páginas que as fotos antigas liberaram; o "
                "arquivo só fica menor quando é compactado)");
        }
        line += u'.';
    }
    host_.appendLogLine(line);
}

void PhotoPass::logFailureGroups() {
    if (failures_.empty()) return;
    host_.appendLogLine(simulation_ ? simulationLine(failures_.line()) : failures_.line());
    // The saved log holds the line too; a simulation leaves the log file as it is.
    if (!simulation_) host_.saveLogAgain();
}

void PhotoPass::finish() {
    if (counters_.JaMostrouMensagemTerminou) return;
    counters_.JaMostrouMensagemTerminou = true;
    const QString summary = photoPassSummary(processed(), counters_.Erros);
    host_.showMessage(simulation_ ? simulatedPassSummary(summary) : summary);
}

}  // namespace patrimonio
