// Signals, spectra and the audio back ends: the process's own is the
// loop-back in the test run; the null and a second loop-back are made here.
#include "kelp/AudioDevice.h"
#include "kelp/AudioSignalGenerator.h"
#include "kelp/AudioSpectrum.h"
#include "kelp/SignalGenerator.h"
#include "kelp/src/audio/AudioBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <cmath>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double audioTwoPi = 6.283185307179586476925286766559;

// Waits until done() holds, at most two seconds.
template <class F>
bool waitForAudio(F done)
{
    // The steady clock keeps the limit right if the system time is changed while waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The condition is tested before the clock, so one that already holds returns at once, and it
    // gets a last look after the final sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

TEST(SignalGenerator, FillsTheSineAndKeepsItsPhaseAcrossBuffers)
{
    kelp::SignalGenerator generator;
    EXPECT_EQ(generator.GetFrequency(), 1000.0);
    EXPECT_EQ(generator.GetAmplitude(), 1.0);
    EXPECT_EQ(generator.GetSamplingFrequency(), 44100.0);
    generator.SetFrequency(440.0);
    generator.SetAmplitude(0.25);
    generator.SetSamplingFrequency(8000.0);
    std::vector<float> whole;
    // The uneven sizes put buffer edges at samples 7, 107 and 108. The check below counts n across
    // all the buffers, so a phase that restarted or slipped at an edge would show.
    for (unsigned long size : {7ul, 100ul, 1ul, 3000ul}) {
        std::vector<float> part(size);
        EXPECT_TRUE(generator.FillBuffer(part.data(), size));
        whole.insert(whole.end(), part.begin(), part.end());
    }
    for (std::size_t n = 0; n < whole.size(); ++n)
        ASSERT_NEAR(whole[n], 0.25 * std::sin(audioTwoPi * 440.0 * double(n) / 8000.0), 1e-6) << n;
    EXPECT_THROW(generator.SetSamplingFrequency(0.0), const char*);
    // NaN compares false with everything, so a test for values of zero or less would not catch it.
    EXPECT_THROW(generator.SetSamplingFrequency(NAN), const char*);
}

TEST(SignalGenerator, TheTimeLengthEndsTheSignalWithZeros)
{
    kelp::SignalGenerator generator;
    generator.SetSamplingFrequency(1000.0);
    generator.SetTimeLength(0.01);  // 10 samples
    std::vector<float> buffer(8, 9.0f);
    // This call uses 8 of the 10 samples and returns true. The next has only 2 left, fills the
    // other 6 places with zeros and returns false.
    EXPECT_TRUE(generator.FillBuffer(buffer.data(), 8));
    EXPECT_FALSE(generator.FillBuffer(buffer.data(), 8));
    EXPECT_NE(buffer[1], 0.0f);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(buffer[i], 0.0f) << i;
    // Back at the start, all 10 samples are available again, so a buffer of 8 is filled whole.
    generator.Rewind();
    EXPECT_TRUE(generator.FillBuffer(buffer.data(), 8));
    EXPECT_EQ(buffer[0], 0.0f);
    EXPECT_NE(buffer[7], 0.0f);
}

TEST(AudioSpectrum, AToneFedInPeaksInItsBinWithItsAmplitudeAndRms)
{
    // A real transform of 4096 samples has 4096 / 2 + 1 = 2049 distinct bins.
    kelp::AudioSpectrum spectrum(4096);
    EXPECT_EQ(spectrum.GetBinCount(), 2049u);
    EXPECT_EQ(spectrum.GetRMS(), 0.0);
    kelp::SignalGenerator tone;
    tone.SetAmplitude(0.5);
    // 1 kHz falls between transform bins (10.77 Hz apart): the Hann window
    // still gives most of the amplitude to the nearest.
    std::vector<float> samples(4096 + 100);
    tone.FillBuffer(samples.data(), samples.size());
    // A piece shorter than the window is held back. The next 4096 samples complete one window and
    // leave 100 over, so the count becomes 1.
    spectrum.Feed(samples.data(), 100);
    EXPECT_EQ(spectrum.GetWindowCount(), 0u);
    spectrum.Feed(samples.data() + 100, 4096);
    EXPECT_EQ(spectrum.GetWindowCount(), 1u);
    // The tone lies at 92.9 bins, so the peak should be bin 93, about 1001.3 Hz; one bin's width
    // is allowed.
    EXPECT_NEAR(spectrum.GetPeakFrequency(), 1000.0, 44100.0 / 4096);
    EXPECT_NEAR(spectrum.GetRMS(), 0.5 / std::sqrt(2.0), 2e-3);
    // Coarser bins: 40 from 0 to 4000 Hz, 100 Hz each; 1 kHz is bin 10.
    spectrum.SetBins(0.0, 4000.0, 40.0);
    EXPECT_EQ(spectrum.GetBinCount(), 40u);
    EXPECT_NEAR(spectrum.GetBin(10), 0.5, 0.1);
    EXPECT_LT(spectrum.GetBin(5), 0.01);
    // Bin 10 covers 1000 to 1100 Hz, and the frequency reported is its centre.
    EXPECT_DOUBLE_EQ(spectrum.GetBinFrequency(10), 1050.0);
    spectrum.SetBins(100.0, 10000.0, 20.0, true);
    EXPECT_NEAR(spectrum.GetPeakFrequency(), 1000.0, 150.0);
    // Refused settings leave the bins as they were.
    EXPECT_THROW(spectrum.SetBins(10.0, 5.0, 3.0), const char*);
    // A lower edge of zero is refused with the last argument set, though it was accepted without
    // it above.
    EXPECT_THROW(spectrum.SetBins(0.0, 5.0, 3.0, true), const char*);
    EXPECT_THROW(spectrum.SetBins(0.0, 5.0, 0.5), const char*);
    EXPECT_EQ(spectrum.GetBinCount(), 20u);
}

TEST(AudioSpectrum, SizesBelowTwoOrBeyondMemoryAreRefused)
{
    EXPECT_THROW(kelp::AudioSpectrum(1), const char*);
    EXPECT_THROW(kelp::AudioSpectrum(0), const char*);
    EXPECT_THROW(kelp::AudioSpectrum(1ul << 40), std::bad_alloc);
    // Arithmetic on the largest unsigned long can wrap round to a small size, so this checks that
    // such a request fails too.
    EXPECT_THROW(kelp::AudioSpectrum(~0ul), std::bad_alloc);
    // Two is the smallest size taken: 2 / 2 + 1 gives two bins.
    kelp::AudioSpectrum smallest(2);
    EXPECT_EQ(smallest.GetBinCount(), 2u);
}

TEST(AudioDevice, ALoopBackToneReachesTheSpectrumAndStopsBeforeDestruction)
{
    // The test run names the loop-back back end.
    ASSERT_EQ(kelp::AudioDevice::GetBackendName(), "loopback");
    EXPECT_EQ(kelp::AudioDevice::GetDeviceCount(), 1);
    kelp::AudioSignalGenerator tone;  // 1000 Hz
    tone.SetAmplitude(0.8);
    // Held by a plain pointer so that it can be deleted through its base class while its stream is
    // still running.
    auto* spectrum = new kelp::AudioSpectrum(4096);
    spectrum->Start();
    tone.Start();
    EXPECT_TRUE(tone.isStarted());
    // The first window may hold the silence before the tone started.
    ASSERT_TRUE(waitForAudio([&] { return spectrum->GetWindowCount() >= 3; }));
    EXPECT_NEAR(spectrum->GetPeakFrequency(), 1000.0, 44100.0 / 4096);
    EXPECT_NEAR(spectrum->GetRMS(), 0.8 / std::sqrt(2.0), 5e-3);
    // Destroyed while running: its stream stops first (ASan would see the
    // loop-back thread writing into freed memory otherwise).
    delete static_cast<kelp::AudioDevice*>(spectrum);
    tone.Stop();
    EXPECT_FALSE(tone.isStarted());
}

TEST(AudioDevice, AGeneratorWithATimeLengthEndsItsStream)
{
    kelp::AudioSignalGenerator tone(500.0);
    tone.SetTimeLength(0.02);
    tone.Start();
    // No Stop is called: the stream must end by itself once the 0.02 seconds are used up.
    EXPECT_TRUE(waitForAudio([&] { return !tone.isStarted(); }));
    tone.Start();  // again, from where the signal ended: at once
    EXPECT_TRUE(waitForAudio([&] { return !tone.isStarted(); }));
}

TEST(AudioBackends, TheNullBackEndHasNoDeviceAndRunsNothing)
{
    std::unique_ptr<kelp::audio::Backend> none(kelp::audio::makeNullBackend());
    EXPECT_STREQ(none->name(), "null");
    EXPECT_EQ(none->deviceCount(), 0);
    // At 44100 Hz a window of 64 fills in about 1.5 ms, so the 20 ms sleep would give several
    // windows if anything were running.
    kelp::AudioSpectrum spectrum(64);
    none->start(spectrum, false, 44100.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    none->stop(spectrum);
    EXPECT_EQ(spectrum.GetWindowCount(), 0u);
    char text[256] = {};
    // The stream is given one byte less than the zeroed array, so the text stays terminated.
    // Closing it flushes the text before the comparison.
    std::FILE* out = fmemopen(text, sizeof text - 1, "w");
    none->printInfo(out);
    std::fclose(out);
    EXPECT_STREQ(text, "audio: null back end, no device\n");
}

TEST(AudioBackends, ALoopBackOfItsOwnMixesEveryOutputIntoEveryInput)
{
    std::unique_ptr<kelp::audio::Backend> loop(kelp::audio::makeLoopBackBackend());
    kelp::AudioSignalGenerator low(1000.0), high(5000.0);
    low.SetAmplitude(0.3);
    high.SetAmplitude(0.4);
    kelp::AudioSpectrum first(4096), second(4096);
    // The second argument is false for an input and true for an output.
    loop->start(first, false, 44100.0);
    loop->start(second, false, 44100.0);
    loop->start(low, true, 44100.0);
    loop->start(high, true, 44100.0);
    ASSERT_TRUE(waitForAudio([&] { return second.GetWindowCount() >= 2; }));
    // All four are stopped before the bins are read, so the results no longer change.
    loop->stop(low);
    loop->stop(high);
    loop->stop(first);
    loop->stop(second);
    // Two tones summed: their bins hold their amplitudes.
    const double perBin = 44100.0 / 4096;
    EXPECT_NEAR(second.GetBin(static_cast<unsigned>(std::lround(1000.0 / perBin))), 0.3, 0.08);
    // 5 kHz lies at 464.4 bins, further from a bin's centre than 1 kHz at 92.9. The Hann window
    // loses about a tenth there, hence the wider tolerance.
    EXPECT_NEAR(second.GetBin(static_cast<unsigned>(std::lround(5000.0 / perBin))), 0.4, 0.1);
    // The powers of tones at different frequencies add: 0.045 + 0.08 = 0.125, whose root is about
    // 0.354.
    EXPECT_NEAR(first.GetRMS(), std::sqrt(0.3 * 0.3 / 2 + 0.4 * 0.4 / 2), 0.01);
}
