// Something that runs until it is told to stop: a worker loop asks
// IsCancelled() between steps, and whoever owns it calls Cancel() from
// another thread. The flag is atomic, so neither side needs a lock.
#pragma once

#include <atomic>

namespace kelp {

class Cancelable {
public:
    Cancelable() = default;
    virtual ~Cancelable() = default;
    Cancelable(const Cancelable&) = delete;
    Cancelable& operator=(const Cancelable&) = delete;

    void Cancel() { cancelled.store(true, std::memory_order_release); }
    bool IsCancelled() const { return cancelled.load(std::memory_order_acquire); }

protected:
    // For a worker that is started again after it was stopped.
    void ResetCancel() { cancelled.store(false, std::memory_order_release); }

private:
    std::atomic<bool> cancelled{false};
};

}  // namespace kelp
