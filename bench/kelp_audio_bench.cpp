// Audio spectra: 4096-sample windows analysed per second by
// kelp::AudioSpectrum (copy in, Hann window, FFTW's real transform,
// amplitudes, RMS) beside the floor, FFTW's bare real transform of the
// same size on the same samples, in the same run; and a signal
// generator's samples per second. bench/kelp_scene_python_bench.py runs
// this beside numpy.fft.rfft.

#include "kelp/AudioSpectrum.h"
#include "kelp/SignalGenerator.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <vector>

namespace {

constexpr unsigned long kWindow = 4096;

std::vector<float> toneSamples()
{
    kelp::SignalGenerator tone;
    tone.SetAmplitude(0.5);
    std::vector<float> samples(kWindow);
    tone.FillBuffer(samples.data(), kWindow);
    return samples;
}

void BM_SpectrumWindow(benchmark::State& state)
{
    const std::vector<float> samples = toneSamples();
    kelp::AudioSpectrum spectrum(kWindow);
    for (auto _ : state)
        spectrum.Feed(samples.data(), kWindow);
    benchmark::DoNotOptimize(spectrum.GetRMS());
    state.counters["spectra_per_s"] = benchmark::Counter(double(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpectrumWindow);

void BM_FftwBareRealTransform(benchmark::State& state)
{
    const std::vector<float> samples = toneSamples();
    float* in = fftwf_alloc_real(kWindow);
    fftwf_complex* out = fftwf_alloc_complex(kWindow / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(int(kWindow), in, out, FFTW_ESTIMATE);
    for (auto _ : state) {
        std::copy(samples.begin(), samples.end(), in);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
    }
    state.counters["spectra_per_s"] = benchmark::Counter(double(state.iterations()),
                                                         benchmark::Counter::kIsRate);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FftwBareRealTransform);

void BM_SignalFill(benchmark::State& state)
{
    kelp::SignalGenerator tone;
    std::vector<float> buffer(kWindow);
    for (auto _ : state) {
        tone.FillBuffer(buffer.data(), kWindow);
        benchmark::DoNotOptimize(buffer[7]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kWindow));
}
BENCHMARK(BM_SignalFill);

}  // namespace
