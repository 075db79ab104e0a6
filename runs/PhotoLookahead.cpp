#include "runs/PhotoLookahead.h"

#include <algorithm>
#include <exception>

#include "core/Errors.h"
#include "db/RecordSet.h"

namespace patrimonio {

PhotoLookahead::PhotoLookahead(int workers, std::optional<int> quality, RunReport& host,
                               bool saveOriginals)
    : pool_(workers), quality_(quality), host_(host) {
    if (pool_.workers() > 0 && saveOriginals) saver_.emplace();
}

PhotoLookahead::~PhotoLookahead() {
    endPage();
}

void PhotoLookahead::startPage(RecordSet& rows, int photoColumn,
                               const std::vector<PhotoNames>& names) {
    endPage();
    if (photoColumn < 0 || !quality_ || pool_.workers() == 0) return;
    blobs_ = PageBlobs::of(rows, photoColumn);
    if (!blobs_.any()) return;
    // The original goes to the saver under the name its row will give it.
    names_ = names;
    names_.resize(blobs_.rowCount());
}

void PhotoLookahead::holdOriginals() {
    state_.change([](State& s) { s.originalsHeld = true; });
}

void PhotoLookahead::releaseOriginals() {
    const std::vector<Original> held = state_.change([](State& s) {
        s.originalsHeld = false;
        return std::exchange(s.heldOriginals, {});
    });
    if (!saver_) return;
    for (const Original& original : held)
        saver_->queue(original.row, original.before, original.stored);
}

void PhotoLookahead::prime() {
    if (names_.empty() || reader_.busy()) return;
    state_.change([](State& s) {
        s.readerDone = false;
        s.stopping = false;
    });
    reader_.start([this] { read(); });
}

void PhotoLookahead::endPage() {
    dropAtHand();
    state_.change([](State& s) { s.stopping = true; });
    reader_.wait();
    state_.change([this](State& s) {
        for (const auto& [row, ahead] : s.ahead)
            if (ahead.recompressing) pool_.discard(ahead.ticket);
        s = State();
    });
    if (saver_) saver_->forgetUntaken();
    blobs_ = PageBlobs();
    names_.clear();
}

// As far as the memory allows, and at least one photo per worker beyond the current row.
bool PhotoLookahead::room(const State& s) const {
    const int beyond = static_cast<int>(s.ahead.size()) - (s.ahead.count(s.current) ? 1 : 0);
    return s.aheadBytes < kAheadBytes || beyond < pool_.workers();
}

void PhotoLookahead::read() {
    const int rowCount = static_cast<int>(names_.size());
    for (int row = 0; row < rowCount; ++row) {
        bool stopped = false;
        const bool passed = state_.waitThen(
            [&](const State& s) { return s.stopping || row < s.current || room(s); },
            [&](State& s) {
                stopped = s.stopping;
                return row < s.current;
            });
        if (stopped) break;
        // A row the run has passed already is not read.
        const bool goOn = passed || readRow(row);
        state_.change([&](State& s) { s.read = row + 1; });
        if (!goOn) break;
    }
    state_.change([](State& s) { s.readerDone = true; });
}

bool PhotoLookahead::readRow(int row) {
    if (blobs_.isNull(row)) return true;
    QByteArray stored;
    try {
        stored = blobs_.read(row);
    } catch (const std::exception&) {
        // Whatever keeps a photo from being read is met again, and reported, when its row is
        // handled: nothing more is read ahead on this page.
        return false;
    }
    if (stored.isEmpty()) return true;
    const PhotoNames& names = names_[row];
    // Only a photo its files let be recompressed goes to the workers.
    const bool recompress = !names.leavesFolder && !names.noExtension;
    const RecompressionPool::Ticket ticket = recompress ? pool_.submit(*quality_, stored) : 0;
    const bool queueOriginal = state_.change([&](State& s) {
        if (row < s.current) {
            // The run passed this row while it was read: nothing of it is wanted.
            if (recompress) pool_.discard(ticket);
            return false;
        }
        s.ahead[row] = {ticket, stored, recompress};
        s.aheadBytes += stored.size();
        if (names.leavesFolder) return false;
        if (!s.originalsHeld) return true;
        s.heldOriginals.push_back({row, names.before, stored});
        return false;
    });
    if (queueOriginal && saver_) saver_->queue(row, names.before, stored);
    return true;
}

void PhotoLookahead::passRowsBefore(State& s, int row) {
    // Rows passed over without their photo being wanted (a file that could not be written,
    // say) give their workers' results up.
    s.current = std::max(s.current, row);
    for (auto it = s.ahead.begin(); it != s.ahead.end() && it->first < row;) {
        if (it->second.recompressing) pool_.discard(it->second.ticket);
        s.aheadBytes -= it->second.stored.size();
        it = s.ahead.erase(it);
    }
}

void PhotoLookahead::waitUntil(const std::function<bool()>& ready,
                               const std::function<void()>& wait) {
    if (!ready()) host_.waitOnWorkers(wait);
}

void PhotoLookahead::dropAtHand() {
    if (atHand_ && atHand_->ahead.recompressing) pool_.discard(atHand_->ahead.ticket);
    atHand_.reset();
}

AheadPhoto PhotoLookahead::reach(int row) {
    dropAtHand();
    AheadPhoto photo{row, std::nullopt};
    if (names_.empty()) return photo;
    state_.change([&](State& s) { passRowsBefore(s, row); });
    const auto readPast = [row](const State& s) { return s.readerDone || s.read > row; };
    waitUntil([&] { return state_.read(readPast); }, [&] { state_.waitUntil(readPast); });
    // The row at hand's photo no longer counts as read ahead.
    atHand_ = state_.change([&](State& s) -> std::optional<AtHand> {
        const auto it = s.ahead.find(row);
        if (it == s.ahead.end()) return std::nullopt;
        AtHand taken{row, it->second};
        s.aheadBytes -= taken.ahead.stored.size();
        s.ahead.erase(it);
        return taken;
    });
    if (!atHand_) return photo;
    const Ahead& ahead = atHand_->ahead;
    photo.stored = ahead.stored;
    // What the saver and the workers do for this row is over before the row is handled.
    if (saver_) waitUntil([&] { return saver_->saved(row); }, [&] { saver_->waitFor(row); });
    if (ahead.recompressing) {
        waitUntil([&] { return pool_.ready(ahead.ticket); }, [&] { pool_.wait(ahead.ticket); });
    }
    return photo;
}

MadeAhead PhotoLookahead::take(const AheadPhoto& photo, const QString& before,
                               const QByteArray& stored, bool recompress) {
    MadeAhead made;
    if (saver_) {
        if (saver_->holds(photo.row, before)) {
            made.saved = saver_->take(photo.row);
        } else {
            // Not read ahead under this name: the run saves it itself.
            saver_->drop(photo.row);
        }
    }
    const bool byTheWorkers = atHand_ && atHand_->row == photo.row && atHand_->ahead.recompressing;
    if (!recompress || !byTheWorkers) dropAtHand();
    if (!recompress) return made;
    try {
        // The photo in memory is recompressed; the before file is its backup, not its source.
        made.recompressed = byTheWorkers ? pool_.take(atHand_->ahead.ticket)
                                         : recompressInMemory(*quality_, stored);
    } catch (const PhotoError& e) {
        made.failure = e.message();
        made.fault = e.fault();
        made.format = e.format();
    } catch (const AppError& e) {
        made.failure = e.message();
    } catch (const std::exception& e) {
        made.failure = QString::fromLocal8Bit(e.what());
    }
    atHand_.reset();
    return made;
}

}  // namespace patrimonio
