// The pipeline stages: bounded queues handed between threads, producers
// that forget queues whose consumer went, consumer loops started, fed and
// stopped, and time sequences.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kelp/Adapter.h"
#include "kelp/Consumer.h"
#include "kelp/Producer.h"
#include "kelp/ThreadedQueue.h"
#include "kelp/Time.h"
#include "kelp/TimeSequence.h"

namespace {

using Queue = kelp::ThreadedQueue<int>;

// The steady clock does not jump when the system time is set, so the limits checked with it hold.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Collects what it is given on its own thread.
class Collector : public kelp::Consumer<int> {
public:
    Collector() : kelp::Consumer<int>(8) {}
    // Stop belongs here and not only in the base: the thread calls Process and uses mutex and
    // items, which are gone by the time the base destructor runs.
    ~Collector() override { Stop(); }
    // Returns a copy made under the lock, so the test can compare it while the thread goes on
    // adding.
    std::vector<int> seen() {
        std::lock_guard<std::mutex> hold(mutex);
        return items;
    }
    // Waits (up to 5 s) until n items were seen.
    bool await(std::size_t n) {
        // Calls seen() on each pass and so takes the lock only briefly, leaving Process free to
        // add between looks.
        for (int i = 0; i < 5000; ++i) {
            if (seen().size() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

protected:
    // Runs on the consumer's thread while the test reads through seen(), hence the lock.
    void Process(int& item) override {
        std::lock_guard<std::mutex> hold(mutex);
        items.push_back(item);
    }

private:
    std::mutex mutex;
    std::vector<int> items;
};

// Doubles what it takes and passes it on.
class Doubler : public kelp::Adapter<int, int> {
public:
    // Ends the thread while Process can still be called on a whole Doubler.
    ~Doubler() override { Stop(); }

protected:
    void Process(int& item) override { Output(item * 2); }
};

}  // namespace

TEST(ThreadedQueue, KeepsOrderRefusesBeyondItsCapacityAndCountsWhatItDropped) {
    Queue queue(3);
    EXPECT_TRUE(queue.Push(1));
    EXPECT_TRUE(queue.Push(2));
    EXPECT_TRUE(queue.Push(3));
    // A full queue refuses the new item and keeps the old ones: 4 is dropped and counted, while 1,
    // 2 and 3 come out in order.
    EXPECT_FALSE(queue.Push(4));
    EXPECT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.Dropped(), 1u);
    int item = 0;
    for (int expected : {1, 2, 3}) {
        ASSERT_TRUE(queue.Pop(item));
        EXPECT_EQ(item, expected);
    }
    EXPECT_FALSE(queue.TryPop(item));
}

TEST(ThreadedQueue, WaitForDataEndsWithAnItemOrItsTimeAndCloseWakesAWaiter) {
    Queue queue;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.WaitForData(0.05));
    // Slightly under the 0.05 s asked for, to allow for the grain of the timers.
    EXPECT_GE(secondsSince(start), 0.04);

    std::thread pusher([&queue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Push(7);
    });
    EXPECT_TRUE(queue.WaitForData(10.0));
    pusher.join();

    int item = 0;
    // WaitForData leaves the item in the queue. The 7 must go first, or the Pop below would return
    // it instead of waiting for Close.
    queue.TryPop(item);
    start = std::chrono::steady_clock::now();
    std::thread closer([&queue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Close();
    });
    EXPECT_FALSE(queue.Pop(item));  // woken, empty
    closer.join();
    EXPECT_LT(secondsSince(start), 5.0);
    // A closed queue refuses items even though it has room, until Reopen.
    EXPECT_FALSE(queue.Push(1));
    queue.Reopen();
    EXPECT_TRUE(queue.Push(1));
}

TEST(Producer, FeedsEveryLiveQueueOnceAndForgetsQueuesThatWent) {
    kelp::Producer<int> producer;
    auto kept = std::make_shared<Queue>();
    auto gone = std::make_shared<Queue>();
    producer.AddOutQueue(kept);
    producer.AddOutQueue(kept);  // not twice
    producer.AddOutQueue(gone);
    EXPECT_EQ(producer.OutQueueCount(), 2u);
    // The test held the only owning pointer, so the queue dies here; the producer must not keep it
    // alive, and drops its entry by the end of the next Output.
    gone.reset();
    producer.Output(5);
    EXPECT_EQ(producer.OutQueueCount(), 1u);
    // One item, though the queue was added twice: a second entry would have delivered the 5 again.
    EXPECT_EQ(kept->Size(), 1u);
}

TEST(Consumer, ProcessesOnItsThreadThroughAnAdapterAndStopsAtOnce) {
    Doubler doubler;
    Collector collector;
    // Linked before either loop starts, so no doubled item can come out while there is no queue to
    // take it.
    doubler.AddOutQueue(collector.GetInQueue());
    doubler.Start();
    collector.Start();
    EXPECT_TRUE(collector.IsRunning());
    for (int i = 1; i <= 5; ++i)
        doubler.GetInQueue()->Push(i);
    ASSERT_TRUE(collector.await(5));
    EXPECT_EQ(collector.seen(), (std::vector<int>{2, 4, 6, 8, 10}));

    // The loops wait a second for items; stopping does not wait for that.
    const auto start = std::chrono::steady_clock::now();
    // The upstream stage stops first, so nothing is still being passed on when the collector ends.
    doubler.Stop();
    collector.Stop();
    EXPECT_LT(secondsSince(start), 0.5);
    EXPECT_FALSE(collector.IsRunning());
}

TEST(TimeSequence, KeepsTheFirstValueOfATimeAndLooksUpWhatHolds) {
    EXPECT_TRUE(kelp::Time(1.0) < kelp::Time(2.0));
    EXPECT_TRUE(kelp::Time(2.0) != kelp::Time(2.5));
    EXPECT_EQ(kelp::Time(), kelp::Time(0.0));

    kelp::TimeSequence<std::string> sequence;
    EXPECT_EQ(sequence.Lookup(kelp::Time(5.0)), sequence.End());
    EXPECT_TRUE(sequence.Insert(kelp::Time(10.0), "ten"));
    EXPECT_TRUE(sequence.Insert(kelp::Time(20.0), "twenty"));
    // A time already present is refused and its value stays: the lookup at 10 below still finds
    // "ten".
    EXPECT_FALSE(sequence.Insert(kelp::Time(10.0), "again"));
    struct Case {
        double at;
        const char* holds;
    };
    // Lookup gives the latest entry at or before the time: 15 falls back to the one at 10, 1e9 to
    // the one at 20, and 5, before the first, gives End().
    for (const Case& c : {Case{5.0, nullptr}, Case{10.0, "ten"}, Case{15.0, "ten"},
                          Case{20.0, "twenty"}, Case{1e9, "twenty"}}) {
        const auto found = sequence.Lookup(kelp::Time(c.at));
        if (!c.holds)
            EXPECT_EQ(found, sequence.End()) << c.at;
        else
            EXPECT_EQ(found->second, c.holds) << c.at;
    }
    sequence.EraseFirst();
    EXPECT_EQ(sequence.Size(), 1u);
    // With the entry at 10 gone, 15 lies before the first one left, at 20, so nothing holds there
    // any more.
    EXPECT_EQ(sequence.Lookup(kelp::Time(15.0)), sequence.End());
}
