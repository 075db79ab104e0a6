#include "core/Worker.h"

#include "core/ThreadPriority.h"

namespace patrimonio {

Worker::Worker(Priority priority)
    : thread_([this, priority] {
          if (priority == Priority::BelowTheWindow) giveWayToTheWindow();
          loop();
      }) {}

Worker::~Worker() {
    state_.change([](State& s) { s.quitting = true; });
    thread_.join();
}

void Worker::loop() {
    for (;;) {
        // A job handed over before the end is still run: its owner waits for it.
        std::function<void()> job =
            state_.waitThen([](const State& s) { return s.quitting || s.job; },
                            [](State& s) { return std::exchange(s.job, nullptr); });
        if (!job) return;
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        // The job's captures go on this thread, before the waiting side goes on.
        job = nullptr;
        state_.change([&](State& s) {
            s.error = error;
            s.busy = false;
        });
    }
}

void Worker::start(std::function<void()> job) {
    state_.change([&](State& s) {
        s.job = std::move(job);
        s.busy = true;
        s.error = nullptr;
    });
}

void Worker::wait() {
    const std::exception_ptr error =
        state_.waitThen([](const State& s) { return !s.busy; },
                        [](State& s) { return std::exchange(s.error, nullptr); });
    if (error) std::rethrow_exception(error);
}

bool Worker::busy() const {
    return state_.read([](const State& s) { return s.busy; });
}

}  // namespace patrimonio
