// The back ends behind kelp::AudioDevice (see AudioDevice.h).
#pragma once

#include <cstdio>

namespace kelp {

class AudioDevice;

// Reaches the private data hooks of a device for the back ends.
struct AudioStreamAccess {
    static bool produce(AudioDevice& device, float* buffer, unsigned long count);
    static bool consume(AudioDevice& device, const float* buffer, unsigned long count);
    static void ended(AudioDevice& device);
};

namespace audio {

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    virtual int deviceCount() = 0;
    virtual void printInfo(std::FILE* out) = 0;
    // Starts a stream for the device; throws a C string when refused.
    virtual void start(AudioDevice& device, bool output, double rate) = 0;
    // Returns once no callback of the device runs or will run.
    virtual void stop(AudioDevice& device) = 0;
};

// The back end of the process, chosen at the first call.
Backend& backend();

Backend* makeNullBackend();
Backend* makeLoopBackBackend();
// Null when PortAudio cannot be opened, started, or has no device (and
// KELP_AUDIO_BACKEND does not insist on it).
Backend* makePortAudioBackend(bool insist);

}  // namespace audio
}  // namespace kelp
