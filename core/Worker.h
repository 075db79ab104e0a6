#pragma once
// The one way the program runs work off the thread that asks for it. Three small parts, on which
// each owner writes its own rule (row order, a memory bound, a row waiting for its original):
//
// - Monitor<T>: state shared between threads, reached only under its lock. A thread waits until
//   a condition on the state holds; every change wakes the waiting threads to look again, so a
//   wait keyed by a ticket or a row needs nothing of its own.
// - Worker: a thread of its own that runs the jobs handed to it, one at a time. Whoever waits for
//   a job gets what it raised, on the waiting thread.
// - Handoff<T>: a bounded queue from one producing thread to one taking thread. The producer
//   waits for room and ends it, with the error it met if any; the taker takes in order, meets
//   that error once it has taken what came before it, and may stop the producer.
//
// Nothing else in the program creates a thread or waits on a condition variable.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace patrimonio {

template <class T>
class Monitor {
public:
    template <class... Args>
    explicit Monitor(Args&&... args) : state_(std::forward<Args>(args)...) {}
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // f(state) under the lock; wakes no one.
    template <class F>
    auto read(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(std::as_const(state_));
    }

    // f(state) under the lock, then every waiting thread looks again.
    template <class F>
    auto change(F&& f) {
        std::lock_guard lock(mutex_);
        const WakeAll wake{changed_};
        return std::forward<F>(f)(state_);
    }

    // Waits until ready(state) holds.
    template <class P>
    void waitUntil(P&& ready) const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready(std::as_const(state_)); });
    }

    // Waits until ready(state) holds, then f(state) under the same lock, and every waiting
    // thread looks again.
    template <class P, class F>
    auto waitThen(P&& ready, F&& f) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready(std::as_const(state_)); });
        const WakeAll wake{changed_};
        return std::forward<F>(f)(state_);
    }

private:
    struct WakeAll {
        std::condition_variable& changed;
        ~WakeAll() { changed.notify_all(); }
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    T state_;
};

class Worker {
public:
    // A worker that reads the database or sends to it keeps the program's priority; one that
    // decodes photos, writes files or runs a whole run gives way to the window, so that on a
    // busy machine the window still paints and answers at once.
    enum class Priority { Normal, BelowTheWindow };

    // Starts the thread; it waits for a job.
    explicit Worker(Priority priority);
    // Waits for the job under way, then ends the thread. A job that loops must have been told
    // to end by its owner first. An error no one waited for is dropped.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Hands the worker a job; the last one must be over (waited for, or known done).
    void start(std::function<void()> job);
    // Waits for the job handed over; raises what it raised. Returns at once when no job is
    // under way.
    void wait();
    // True while a job is handed over and not over.
    bool busy() const;

private:
    struct State {
        std::function<void()> job;
        bool busy = false;
        bool quitting = false;
        std::exception_ptr error;
    };

    void loop();

    Monitor<State> state_;
    std::thread thread_;  // last: it starts once the rest is built
};

template <class T>
class Handoff {
public:
    // At most `capacity` items (at least one) wait to be taken.
    explicit Handoff(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

    // The producer's: waits for room, then hands `item` over. False once the taker has stopped
    // (the item is dropped).
    bool put(T item) {
        return state_.waitThen(
            [this](const State& s) { return s.stopped || s.items.size() < capacity_; },
            [&](State& s) {
                if (s.stopped) return false;
                s.items.push_back(std::move(item));
                return true;
            });
    }

    // The producer's: nothing more comes. `error`, if any, is raised to the taker once it has
    // taken the items before it.
    void close(std::exception_ptr error = nullptr) {
        state_.change([&](State& s) {
            s.closed = true;
            s.error = std::move(error);
        });
    }

    // The taker's: the next item, waiting for it; nothing once the producer closed and every
    // item is taken, or the producer's error then (again at each call).
    std::optional<T> take() {
        std::optional<T> item;
        std::exception_ptr error;
        state_.waitThen([](const State& s) { return !s.items.empty() || s.closed || s.stopped; },
                        [&](State& s) {
                            if (!s.items.empty()) {
                                item.emplace(std::move(s.items.front()));
                                s.items.pop_front();
                            } else {
                                error = s.error;
                            }
                        });
        if (error) std::rethrow_exception(error);
        return item;
    }

    // The taker's: drops what waits; the producer's puts return false from now on.
    void stop() {
        state_.change([](State& s) {
            s.stopped = true;
            s.items.clear();
        });
    }

private:
    struct State {
        std::deque<T> items;
        bool closed = false;
        bool stopped = false;
        std::exception_ptr error;
    };

    Monitor<State> state_;
    const std::size_t capacity_;
};

}  // namespace patrimonio
