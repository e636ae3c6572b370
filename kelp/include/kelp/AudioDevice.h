// A sound stream of one channel of float samples, played or recorded by a
// back end chosen at the first device made:
// - "portaudio": the system's sound devices through PortAudio, opened and
//   started then (not when the program or module loads);
// - "null": no device; a stream starts and never runs (the choice when
//   PortAudio cannot be opened or finds no device);
// - "loopback": what started output devices play, mixed, is what started
//   input devices record, in real time at 44100 Hz (for tests).
// The environment variable KELP_AUDIO_BACKEND names one of them to use it
// whatever the machine has.
//
// Derived devices give the samples (ProduceData) or take them
// (ConsumeData) on the back end's thread; returning false ends the stream.
// A derived device stops its stream in its own destructor, before its
// members go; the base does so too for devices that never derive.
#pragma once

#include <atomic>
#include <string>

namespace kelp {

class AudioDevice {
public:
    AudioDevice();
    virtual ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // The back end's devices (0 for null, 1 for the loop-back). Throws a C
    // string when PortAudio fails.
    static int GetDeviceCount();
    // The back end and its devices on the standard output.
    static void PrintInfo();
    // The back end in use: "portaudio", "null" or "loopback".
    static std::string GetBackendName();

    // Whether the stream runs (false again once it has ended by itself).
    bool isStarted() const { return started.load(); }
    // Ends the stream; no callback runs after it returns.
    void Stop();

protected:
    // Start a stream at rate samples per second; a started device is
    // stopped first. Throws a C string when the back end refuses.
    void startOutput(double rate);
    void startInput(double rate);

private:
    friend struct AudioStreamAccess;
    virtual bool ProduceData(float* buffer, unsigned long count);
    virtual bool ConsumeData(const float* buffer, unsigned long count);
    void startStream(bool output, double rate);

    std::atomic<bool> started{false};
    // The back end holds a stream of this device (touched by the caller's
    // thread only).
    bool streaming = false;
};

}  // namespace kelp
