// Output streams looped into input streams on a thread of its own, in real
// time: every period the outputs give a buffer each, their sum is what
// every input takes.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioBackend.h"

namespace kelp::audio {
namespace {

// The worker holds the mutex except while it waits, so start and stop take effect between periods.
// Device hooks run with it held and must not start or stop a stream themselves.
class LoopBackBackend : public Backend {
public:
    static constexpr double rate = 44100.0;
    static constexpr unsigned long period = 441;  // 10 ms

    ~LoopBackBackend() override
    {
        {
            std::lock_guard<std::mutex> held(lock);
            // Set under the lock, so that the worker cannot test the flag, miss the change and
            // then sleep through the notification.
            quitting = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    const char* name() const override { return "loopback"; }
    int deviceCount() override { return 1; }
    void printInfo(std::FILE* out) override
    {
        std::fprintf(out, "audio: loop-back back end, 1 device, %.0f Hz\n", rate);
    }

    void start(AudioDevice& device, bool output, double) override
    {
        std::lock_guard<std::mutex> held(lock);
        std::vector<AudioDevice*>& list = output ? outputs : inputs;
        if (std::find(list.begin(), list.end(), &device) == list.end())
            list.push_back(&device);
        // The thread is made with the first stream and stays until destruction, even when both
        // lists run empty.
        if (!worker.joinable())
            worker = std::thread([this] { run(); });
        wake.notify_all();
    }

    void stop(AudioDevice& device) override
    {
        // The worker calls devices only under the lock: once it is taken
        // here, no callback of the device runs.
        std::lock_guard<std::mutex> held(lock);
        outputs.erase(std::remove(outputs.begin(), outputs.end(), &device), outputs.end());
        inputs.erase(std::remove(inputs.begin(), inputs.end(), &device), inputs.end());
    }

private:
    void run()
    {
        std::vector<float> mix(period), one(period);
        auto next = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> held(lock);
        while (!quitting) {
            if (outputs.empty() && inputs.empty()) {
                wake.wait(held, [this] { return quitting || !outputs.empty() || !inputs.empty(); });
                // Idle time must not count as missed periods, or the loop would rush through them
                // without waiting.
                next = std::chrono::steady_clock::now();
                continue;
            }
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (std::size_t i = 0; i < outputs.size();) {
                // Cleared for each output, so that a hook filling only part of the buffer does not
                // repeat the previous device's samples.
                std::fill(one.begin(), one.end(), 0.0f);
                const bool more = AudioStreamAccess::produce(*outputs[i], one.data(), period);
                for (unsigned long k = 0; k < period; ++k)
                    mix[k] += one[k];
                // A last buffer is mixed even when the hook answers false. After an erase i stays
                // put, since the next device has moved into its place.
                if (more) {
                    ++i;
                } else {
                    AudioStreamAccess::ended(*outputs[i]);
                    outputs.erase(outputs.begin() + i);
                }
            }
            // Inputs follow all outputs, so they take the sum of this same period. It is not
            // clipped: two outputs at 0.8 give 1.6.
            for (std::size_t i = 0; i < inputs.size();) {
                if (AudioStreamAccess::consume(*inputs[i], mix.data(), period)) {
                    ++i;
                } else {
                    AudioStreamAccess::ended(*inputs[i]);
                    inputs.erase(inputs.begin() + i);
                }
            }
            // 441 samples at 44100 Hz last 10000 microseconds. Counting from the previous
            // deadline, not from the current time, keeps the hooks' running time from adding up as
            // drift.
            next += std::chrono::microseconds(static_cast<long>(period * 1e6 / rate));
            // Waiting releases the lock, which lets start and stop in. A notification from start
            // does not shorten the period; only quitting does.
            wake.wait_until(held, next, [this] { return quitting; });
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::vector<AudioDevice*> outputs;
    std::vector<AudioDevice*> inputs;
    bool quitting = false;
    std::thread worker;
};

}  // namespace

Backend* makeLoopBackBackend() { return new LoopBackBackend; }

}  // namespace kelp::audio
