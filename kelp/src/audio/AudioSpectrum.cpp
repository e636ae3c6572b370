/*
 * Cuts a stream of samples into windows that do not overlap and turns each full one into
 * amplitudes per frequency. Samples come from the input stream through ConsumeData, or straight
 * from a caller of Feed; both fill the same buffer, and analyse runs whenever it is full. The
 * getters read the latest finished window, grouped into the bins of SetBins or, before that call,
 * as the transform's own bins. The member lock guards this state between the audio thread and the
 * readers, and a separate lock shared by all objects guards FFTW's planner.
 */
#include "kelp/AudioSpectrum.h"

#include <fftw3.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace kelp {

namespace {

constexpr double pi = 3.14159265358979323846;

// FFTW's planner is not thread-safe.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// A window of that many samples needs several arrays of its size; refuse
// one that could not fit in the machine's memory before touching any.
void checkFits(unsigned long size)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Where sysconf gives no answer, 1e12 bytes are assumed. With 8 GiB of memory the limit is
    // 2^33 / 32 = 268435456 samples.
    const double memory = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 1e12;
    if (double(size) * 32.0 > memory)
        throw std::bad_alloc();
}

}  // namespace

AudioSpectrum::AudioSpectrum(unsigned long windowSize) : size(windowSize)
{
    if (size < 2)
        throw "AudioSpectrum: a window holds at least 2 samples";
    // FFTW takes the transform's length as an int, so the cast further down must not overflow.
    if (size > static_cast<unsigned long>(INT32_MAX))
        throw std::bad_alloc();
    checkFits(size);
    collected.assign(size, 0.0f);
    window.resize(size);
    // The transform of real samples has size / 2 + 1 distinct bins, from 0 Hz to half the sampling
    // rate: 513 for a window of 1024.
    amplitudes.assign(size / 2 + 1, 0.0);
    for (unsigned long i = 0; i < size; ++i) {
        // A Hann window, which fades the ends of the block to limit leakage into neighbouring
        // bins. For size 4 the weights are 0, 0.5, 1 and 0.5, so windowSum is 2.
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(size)));
        windowSum += window[i];
    }
    std::lock_guard<std::mutex> held(plannerLock());
    input = fftwf_alloc_real(size);
    output = fftwf_alloc_complex(size / 2 + 1);
    if (input && output)
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), input,
                                     static_cast<fftwf_complex*>(output), FFTW_ESTIMATE);
    if (!plan) {
        // The destructor does not run for an object whose constructor throws, so the buffers are
        // released here; fftwf_free accepts null.
        fftwf_free(input);
        fftwf_free(output);
        throw std::bad_alloc();
    }
}

