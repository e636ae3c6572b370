// A stage that hands what it makes to any number of queues. It keeps weak
// references: a queue whose consumer has gone is dropped from the list the
// next time something is output.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kelp/ThreadedQueue.h"

namespace kelp {

template <typename T>
class Producer {
public:
    using Queue = ThreadedQueue<T>;

    Producer() = default;
    virtual ~Producer() = default;
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // Adds the queue to the out-queues; a queue already there is not added
    // twice.
    void AddOutQueue(const std::shared_ptr<Queue>& queue) {
        if (!queue)
            return;
        std::lock_guard<std::mutex> hold(mutex);
        for (const std::weak_ptr<Queue>& held : outQueues)
            if (held.lock() == queue)
                return;
        outQueues.push_back(queue);
    }

    // Pushes the item to every live out-queue, in the order they were
    // added, and forgets the ones that are gone.
    void Output(const T& item) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            outQueues.erase(std::remove_if(outQueues.begin(), outQueues.end(),
                                           [&item](const std::weak_ptr<Queue>& held) {
                                               std::shared_ptr<Queue> queue = held.lock();
                                               if (!queue)
                                                   return true;
                                               queue->Push(item);
                                               return false;
                                           }),
                            outQueues.end());
        }
        std::this_thread::yield();
    }

    std::size_t OutQueueCount() const {
        std::lock_guard<std::mutex> hold(mutex);
        return outQueues.size();
    }

private:
    mutable std::mutex mutex;
    std::vector<std::weak_ptr<Queue>> outQueues;
};

}  // namespace kelp
