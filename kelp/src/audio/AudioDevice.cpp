/*
 * Ties device objects to the one back end of the process, which exchanges samples with a device
 * through its ProduceData and ConsumeData hooks. startOutput and startInput both go through
 * startStream, which stops any earlier stream first. Two flags follow a stream: streaming says
 * that the back end still has to be told to stop, while started drops as soon as a hook answers
 * false, possibly on the back end's own thread.
 */
#include "kelp/AudioDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "AudioBackend.h"

namespace kelp {

bool AudioStreamAccess::produce(AudioDevice& device, float* buffer, unsigned long count)
{
    return device.ProduceData(buffer, count);
}

bool AudioStreamAccess::consume(AudioDevice& device, const float* buffer, unsigned long count)
{
    return device.ConsumeData(buffer, count);
}

void AudioStreamAccess::ended(AudioDevice& device) { device.started = false; }

namespace audio {

Backend& backend()
{
    static std::once_flag chosen;
    static std::unique_ptr<Backend> held;
    std::call_once(chosen, [] {
        const char* asked = std::getenv("KELP_AUDIO_BACKEND");
        const std::string name = asked ? asked : "";
        if (name == "null")
            held.reset(makeNullBackend());
        else if (name == "loopback")
            held.reset(makeLoopBackBackend());
        else
            held.reset(makePortAudioBackend(name == "portaudio"));
        // Of the three makers only the PortAudio one can give null; the null back end then stands
        // in, so the reference returned is always valid.
        if (!held)
            held.reset(makeNullBackend());
    });
    return *held;
}

}  // namespace audio

AudioDevice::AudioDevice() = default;

// A derived class that overrides the hooks has to call Stop in its own destructor: by now its part
// of the object is gone.
AudioDevice::~AudioDevice() { Stop(); }

int AudioDevice::GetDeviceCount() { return audio::backend().deviceCount(); }

void AudioDevice::PrintInfo()
{
    audio::backend().printInfo(stdout);
    std::fflush(stdout);
}

std::string AudioDevice::GetBackendName() { return audio::backend().name(); }

void AudioDevice::Stop()
{
    // Tests streaming, not started, because a stream that ended by itself must still be released
    // by the back end.
    if (!streaming)
        return;
    audio::backend().stop(*this);
    streaming = false;
    started = false;
}

void AudioDevice::startStream(bool output, double rate)
{
    Stop();
    // Running before the back end may end it from its own thread.
    started = true;
    try {
        audio::backend().start(*this, output, rate);
    } catch (...) {
        started = false;
        throw;
    }
    streaming = true;
}

void AudioDevice::startOutput(double rate) { startStream(true, rate); }

void AudioDevice::startInput(double rate) { startStream(false, rate); }

bool AudioDevice::ProduceData(float* buffer, unsigned long count)
{
    std::memset(buffer, 0, count * sizeof(float));
    return false;
}

bool AudioDevice::ConsumeData(const float*, unsigned long) { return false; }

}  // namespace kelp
