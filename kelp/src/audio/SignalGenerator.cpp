/*
 * Produces a sine wave in blocks of float samples, carrying the phase from one FillBuffer call to
 * the next so that blocks join without a jump. One mutex covers the settings, the phase and the
 * count of samples produced, so a setting changed from another thread takes effect at the next
 * block. Rewind restarts the wave and its time length but keeps the settings.
 */
#include "kelp/SignalGenerator.h"

#include <cmath>

namespace kelp {

namespace {
constexpr double twoPi = 6.283185307179586476925286766559;
}

double SignalGenerator::GetFrequency() const
{
    std::lock_guard<std::mutex> held(lock);
    return frequency;
}

void SignalGenerator::SetFrequency(double hertz)
{
    std::lock_guard<std::mutex> held(lock);
    frequency = hertz;
}

double SignalGenerator::GetAmplitude() const
{
    std::lock_guard<std::mutex> held(lock);
    return amplitude;
}

void SignalGenerator::SetAmplitude(double value)
{
    std::lock_guard<std::mutex> held(lock);
    amplitude = value;
}

double SignalGenerator::GetSamplingFrequency() const
{
    std::lock_guard<std::mutex> held(lock);
    return samplingFrequency;
}

void SignalGenerator::SetSamplingFrequency(double hertz)
{
    // The negated comparison also refuses NaN, which hertz <= 0.0 would let through to the
    // division in FillBuffer.
    if (!(hertz > 0.0) || !std::isfinite(hertz))
        throw "SignalGenerator: the sampling frequency must be above 0";
    std::lock_guard<std::mutex> held(lock);
    samplingFrequency = hertz;
}

double SignalGenerator::GetTimeLength() const
{
    std::lock_guard<std::mutex> held(lock);
    return timeLength;
}

void SignalGenerator::SetTimeLength(double seconds)
{
    std::lock_guard<std::mutex> held(lock);
    timeLength = seconds;
}

void SignalGenerator::Rewind()
{
    std::lock_guard<std::mutex> held(lock);
    phase = 0.0;
    produced = 0;
}

bool SignalGenerator::FillBuffer(float* buffer, unsigned long count)
{
    std::lock_guard<std::mutex> held(lock);
    const double step = twoPi * frequency / samplingFrequency;
    // Samples left before the time length ends the signal.
    unsigned long long left = static_cast<unsigned long long>(-1);
    // A length of 0 or less means a signal without end.
    if (timeLength > 0.0) {
        const double total = std::floor(timeLength * samplingFrequency);
        const double remaining = total - static_cast<double>(produced);
        left = remaining > 0.0 ? static_cast<unsigned long long>(remaining) : 0;
    }
    const unsigned long live = left < count ? static_cast<unsigned long>(left) : count;
    for (unsigned long i = 0; i < live; ++i)
        buffer[i] = static_cast<float>(amplitude * std::sin(phase + step * static_cast<double>(i)));
    for (unsigned long i = live; i < count; ++i)
        buffer[i] = 0.0f;
    // The phase of the next sample, kept small so that it stays exact.
    if (std::isfinite(step))
        phase = std::fmod(phase + step * static_cast<double>(live), twoPi);
    produced += live;
    // False once the signal ends within this buffer or exactly at its end: with 100 samples in all
    // and buffers of 50, the second call fills all 50 and returns false.
    return live == count && left != count;
}

}  // namespace kelp
