// The spectrum of recorded sound: every `size` samples (a window) the
// amplitude spectrum of the Hann-windowed window (a sine of amplitude A
// reads A in its bin) and the window's RMS level.
//
// Its bins, as read and drawn, are the transform's size/2 + 1 bins from 0
// to half the sampling rate, or, after SetBins(low, high, count, log),
// count bins from low to high hertz, spaced evenly or (log) by equal
// ratios, each the largest transform bin within it. Drawn as bars over the
// unit square, heights the amplitudes times the scale, clipped at 1.
#pragma once

#include <mutex>
#include <vector>

#include "kelp/AudioDevice.h"
#include "kelp/Drawable.h"

namespace kelp {

class AudioSpectrum : public AudioDevice, public Drawable {
public:
    // size samples a window, at least 2; std::bad_alloc for a size beyond
    // memory, a C string below 2.
    explicit AudioSpectrum(unsigned long size = 4096);
    ~AudioSpectrum() override;

    void Draw() override;
    // Records at 44100 samples per second.
    void Start();

    // A C string for low below 0, high not above low, a count below 1 or
    // above the window, or log with low at 0.
    void SetBins(double low, double high, double count, bool logarithmic = false);
    void SetScale(float newScale);
    float GetScale() const;
    unsigned int GetBinCount() const;
    // The last window's RMS level; 0 before the first.
    double GetRMS() const;

    // Takes samples as the recording stream hands them in.
    void Feed(const float* samples, unsigned long count);
    unsigned long GetSize() const { return size; }
    double GetSamplingRate() const;
    void SetSamplingRate(double hertz);
    // Windows analysed so far.
    unsigned long GetWindowCount() const;
    // Amplitude and centre frequency of bin i (0 outside).
    double GetBin(unsigned int i) const;
    double GetBinFrequency(unsigned int i) const;
    // The centre frequency of the strongest bin.
    double GetPeakFrequency() const;

private:
    bool ConsumeData(const float* buffer, unsigned long count) override;
    void analyse();
    void binLimits(unsigned int i, double& low, double& high) const;

    const unsigned long size;
    mutable std::mutex lock;
    std::vector<float> collected;
    unsigned long filled = 0;
    float* input = nullptr;
    void* output = nullptr;
    void* plan = nullptr;
    std::vector<float> window;
    double windowSum = 0.0;
    std::vector<double> amplitudes;
    double rms = 0.0;
    unsigned long windows = 0;
    double rate = 44100.0;
    bool binsSet = false;
    double low = 0.0, high = 0.0;
    unsigned int count = 0;
    bool logarithmic = false;
    float scale = 1.0f;
};

}  // namespace kelp
