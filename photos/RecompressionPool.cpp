/*
 * Runs recompressInMemory for submitted photos on worker threads, sharing one monitored Jobs
 * table. submit queues a job under a new ticket; a worker pops it, marks it running, runs it and
 * marks it done. take either claims a job nobody started and runs it on the caller, or waits for
 * done, then removes the job and returns its result or rethrows its error. discard removes a job,
 * or marks a running one so its worker erases it on finishing.
 */
#include "photos/RecompressionPool.h"

#include <QThread>
#include <algorithm>
#include <stdexcept>

namespace patrimonio {

RecompressionPool::RecompressionPool(int workers) {
    for (int i = 0; i < workers; ++i) {
        workers_.push_back(std::make_unique<Worker>(Worker::Priority::BelowTheWindow));
        // Each worker runs work() until the pool is closing.
        workers_.back()->start([this] { work(); });
    }
}

RecompressionPool::~RecompressionPool() {
    // Closing is set and the queue emptied before the workers go, so each wait in work() returns
    // and no unstarted job is picked up.
    jobs_.change([](Jobs& j) {
        j.closing = true;
        j.queued.clear();
    });
    workers_.clear();
}

int RecompressionPool::coreCount() {
    // Never below 1, even when Qt cannot tell the core count.
    return std::max(1, QThread::idealThreadCount());
}

void RecompressionPool::recompress(Job& job) {
    try {
        job.result = recompressInMemory(job.Compressao, job.stored);
    } catch (...) {
        job.error = std::current_exception();
    }
    // The stored bytes are the caller's again alone: the worker's share of them goes now.
    job.stored = QByteArray();
}

void RecompressionPool::work() {
    for (;;) {
        // A job is not erased while it runs (discard only marks it), and its result is looked at
        // only once it is done: the worker has it to itself meanwhile.
        const auto [ticket, job] =
            jobs_.waitThen([](const Jobs& j) { return j.closing || !j.queued.empty(); },
                           [](Jobs& j) -> std::pair<Ticket, Job*> {
                               // Closing ends the worker with a null job; a job in hand has
                               // already been finished.
                               if (j.closing) return {0, nullptr};
                               const Ticket t = j.queued.front();
                               j.queued.pop_front();
                               Job& started = j.byTicket.at(t);
                               started.running = true;
                               return {t, &started};
                           });
        if (!job) return;
        recompress(*job);
        jobs_.change([&, ticket = ticket, job = job](Jobs& j) {
            job->running = false;
            job->done = true;
            // A job discarded while it ran has no taker, so its finishing worker erases it.
            if (job->discarded) j.byTicket.erase(ticket);
        });
    }
}

RecompressionPool::Ticket RecompressionPool::submit(int Compressao, const QByteArray& stored) {
    return jobs_.change([&](Jobs& j) {
        // Tickets count up from 0. Without workers the job is stored but not queued: take runs it
        // on the caller's thread.
        const Ticket ticket = j.next++;
        Job& job = j.byTicket[ticket];
        job.Compressao = Compressao;
        job.stored = stored;
        if (!workers_.empty()) j.queued.push_back(ticket);
        return ticket;
    });
}

bool RecompressionPool::ready(Ticket ticket) const {
    // Without workers take never waits, so every ticket is ready.
    if (workers_.empty()) return true;
    return jobs_.read([&](const Jobs& j) {
        const auto it = j.byTicket.find(ticket);
        // A ticket no longer in the table counts as ready.
        return it == j.byTicket.end() || it->second.done;
    });
}

void RecompressionPool::wait(Ticket ticket) {
    if (workers_.empty()) return;
    jobs_.waitUntil([&](const Jobs& j) {
        const auto it = j.byTicket.find(ticket);
        return it == j.byTicket.end() || it->second.done;
    });
}

RecompressedPhoto RecompressionPool::take(Ticket ticket) {
    Job job;
    // A job no worker has started is not left waiting behind later ones: it runs here and now.
    const bool here = jobs_.change([&](Jobs& j) {
        const auto it = j.byTicket.find(ticket);
        if (it == j.byTicket.end()) throw std::logic_error("RecompressionPool: unknown ticket");
        // A job a worker holds, or has finished, is waited for below instead of run here.
        if (it->second.running || it->second.done) return false;
        std::erase(j.queued, ticket);
        job = std::move(it->second);
        j.byTicket.erase(it);
        return true;
    });
    if (here) {
        recompress(job);
    } else {
        jobs_.waitThen([&](const Jobs& j) { return j.byTicket.at(ticket).done; },
                       [&](Jobs& j) {
                           job = std::move(j.byTicket.at(ticket));
                           j.byTicket.erase(ticket);
                       });
    }
    if (job.error) std::rethrow_exception(job.error);
    // A job without an error has a result, set by recompress.
    return std::move(*job.result);
}

void RecompressionPool::discard(Ticket ticket) {
    jobs_.change([&](Jobs& j) {
        const auto it = j.byTicket.find(ticket);
        if (it == j.byTicket.end()) return;
        // A running job is only marked; erasing it now would free the Job its worker is writing
        // into.
        if (it->second.running) {
            it->second.discarded = true;
            return;
        }
        std::erase(j.queued, ticket);
        j.byTicket.erase(it);
    });
}

}  // namespace patrimonio
