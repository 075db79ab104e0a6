#include "runs/PhotoLookahead.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/ThreadPriority.h"
#include "db/RecordSet.h"

namespace patrimonio {

PhotoLookahead::PhotoLookahead(int workers, std::optional<int> quality, RunReport& host)
    : pool_(workers), quality_(quality), host_(host) {
    if (pool_.workers() > 0) saver_.emplace();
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
    std::lock_guard lock(mutex_);
    originalsHeld_ = true;
}

void PhotoLookahead::releaseOriginals() {
    std::lock_guard lock(mutex_);
    originalsHeld_ = false;
    for (const Original& original : heldOriginals_)
        saver_->queue(original.row, original.before, original.stored);
    heldOriginals_.clear();
}

void PhotoLookahead::prime() {
    if (names_.empty() || reader_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        readerDone_ = false;
        stopping_ = false;
    }
    reader_ = std::thread([this] {
        giveWayToTheWindow();
        read();
    });
}

void PhotoLookahead::endPage() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (reader_.joinable()) reader_.join();
    for (const auto& [row, ahead] : ahead_) pool_.discard(ahead.ticket);
    ahead_.clear();
    aheadBytes_ = 0;
    if (saver_) saver_->forgetUntaken();
    originalsHeld_ = false;
    heldOriginals_.clear();
    current_ = 0;
    read_ = 0;
    readerDone_ = true;
    blobs_ = PageBlobs();
    names_.clear();
}

qint64 PhotoLookahead::aheadBytes() const {
    std::lock_guard lock(mutex_);
    return aheadBytes_;
}

// As far as the memory allows, and at least one photo per worker beyond the current row.
bool PhotoLookahead::room(int currentRow) const {
    const int beyond = static_cast<int>(ahead_.size()) - (ahead_.count(currentRow) ? 1 : 0);
    return aheadBytes_ < kAheadBytes || beyond < pool_.workers();
}

void PhotoLookahead::read() {
    const int rowCount = static_cast<int>(names_.size());
    for (int row = 0; row < rowCount; ++row) {
        bool passed = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || row < current_ || room(current_); });
            if (stopping_) break;
            passed = row < current_;
        }
        // A row the run has passed already is not read.
        const bool goOn = passed || readRow(row);
        {
            std::lock_guard lock(mutex_);
            read_ = row + 1;
        }
        changed_.notify_all();
        if (!goOn) break;
    }
    {
        std::lock_guard lock(mutex_);
        readerDone_ = true;
    }
    changed_.notify_all();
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
    const RecompressionPool::Ticket ticket = pool_.submit(*quality_, stored);
    std::lock_guard lock(mutex_);
    if (row < current_) {
        // The run passed this row while it was read: nothing of it is wanted.
        pool_.discard(ticket);
        return true;
    }
    ahead_[row] = {ticket, stored};
    aheadBytes_ += stored.size();
    if (names.leavesFolder) return true;
    if (originalsHeld_) {
        heldOriginals_.push_back({row, names.before, stored});
    } else {
        saver_->queue(row, names.before, stored);
    }
    return true;
}

void PhotoLookahead::passRowsBefore(int row) {
    // Rows passed over without their photo being wanted (a file that could not be written,
    // say) give their workers' results up.
    current_ = std::max(current_, row);
    for (auto it = ahead_.begin(); it != ahead_.end() && it->first < row;) {
        pool_.discard(it->second.ticket);
        aheadBytes_ -= it->second.stored.size();
        it = ahead_.erase(it);
    }
}

void PhotoLookahead::waitFor(const std::function<bool(int)>& ready) {
    if (!ready(0)) host_.waitResponsive(ready);
}

AheadPhoto PhotoLookahead::reach(int row) {
    AheadPhoto photo{row, std::nullopt};
    if (names_.empty()) return photo;
    {
        std::lock_guard lock(mutex_);
        passRowsBefore(row);
    }
    changed_.notify_all();
    waitFor([&](int ms) {
        std::unique_lock lock(mutex_);
        const auto over = [&] { return readerDone_ || read_ > row; };
        if (ms < 0) {
            changed_.wait(lock, over);
            return true;
        }
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), over);
    });
    std::lock_guard lock(mutex_);
    const auto it = ahead_.find(row);
    if (it != ahead_.end()) photo.stored = it->second.stored;
    return photo;
}

BeforeFileSave PhotoLookahead::saveOriginal(const AheadPhoto& photo, const QString& before,
                                            const QByteArray& stored) {
    if (saver_) {
        if (saver_->holds(photo.row, before)) {
            waitFor([&](int ms) { return saver_->waitFor(photo.row, ms); });
            return *saver_->take(photo.row);
        }
        // Read ahead under another name: saved again here.
        saver_->drop(photo.row);
    }
    return saveBeforeFile(before, stored);
}

RecompressedPhoto PhotoLookahead::recompress(const AheadPhoto& photo, const QByteArray& stored) {
    std::optional<Ahead> ahead;
    if (photo.stored) {
        std::lock_guard lock(mutex_);
        const auto it = ahead_.find(photo.row);
        if (it != ahead_.end()) {
            ahead = it->second;
            ahead_.erase(it);
            aheadBytes_ -= ahead->stored.size();
        }
    }
    changed_.notify_all();
    if (!ahead) return recompressInMemory(*quality_, stored);
    waitFor([&](int ms) { return pool_.waitFor(ahead->ticket, ms); });
    return pool_.take(ahead->ticket);
}

}  // namespace patrimonio