AudioSpectrum::~AudioSpectrum()
{
    // The stream must end before the plan and buffers go, since ConsumeData uses them from the
    // back end's thread.
    Stop();
    std::lock_guard<std::mutex> held(plannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    fftwf_free(input);
    fftwf_free(output);
}

void AudioSpectrum::Start() { startInput(44100.0); }

double AudioSpectrum::GetSamplingRate() const
{
    std::lock_guard<std::mutex> held(lock);
    return rate;
}

void AudioSpectrum::SetSamplingRate(double hertz)
{
    if (!(hertz > 0.0) || !std::isfinite(hertz))
        throw "AudioSpectrum: the sampling rate must be above 0";
    std::lock_guard<std::mutex> held(lock);
    // The rate only converts between bin numbers and hertz; no sample is changed by it. At 44100
    // Hz a window of 1024 has bins 43.07 Hz apart.
    rate = hertz;
}

bool AudioSpectrum::ConsumeData(const float* buffer, unsigned long count)
{
    Feed(buffer, count);
    return true;
}

void AudioSpectrum::Feed(const float* samples, unsigned long count)
{
    std::lock_guard<std::mutex> held(lock);
    while (count > 0) {
        // filled is below size at this point, so each pass takes at least one sample. With a
        // window of 1024 and an empty buffer, 2500 samples give two analyses and leave 452 waiting
        // for the next call.
        const unsigned long take = std::min(count, size - filled);
        std::copy(samples, samples + take, collected.begin() + filled);
        filled += take;
        samples += take;
        count -= take;
        if (filled == size) {
            analyse();
            filled = 0;
        }
    }
}

// The caller holds the lock. Execution needs no planner lock, as FFTW only requires that for
// making and destroying plans.
void AudioSpectrum::analyse()
{
    double squares = 0.0;
    for (unsigned long i = 0; i < size; ++i) {
        // The RMS is taken from the samples as they came, before the window weakens them.
        squares += double(collected[i]) * collected[i];
        input[i] = collected[i] * window[i];
    }
    rms = std::sqrt(squares / double(size));
    fftwf_execute(static_cast<fftwf_plan>(plan));
    const auto* bins = static_cast<const fftwf_complex*>(output);
    // A sine of amplitude A puts A·windowSum/2 into its bin.
    const double toAmplitude = windowSum > 0.0 ? 2.0 / windowSum : 0.0;
    for (unsigned long k = 0; k < amplitudes.size(); ++k) {
        const double re = bins[k][0], im = bins[k][1];
        amplitudes[k] = std::sqrt(re * re + im * im) * toAmplitude;
    }
    ++windows;
}

void AudioSpectrum::SetBins(double newLow, double newHigh, double newCount, bool log)
{
    // The tests are written as negations so that NaN fails them too. All of them come before any
    // assignment, so a refused call leaves the former bins in force.
    if (!(newLow >= 0.0) || !(newHigh > newLow) || !std::isfinite(newHigh))
        throw "AudioSpectrum: bins need 0 <= low < high";
    if (!(newCount >= 1.0) || newCount > double(size))
        throw "AudioSpectrum: the bin count must be from 1 to the window size";
    if (log && newLow <= 0.0)
        throw "AudioSpectrum: logarithmic bins need a low frequency above 0";
    std::lock_guard<std::mutex> held(lock);
    binsSet = true;
    low = newLow;
    high = newHigh;
    // A fraction is cut off: 10.7 gives 10 bins.
    count = static_cast<unsigned int>(newCount);
    logarithmic = log;
}

void AudioSpectrum::SetScale(float newScale)
{
    std::lock_guard<std::mutex> held(lock);
    scale = newScale;
}

float AudioSpectrum::GetScale() const
{
    std::lock_guard<std::mutex> held(lock);
    return scale;
}

unsigned int AudioSpectrum::GetBinCount() const
{
    std::lock_guard<std::mutex> held(lock);
    return binsSet ? count : static_cast<unsigned int>(amplitudes.size());
}

double AudioSpectrum::GetRMS() const
{
    std::lock_guard<std::mutex> held(lock);
    return rms;
}

unsigned long AudioSpectrum::GetWindowCount() const
{
    std::lock_guard<std::mutex> held(lock);
    return windows;
}

// Bin i covers [from, to), and its upper limit is the lower limit of bin i + 1. From 100 to 10000
// Hz, two logarithmic bins meet at 1000 Hz; from 0 to 1000 Hz, four linear ones are 250 Hz wide.
// The caller holds the lock and has checked i.
void AudioSpectrum::binLimits(unsigned int i, double& from, double& to) const
{
    if (logarithmic) {
        const double ratio = std::log(high / low) / count;
        from = low * std::exp(ratio * i);
        to = low * std::exp(ratio * (i + 1));
    } else {
        const double width = (high - low) / count;
        from = low + width * i;
        to = from + width;
    }
}

double AudioSpectrum::GetBinFrequency(unsigned int i) const
{
    std::lock_guard<std::mutex> held(lock);
    if (!binsSet)
        return i < amplitudes.size() ? rate * i / double(size) : 0.0;
    if (i >= count)
        return 0.0;
    double from, to;
    binLimits(i, from, to);
    // The middle on the bin's own scale: 316.2 Hz for a logarithmic bin from 100 to 1000 Hz, 550
    // Hz for a linear one.
    return logarithmic ? std::sqrt(from * to) : 0.5 * (from + to);
}

double AudioSpectrum::GetBin(unsigned int i) const
{
    std::lock_guard<std::mutex> held(lock);
    if (!binsSet)
        return i < amplitudes.size() ? amplitudes[i] : 0.0;
    if (i >= count)
        return 0.0;
    double from, to;
    binLimits(i, from, to);
    // The transform bins whose centres lie in [from, to); the nearest one
    // when the bin is narrower than the transform's.
    const double perBin = rate / double(size);
    // At 44100 Hz with a window of 1024, [100, 200) gives first = 3 and last = 4, centred at 129.2
    // and 172.3 Hz. [100, 110) holds no centre (first = 3, last = 2), so the middle, 105 Hz, picks
    // bin 2.
    long first = static_cast<long>(std::ceil(from / perBin));
    long last = static_cast<long>(std::ceil(to / perBin)) - 1;
    if (last < first)
        first = last = static_cast<long>(std::lround(0.5 * (from + to) / perBin));
    double strongest = 0.0;
    // A bin that lies wholly above half the sampling rate finds no amplitudes here and reads 0.
    for (long k = std::max(first, 0L); k <= last && k < long(amplitudes.size()); ++k)
        strongest = std::max(strongest, amplitudes[k]);
    return strongest;
}

double AudioSpectrum::GetPeakFrequency() const
{
    // The lock is not taken here because GetBinCount, GetBin and GetBinFrequency each take it, and
    // a std::mutex cannot be locked twice by one thread.
    const unsigned int n = GetBinCount();
    unsigned int best = 0;
    // Starting below 0 lets bin 0 win in silence; the strict comparison keeps the lowest of equal
    // bins.
    double strongest = -1.0;
    for (unsigned int i = 0; i < n; ++i) {
        const double value = GetBin(i);
        if (value > strongest) {
            strongest = value;
            best = i;
        }
    }
    return GetBinFrequency(best);
}

// Needs a current OpenGL context. The bars fill the unit square from left to right, so the
// caller's matrices decide place and size.
void AudioSpectrum::Draw()
{
    const unsigned int n = GetBinCount();
    const float gain = GetScale();
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.2f, 1.0f, 0.3f);
    glBegin(GL_QUADS);
    for (unsigned int i = 0; i < n; ++i) {
        // Clamped to the square: with a scale of 2, an amplitude of 0.25 reaches half the height
        // and 0.5 or more the full height.
        const float height = std::min(1.0f, std::max(0.0f, float(GetBin(i)) * gain));
        const float x0 = float(i) / float(n), x1 = float(i + 1) / float(n);
        glVertex2f(x0, 0.0f);
        glVertex2f(x1, 0.0f);
        glVertex2f(x1, height);
        glVertex2f(x0, height);
    }
    glEnd();
    glPopAttrib();
}

}  // namespace kelp
