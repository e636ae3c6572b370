// A queue that threads hand items through: producers push at the back,
// one consumer pops at the front, waiting while it is empty. It holds at
// most `capacity` items: a push into a full queue is refused (the item is
// dropped and counted), so that a fast producer and a stalled consumer
// cannot exhaust memory between them. Close() wakes every waiter and
// refuses further pushes; Reopen() undoes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace kelp {

template <typename T>
class ThreadedQueue {
public:
    using Ptr = std::shared_ptr<ThreadedQueue<T>>;

    static constexpr std::size_t kDefaultCapacity = 4096;

    explicit ThreadedQueue(std::size_t capacity = kDefaultCapacity)
        : capacity(capacity > 0 ? capacity : 1) {}
    ThreadedQueue(const ThreadedQueue&) = delete;
    ThreadedQueue& operator=(const ThreadedQueue&) = delete;

    // Appends the item and wakes the waiters; false, with the item
    // dropped, when the queue is full or closed.
    bool Push(T item) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (closed || items.size() >= capacity) {
                ++dropped;
                return false;
            }
            items.push_back(std::move(item));
        }
        ready.notify_all();
        return true;
    }

    // Waits while the queue is empty, then takes the front item; false
    // when the queue was closed while empty.
    bool Pop(T& item) {
        std::unique_lock<std::mutex> hold(mutex);
        ready.wait(hold, [this] { return !items.empty() || closed; });
        return takeFront(item);
    }

    // Takes the front item without waiting; false when there is none.
    bool TryPop(T& item) {
        std::lock_guard<std::mutex> hold(mutex);
        return takeFront(item);
    }

    // Waits up to `seconds` for an item; true when one is there. A closed
    // queue answers at once.
    bool WaitForData(double seconds) {
        const auto span = std::chrono::duration<double>(seconds > 0 ? seconds : 0);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(span);
        std::unique_lock<std::mutex> hold(mutex);
        ready.wait_until(hold, deadline, [this] { return !items.empty() || closed; });
        return !items.empty();
    }

    void Close() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            closed = true;
        }
        ready.notify_all();
    }
    void Reopen() {
        std::lock_guard<std::mutex> hold(mutex);
        closed = false;
    }
    bool IsClosed() const {
        std::lock_guard<std::mutex> hold(mutex);
        return closed;
    }

    std::size_t Size() const {
        std::lock_guard<std::mutex> hold(mutex);
        return items.size();
    }
    std::size_t Capacity() const { return capacity; }
    // Items refused because the queue was full or closed.
    std::uint64_t Dropped() const {
        std::lock_guard<std::mutex> hold(mutex);
        return dropped;
    }

private:
    bool takeFront(T& item) {
        if (items.empty())
            return false;
        item = std::move(items.front());
        items.pop_front();
        return true;
    }

    const std::size_t capacity;
    mutable std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    bool closed = false;
    std::uint64_t dropped = 0;
};

}  // namespace kelp
