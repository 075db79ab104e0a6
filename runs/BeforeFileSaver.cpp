/*
 * Saves originals on a worker thread of its own, one queued row at a time in queue order, while
 * the caller goes on with earlier rows. All shared state sits in one Monitor. queue adds a job and
 * puts its row in the order. The worker pops the front row, marks it running, saves a copy outside
 * the lock and stores the outcome with done set. take waits for done and erases the job, while
 * drop and forgetUntaken pull rows from the order and wait until nothing they touch is running
 * before removing files and jobs.
 */
#include "runs/BeforeFileSaver.h"

#include <QFile>
#include <algorithm>
#include <utility>

namespace patrimonio {

BeforeFileSaver::BeforeFileSaver() : worker_(Worker::Priority::BelowTheWindow) {
    // The worker starts here, and state_ is declared before worker_, so the state it reads already
    // exists.
    worker_.start([this] { work(); });
}

BeforeFileSaver::~BeforeFileSaver() {
    // Clearing first removes the files of rows never taken and empties the order, so the worker
    // starts no new save; closing then wakes it and wait joins it.
    forgetUntaken();
    state_.change([](State& s) { s.closing = true; });
    worker_.wait();
}

void BeforeFileSaver::work() {
    for (;;) {
        // The job is not erased while it runs (forgetUntaken and drop wait for it), so the
        // copy of its path and bytes is all the saving needs.
        const std::optional<std::pair<int, Job>> next =
            state_.waitThen([](const State& s) { return s.closing || !s.order.empty(); },
                            [](State& s) -> std::optional<std::pair<int, Job>> {
                                // Once closing is set, rows still in the order are left unsaved.
                                if (s.closing) return std::nullopt;
                                const int row = s.order.front();
                                s.order.pop_front();
                                s.running = row;
                                return std::pair{row, s.jobs.at(row)};
                            });
        if (!next) return;
        // The save runs outside the lock, so queue, holds and saved go on meanwhile.
        BeforeFileSave saved = saveBeforeFile(next->second.path, next->second.stored);
        state_.change([&](State& s) {
            // Clearing running is what lets drop and forgetUntaken, which wait on it, go on.
            s.running.reset();
            Job& job = s.jobs.at(next->first);
            job.saved = std::move(saved);
            job.done = true;
        });
    }
}

void BeforeFileSaver::queue(int row, const QString& path, const QByteArray& stored) {
    state_.change([&](State& s) {
        Job& job = s.jobs[row];
        job.path = path;
        job.stored = stored;
        s.order.push_back(row);
    });
}

bool BeforeFileSaver::holds(int row, const QString& path) const {
    return state_.read([&](const State& s) {
        const auto it = s.jobs.find(row);
        return it != s.jobs.end() && it->second.path == path;
    });
}

bool BeforeFileSaver::saved(int row) const {
    return state_.read([&](const State& s) {
        const auto it = s.jobs.find(row);
        // A row never queued, or already taken and erased, counts as saved.
        return it == s.jobs.end() || it->second.done;
    });
}

void BeforeFileSaver::waitFor(int row) const {
    state_.waitUntil([&](const State& s) {
        const auto it = s.jobs.find(row);
        return it == s.jobs.end() || it->second.done;
    });
}

std::optional<BeforeFileSave> BeforeFileSaver::take(int row) {
    if (state_.read([&](const State& s) { return !s.jobs.count(row); })) return std::nullopt;
    return state_.waitThen([&](const State& s) { return s.jobs.at(row).done; },
                           [&](State& s) {
                               BeforeFileSave saved = std::move(s.jobs.at(row).saved);
                               s.jobs.erase(row);
                               return saved;
                           });
}

void BeforeFileSaver::undo(const Job& job) {
    // Only a file this saver wrote is removed; other outcomes leave the disk as it was.
    if (job.saved.outcome == BeforeFileSave::Outcome::Written) QFile::remove(job.saved.path);
}

void BeforeFileSaver::drop(int row) {
    // Taking the row out of the order first means the worker cannot start it after the wait below.
    state_.change([&](State& s) { std::erase(s.order, row); });
    state_.waitThen([&](const State& s) { return s.running != row; },
                    [&](State& s) {
                        const auto it = s.jobs.find(row);
                        if (it == s.jobs.end()) return;
                        if (it->second.done) undo(it->second);
                        s.jobs.erase(it);
                    });
}

void BeforeFileSaver::forgetUntaken() {
    state_.change([](State& s) { s.order.clear(); });
    state_.waitThen([](const State& s) { return !s.running; },
                    [](State& s) {
                        for (const auto& [row, job] : s.jobs)
                            if (job.done) undo(job);
                        s.jobs.clear();
                    });
}

int BeforeFileSaver::held() const {
    return state_.read([](const State& s) { return static_cast<int>(s.jobs.size()); });
}

}  // namespace patrimonio
