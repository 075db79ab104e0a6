// The asset step: PAT_BEM in pages in code order (as many rows as its row of the step table
// says), each photo recompressed on the way.

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "core/RunCounters.h"
#include "core/StatusConvention.h"
#include "db/RowCursor.h"
#include "db/TableNames.h"
#include "runs/PhotoCarrier.h"
#include "runs/QualityText.h"
#include "runs/RowCopy.h"
#include "runs/StepContext.h"
#include "runs/WriteBack.h"

namespace patrimonio {

namespace {

using columns::BEM_IMAGEM;
using columns::BV_CODIGO;

const QString kStepStatus = QStringLiteral("Importando os bens.");
const QString kRowStatus = QStringLiteral("Importando Bem.");

// Read once from start to end, a page at a time, in a snapshot of its own (db/RowCursor.h):
// the last page costs what the first does, and each asset comes exactly once.
const QString kAssetsInCodeOrder = QStringLiteral("SELECT * FROM PAT_BEM ORDER BY BEM_CODIGO ASC");

// The target only receives rows. Opened on no rows it still knows every column and its table,
// without reading back, page after page, the whole table the earlier pages have filled.
const QString kTargetSelect = QStringLiteral("SELECT * FROM PAT_BEM WHERE 1=0");

// What one asset's photo adds to the report, held until the page's write-back tells whether
// the asset reached the target: the photo of a refused asset is neither counted nor logged.
void settlePhotos(std::vector<CarriedPhoto>& pending, PhotoTally& photos, RunReport& host,
                  const QString& qualityText) {
    for (const CarriedPhoto& p : pending) {
        ++photos.assets;
        photos.bytesBefore += p.storedBytes;
        photos.bytesAfter += p.writtenBytes;
        if (p.outcome == PhotoOutcome::NoPhoto) {
            ++photos.none;
        } else if (p.recompressed()) {
            ++photos.recompressed;
        } else if (p.lost()) {
            ++photos.lost;
        } else {
            ++photos.kept;
        }
        const QString line = assetPhotoLine(p, qualityText);
        if (!line.isEmpty()) host.appendLogLine(line);
    }
    pending.clear();
}

}  // namespace

void copyAssets(StepContext& step, const ImportStep& entry) {
    RunHost& host = step.host;
    RunCounters& counters = step.counters;
    const QString& photoQuality = step.quality;
    const int pageRows = entry.pageRows;
    RecordSet& source = step.reader;
    RecordSet& target = step.writer;
    TableTally& tally = step.report.table(tables::PAT_BEM);
    PhotoTally& photos = step.report.photos;
    // One entry per row posted and not yet written back, in the order of the change log.
    std::vector<CarriedPhoto> pending;
    const auto writePage = [&] {
        writeBack(target, host, tally, [&pending](int changeIndex) {
            if (changeIndex >= 0 && changeIndex < static_cast<int>(pending.size()))
                pending.erase(pending.begin() + changeIndex);
        });
        settlePhotos(pending, photos, host, photoQuality);
    };

    // Every run counts its pages from the first asset: a count left by an earlier run, or by a
    // photo-only pass, is no part of this one.
    counters.Total_Geral = 0;
    int fullPages = 0;
    PhotoCarrier carrier(step.simulation ? withoutFiles(kAssetStepPhotos) : kAssetStepPhotos,
                         assetStepQuality(photoQuality), step.photoWorkers, host);
    std::optional<RowCursor> assets;  // opened with the first page
    // A page is loaded and its first photos read ahead before the pause that opens it, so that
    // the workers recompress them while the run waits and the database is quiet; the pages
    // after the first are loaded while the one before is written back, their originals held
    // until the stop point after that write-back is passed. Whatever keeps a page from loading
    // is raised where it always was, after the pause.
    std::exception_ptr loadFailure;
    const auto loadPage = [&](bool holdOriginals) {
        try {
            if (!assets) assets.emplace(source.connection(), kAssetsInCodeOrder);
            source.openPage(*assets, pageRows);
            source.First();
            carrier.startPage(source);
            if (holdOriginals) carrier.holdOriginals();
            carrier.prime();
        } catch (...) {
            loadFailure = std::current_exception();
        }
    };
    loadPage(false);
    for (;;) {
        openPhase(host, kStepStatus);
        if (loadFailure) std::rethrow_exception(loadFailure);
        // Emptied rather than opened again after the first page, the target keeps the statement
        // that carries a page to the server: preparing it costs more than writing the page.
        if (fullPages == 0) {
            reopen(target, kTargetSelect);
        } else {
            target.emptyDataSet();
        }

        const int rows = source.RecordCount();
        setRangeMaxFirst(host, rows);
        counters.Total = 0;
        tally.read += rows;
        bool pageFull = false;
        for (int j = 0; j < rows && !pageFull; ++j) {
            const PhotoRow row = carrier.reach(j);
            target.Append();
            CarriedPhoto photo;
            copyRow(
                RecordRow(source), target, tables::PAT_BEM,
                [&](int i, const QString& name) {
                    const Field& from = source.Fields(i);
                    if (name == BEM_IMAGEM) {
                        // The photo goes its own way, at its place among the columns, into the
                        // target's BEM_IMAGEM found by name.
                        host.setStatus(kWaitingForPhotoEngine);
                        host.pumpMessages();
                        photo = carrier.carry(row, target);
                        return ColumnRule::LeftOut;
                    }
                    if (name == BV_CODIGO) return ColumnRule::LeftOut;
                    // A null BLOB is known from the row as read; only a stored one is fetched.
                    return from.isBlob() && from.isNull() ? ColumnRule::Own : ColumnRule::Copied;
                },
                [](int) { return Value(); });
            host.setStatus(kRowStatus);
            host.pumpMessages();
            const std::int64_t rowPhotoBytes = photo.storedBytes;
            const int pendingBefore = target.pendingCount();
            target.Post();
            if (target.pendingCount() > pendingBefore) pending.push_back(std::move(photo));
            source.Next();
            host.setGaugeProgress(j);
            host.rowsDone(1, rowPhotoBytes);
            ++counters.Total;
            if (counters.Total == pageRows) {
                // Every row of this page is posted: the source moves on to the next page.
                loadPage(true);
                writePage();
                step.stopPointAfterWriteBack(tally);
                carrier.releaseOriginals();
                counters.Total_Geral += counters.Total;
                ++fullPages;
                pageFull = true;
                continue;
            }
            if (!source.Eof()) showRowCounter(host, j);
            keepAlive(host);
        }
        if (pageFull) continue;
        writePage();
        step.stopPointAfterWriteBack(tally);
        closePhase(host);
        break;
    }
    // Once more per full page, as operators have always seen it end; with refused rows already
    // dropped and listed, these find nothing left to write.
    for (int k = 0; k < fullPages; ++k) {
        writePage();
        closePhase(host);
    }
}

}  // namespace patrimonio
