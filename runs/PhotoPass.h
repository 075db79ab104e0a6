#pragma once
// The photo-only pass over PAT_BEM of the database reached through Con_Novo: every stored photo
// is saved as it is to the before folder, recompressed into the after folder and written back
// into its own row, 50 rows at a time. The pass does no window chores: it says how it ended,
// and the window gives back its buttons and opens the after folder.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/RunCounters.h"
#include "core/RunHost.h"
#include "db/DataModule.h"
#include "photos/RecompressionPool.h"
#include "runs/ImportReport.h"
#include "runs/PhotoBatches.h"
#include "runs/PhotoFailureGroups.h"

namespace patrimonio {

// How a pass ended, when it did not raise.
enum class PhotoPassEnd {
    NotStarted,  // no connection, or the codes to skip are not a list of whole numbers
    Stopped,     // stopped at the operator's request after a whole batch; the log view says
                 // where, and no summary is shown
    Finished,    // every batch handled and the summary shown
};

class PhotoCarrier;
struct CarriedPhoto;
struct PhotoRow;

class PhotoPass {
public:
    // The photos of a batch are recompressed on `photoWorkers` threads (0: one at a time on
    // the pass's thread).
    PhotoPass(DataModule& data, RunCounters& counters, RunHost& host,
              int photoWorkers = RecompressionPool::coreCount());
    ~PhotoPass();

    // One whole pass, from the start check to the summary. Raises on an error that ends it.
    PhotoPassEnd run();

    // The next passes are simulations: every photo read and recompressed in memory, and
    // nothing written to the database or to the photo folders; the figures are those the
    // pass would reach, and its lines are marked as a simulation's.
    void setSimulation(bool on) { simulation_ = on; }

    // Figures of the last pass: photos recompressed and written, photos that failed.
    int processed() const { return written_.written; }
    int failed() const { return counters_.Erros; }
    // The stored bytes of the photos the last pass wrote back, before and after.
    std::int64_t bytesBefore() const { return bytesBefore_; }
    std::int64_t bytesAfter() const { return bytesAfter_; }

private:
    // The next batch from the pass's cursor; true when it was full (another batch follows).
    bool runBatch(const QString& skipList);
    void handleRowWithoutPhoto(int& i);
    void handleRowWithPhoto(const PhotoRow& row, int& i);
    // The row's own write-back; a row the database refuses is counted and logged like a photo
    // that failed, and its stored photo stays as it was.
    void writeRow(const QString& code);
    void logFailure(const QString& entry);
    // A photo's files met a full disk: the pass ends after the batch under way.
    void noteDiskFull(const CarriedPhoto& photo);
    QString diskFullText(int batches) const;
    // The log's line of what the pass gained, after the codes of the photos it could not
    // handle: the bytes of the photos it wrote, before and after, and the database file's size
    // at its start and now.
    void logGain();
    // After the totals, why the photos it could not handle were not: their codes grouped by
    // reason. The log file, saved at each failure, is saved again to hold it.
    void logFailureGroups();
    void finish();

    DataModule& data_;
    RunCounters& counters_;
    RunHost& host_;
    int photoWorkers_;
    std::unique_ptr<PhotoCarrier> photos_;  // during a pass
    PhotoBatches* batches_ = nullptr;       // of the pass under way
    TableTally written_;                    // the rows written back by the last pass
    // The photos written back: their stored bytes before and after, and those of the row
    // waiting for its write-back.
    std::int64_t bytesBefore_ = 0;
    std::int64_t bytesAfter_ = 0;
    std::int64_t pendingBefore_ = 0;
    std::int64_t pendingAfter_ = 0;
    std::optional<std::int64_t> fileBytesAtStart_;  // none when the server could not say
    // The disk of the photo files found full in the batch under way: the first reason, the
    // photos left as stored for it, and why the log could not be saved after it, if it could
    // not.
    struct DiskFull {
        QString reason;
        QStringList codes;
        QString logNotSaved;
    };
    std::optional<DiskFull> diskFull_;
    PhotoFailureGroups failures_;                   // of the pass under way
    bool simulation_ = false;
};

// Texts the operator reads (the pass starts with kWaitingForPhotoEngine).
extern const QString kPhotoPassNoConnection;
extern const QString kPhotoPassLoading;
extern const QString kPhotoPassWorking;

// The summary at the end of a pass.
QString photoPassSummary(int processed, int failed);

}  // namespace patrimonio
