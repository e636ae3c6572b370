// A sine signal: amplitude·sin(2π·frequency·n / samplingFrequency) for
// sample n, its phase carried on from one buffer to the next (also across
// a change of frequency). A time length above zero ends the signal after
// that many seconds: later samples are zero.
#pragma once

#include <mutex>

namespace kelp {

class SignalGenerator {
public:
    // 1000 Hz, amplitude 1, 44100 samples per second, endless.
    SignalGenerator() = default;
    ~SignalGenerator() = default;
    SignalGenerator(const SignalGenerator&) = delete;
    SignalGenerator& operator=(const SignalGenerator&) = delete;

    double GetFrequency() const;
    void SetFrequency(double hertz);
    double GetAmplitude() const;
    void SetAmplitude(double value);
    double GetSamplingFrequency() const;
    // Values of zero or below, or not finite, are refused (a C string).
    void SetSamplingFrequency(double hertz);
    double GetTimeLength() const;
    // Seconds; zero or below: endless.
    void SetTimeLength(double seconds);

    // Fills count samples; false once the time length has passed.
    bool FillBuffer(float* buffer, unsigned long count);
    // Starts the signal again at phase 0.
    void Rewind();

private:
    mutable std::mutex lock;
    double frequency = 1000.0;
    double amplitude = 1.0;
    double samplingFrequency = 44100.0;
    double timeLength = 0.0;
    double phase = 0.0;
    unsigned long long produced = 0;
};

}  // namespace kelp
