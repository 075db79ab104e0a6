#pragma once
// The photos of a page or batch read ahead and recompressed off the run's thread while the
// run's own thread handles the rows in order. A reader (a core/Worker) reads the photos of the next
// rows by their ids in the page's own snapshot (db/PageBlobs.h) and hands each to the workers, and
// its original to a saver that keeps it in the before folder (runs/BeforeFileSaver.h); when
// the run reaches a row it waits, the host told, until what they do for that row is done, and
// is handed that row's photo, through which it takes their outcomes. Everything is known by
// the row's place in the page, so what the run takes is the photo that was read from that row,
// as it was when the page was read.
// Everything the run does with them (the after file, log lines, the row, the counters) stays
// on its own thread and in row order, so a run with workers does exactly what a run without
// them does.
//
// A page is read ahead as soon as it is loaded (prime), before the pause that opens it: the
// workers recompress while the run waits and the database is quiet. How far ahead is bounded
// by memory: the stored photos read ahead and not yet reached hold at most kAheadBytes (at
// least one photo per worker beyond the current row, whatever their size), and each of them
// may add its recompressed JPEG and its box-sized picture once done (about 1 MB for a camera
// photo wider than high, 1.5 MB for an upright one). Each worker adds one codec's buffers.

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/RunHost.h"
#include "core/Worker.h"
#include "db/PageBlobs.h"
#include "photos/JpegRecompressor.h"
#include "photos/PhotoError.h"
#include "photos/PhotoFiles.h"
#include "photos/RecompressionPool.h"
#include "runs/BeforeFileSaver.h"
#include "runs/PhotoNames.h"

namespace patrimonio {

class RecordSet;

// One row of the page as the run reaches it: its place, and its photo when it was read ahead.
struct AheadPhoto {
    int row = -1;
    std::optional<QByteArray> stored;  // none: not read ahead (the row reads it itself)
};

// What the lookahead hands over of the row at hand: its original saved by the saver (none: not
// saved ahead; the run saves it with its other file), and its photo recompressed, or why not.
struct MadeAhead {
    std::optional<BeforeFileSave> saved;
    std::optional<RecompressedPhoto> recompressed;
    QString failure;                           // the codec's reason, when the recompression failed
    PhotoFault fault = PhotoFault::Other;      // of that failure
    StoredFormat format = StoredFormat::Jpeg;  // what the stored photo is, for a failure
};

class PhotoLookahead {
public:
    // The stored photos read ahead of the current row hold at most this many bytes.
    static constexpr qint64 kAheadBytes = 96 * 1024 * 1024;

    // `workers` threads (0: every photo read and recompressed on the run's thread when its row
    // is handled, one at a time), at `quality` (none: nothing is read ahead).
    // `saveOriginals` false (a simulated run): no original is saved in the before folder.
    PhotoLookahead(int workers, std::optional<int> quality, RunReport& host,
                   bool saveOriginals = true);
    ~PhotoLookahead();
    PhotoLookahead(const PhotoLookahead&) = delete;
    PhotoLookahead& operator=(const PhotoLookahead&) = delete;

    // A new page or batch: `rows` rests on its first row, its photos in field `photoColumn`
    // (-1: none), and `names` says for each row the files its photo takes.
    void startPage(RecordSet& rows, int photoColumn, const std::vector<PhotoNames>& names);

    // Until releaseOriginals, the originals of the photos read ahead wait to be saved: a page
    // read ahead while the last one is written back leaves no file if the run stops there.
    void holdOriginals();
    void releaseOriginals();

    // Starts reading the page's photos ahead, as far as memory allows; the run's thread then
    // waits or pauses while the reader, the workers and the saver go on.
    void prime();

    // The type of the page's photos read ahead.
    FieldType photoType() const { return blobs_.type(); }

    // The run reaches row `row`: waits (the host told) until the reader is past it and the saver
    // and the workers are done with its photo; the rows before it are passed, and what was
    // read ahead for them is dropped. Its photo as read ahead; none when it was not read ahead
    // (none stored, or its read failed: the row then reads it itself and meets the failure
    // there).
    AheadPhoto reach(int row);

    // What was made ahead of the row at hand, without waiting: its original when the saver
    // kept it under `before`, and, when `recompress` is asked, its photo `stored` recompressed
    // at the run's quality, by the workers when they had it, else here.
    MadeAhead take(const AheadPhoto& photo, const QString& before, const QByteArray& stored,
                   bool recompress);

    // Stops the reader and drops whatever is read ahead or being recompressed; the originals
    // saved ahead for rows the run did not reach are removed again.
    void endPage();

private:
    struct Ahead {
        RecompressionPool::Ticket ticket = 0;
        QByteArray stored;
        bool recompressing = false;  // a ticket was given
    };
    struct Original {
        int row;
        QString before;
        QByteArray stored;
    };
    // What the reader and the run share.
    struct State {
        int current = 0;  // the row the run is at
        int read = 0;     // the rows the reader is done with
        bool readerDone = true;
        bool stopping = false;
        std::map<int, Ahead> ahead;
        qint64 aheadBytes = 0;
        bool originalsHeld = false;
        std::vector<Original> heldOriginals;  // in row order
    };

    void read();  // the reader's job
    // Reads row `row`'s photo and hands it on; false when it could not be read.
    bool readRow(int row);
    bool room(const State& s) const;
    void passRowsBefore(State& s, int row);
    // Waits (RunReport::waitOnWorkers) when `ready` does not hold yet.
    void waitUntil(const std::function<bool()>& ready, const std::function<void()>& wait);
    // Gives up what the workers do for the row at hand, when the run did not take it.
    void dropAtHand();

    RecompressionPool pool_;
    const std::optional<int> quality_;
    RunReport& host_;
    std::optional<BeforeFileSaver> saver_;  // with workers only

    // The page, fixed while its reader runs: its photos, and the files each row's photo takes.
    PageBlobs blobs_;
    std::vector<PhotoNames> names_;

    // The row at hand's photo, taken out of the shared state when the run reached it: the run's
    // thread alone touches it.
    struct AtHand {
        int row;
        Ahead ahead;
    };
    std::optional<AtHand> atHand_;

    Monitor<State> state_;
    Worker reader_{Worker::Priority::BelowTheWindow};  // last: it reads the rest
};

}  // namespace patrimonio
