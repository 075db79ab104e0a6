// The one way work runs on other threads: a worker's jobs and their errors, the bounded
// hand-off with its end and its stop, and waits keyed on shared state.

#include <gtest/gtest.h>

#include <QThread>
#include <memory>
#include <set>
#include <vector>

#include "core/Errors.h"
#include "core/Worker.h"

namespace patrimonio {

namespace {

// A gate a job waits at until the test opens it.
class Gate {
public:
    // Sets the flag through the monitor; nothing resets it, so once open, every later pass()
    // returns at once.
    void open() {
        state_.change([](bool& open) { open = true; });
    }
    void pass() const {
        state_.waitUntil([](bool open) { return open; });
    }

private:
    Monitor<bool> state_{false};
};

}  // namespace

TEST(Worker, RunsJobsOneAtATimeOffTheCallersThreadAndRaisesTheirErrorsToWhoWaits) {
    Worker worker(Worker::Priority::Normal);
    EXPECT_FALSE(worker.busy());
    worker.wait();  // nothing handed over: returns at once

    QThread* ranOn = nullptr;
    // The job records its thread so the test can show it ran off the caller's thread.
    worker.start([&] { ranOn = QThread::currentThread(); });
    worker.wait();
    EXPECT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, QThread::currentThread());

    // The job's exception crosses to the caller: wait() rethrows it here rather than the worker
    // swallowing it.
    worker.start([] { throw AppError(QStringLiteral("no room on the disk")); });
    try {
        worker.wait();
        ADD_FAILURE() << "the job's error was not raised";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no room on the disk"));
    }
    // Raised once; the worker takes the next job as before.
    worker.wait();
    int ran = 0;
    worker.start([&] { ++ran; });
    worker.wait();
    EXPECT_EQ(ran, 1);
}

TEST(Worker, DestroyedWhileAJobRunsItWaitsForTheJobToEnd) {
    Gate gate;
    bool finished = false;
    {
        Worker worker(Worker::Priority::BelowTheWindow);
        // The job blocks at the gate, so busy() below is certainly true; the sleep after the gate
        // keeps it running while the worker is destroyed, and finished is true only if the
        // destructor waited.
        worker.start([&] {
            gate.pass();
            QThread::msleep(20);
            finished = true;
        });
        EXPECT_TRUE(worker.busy());
        gate.open();
    }
    EXPECT_TRUE(finished);
}

TEST(Handoff, GivesTheItemsInOrderThenTheProducersErrorOnceTheyAreTaken) {
    // Capacity 2 against five items: the producer blocks after two puts until the taker frees
    // room, yet order is kept.
    Handoff<int> handoff(2);
    Worker producer(Worker::Priority::Normal);
    producer.start([&] {
        for (int i = 1; i <= 5; ++i) handoff.put(i);
        handoff.close(std::make_exception_ptr(AppError(QStringLiteral("connection lost"))));
    });
    std::vector<int> taken;
    try {
        while (const std::optional<int> item = handoff.take()) taken.push_back(*item);
        ADD_FAILURE() << "the producer's error was not raised";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("connection lost"));
    }
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4, 5}));
    // Met again by a taker that asks again.
    EXPECT_THROW(handoff.take(), AppError);
    producer.wait();

    // Closed with no error and nothing put, take() returns nullopt at once.
    Handoff<int> empty(1);
    empty.close();
    EXPECT_EQ(empty.take(), std::nullopt);
}

TEST(Handoff, AProducerWaitsForRoomAndAStopReleasesIt) {
    constexpr int kCapacity = 3;
    Handoff<int> handoff(kCapacity);
    Monitor<int> put{0};
    bool refused = false;
    Worker producer(Worker::Priority::Normal);
    producer.start([&] {
        for (int i = 0; i < 100; ++i) {
            if (!handoff.put(i)) {
                refused = true;
                return;
            }
            put.change([](int& n) { ++n; });
        }
    });
    // The producer has put exactly three and now waits inside the fourth put.
    put.waitUntil([](int n) { return n == kCapacity; });
    // Given time, it still holds no more than its capacity.
    QThread::msleep(30);
    EXPECT_EQ(put.read([](int n) { return n; }), kCapacity);
    // Taking item 0 frees one slot, so the fourth put completes and the count reaches 4 while the
    // fifth put waits.
    EXPECT_EQ(handoff.take(), 0);
    put.waitUntil([](int n) { return n == kCapacity + 1; });

    // Stopping releases the waiting put with false, so the producer returns and the count stays at
    // 4.
    handoff.stop();
    producer.wait();
    EXPECT_TRUE(refused);
    EXPECT_EQ(put.read([](int n) { return n; }), kCapacity + 1);
}

TEST(Monitor, EachWaiterGoesOnWhenItsOwnKeyIsSetWhateverTheOrder) {
    Monitor<std::set<int>> ready;
    Monitor<std::vector<int>> woke;
    std::vector<std::unique_ptr<Worker>> waiters;
    for (int key = 0; key < 3; ++key) {
        waiters.push_back(std::make_unique<Worker>(Worker::Priority::Normal));
        waiters.back()->start([&, key] {
            ready.waitUntil([key](const std::set<int>& keys) { return keys.count(key) > 0; });
            woke.change([key](std::vector<int>& order) { order.push_back(key); });
        });
    }
    // Keys are set out of creation order; each step waits until that key's waiter has logged, so
    // the log follows setting order only if each waiter passes on its own key alone.
    for (const int key : {2, 0, 1}) {
        ready.change([key](std::set<int>& keys) { keys.insert(key); });
        woke.waitUntil(
            [key](const std::vector<int>& order) { return !order.empty() && order.back() == key; });
    }
    for (auto& waiter : waiters) waiter->wait();
    EXPECT_EQ(woke.read([](const std::vector<int>& order) { return order; }),
              (std::vector<int>{2, 0, 1}));
}

}  // namespace patrimonio
