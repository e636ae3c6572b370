// A stage that takes items from its own queue and processes them on a
// thread of its own. Start() runs the loop, Stop() cancels it, wakes it
// and joins it. A class that derives from it must call Stop() in its own
// destructor: the loop calls the derived Process until it is joined.
#pragma once

#include <cstddef>
#include <memory>
#include <thread>

#include "kelp/Cancelable.h"
#include "kelp/ThreadedQueue.h"

namespace kelp {

template <typename T>
class Consumer : public Cancelable {
public:
    using Queue = ThreadedQueue<T>;

    explicit Consumer(std::size_t capacity = Queue::kDefaultCapacity)
        : inQueue(std::make_shared<Queue>(capacity)) {}
    ~Consumer() override { Stop(); }

    const std::shared_ptr<Queue>& GetInQueue() const { return inQueue; }

    // Until cancelled: waits up to the wait slice for an item, processes
    // it when one came, and gives every pass to Tick.
    void Run() {
        while (!IsCancelled()) {
            if (inQueue->WaitForData(waitSlice)) {
                T item;
                if (inQueue->TryPop(item))
                    Process(item);
            }
            Tick();
            std::this_thread::yield();
        }
    }

    // Runs the loop on a thread of its own; nothing when it runs already.
    void Start() {
        if (worker.joinable())
            return;
        ResetCancel();
        inQueue->Reopen();
        worker = std::thread([this] { Run(); });
    }

    // Cancels the loop, wakes it and waits for it to end.
    void Stop() {
        Cancel();
        inQueue->Close();
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
            worker.join();
    }

    bool IsRunning() const { return worker.joinable() && !IsCancelled(); }

protected:
    virtual void Process(T& item) = 0;
    // Called after every wait, whether an item came or not.
    virtual void Tick() {}
    // Seconds the loop waits for an item before it looks at its flag.
    void SetWaitSlice(double seconds) { waitSlice = seconds; }

private:
    std::shared_ptr<Queue> inQueue;
    double waitSlice = 1.0;
    std::thread worker;
};

}  // namespace kelp
