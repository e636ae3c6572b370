// The acoustics objects' hot paths, each beside a floor measured in the
// same run:
// - a 180 x 180 beam pattern of an 8 x 8 rectangular array (responses/s)
//   beside a plain loop of the closed form (the element's sincs times the
//   array's 64-term sum);
// - beam forming one 837 record at 25 and 128 beams beside a plain loop of
//   the same sums (amplitude and phase of each sample, rotated by its
//   correction);
// - the time index of a generated 20,000-record file beside a bare read of
//   its 20,000 headers;
// - the echo sounder's frame test over 10^6 targets beside a plain loop
//   over their times.
#include <benchmark/benchmark.h>
#include <tcl.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "acoustics/BeamPattern.h"
#include "acoustics/DeltaT.h"
#include "acoustics/EK500.h"
#include "engine/events/CategoryNodes.h"
#include "kelp/acoustic/RectangularElement.h"
#include "ledgerline/Logger.h"
#include "tests/support/SonarRecords.h"

#include "Silenced.h"

namespace {

// Each measured path is registered next to a plain loop over input of the same size, and both
// report the same item count, so their items per second compare directly. The shared inputs
// (folder, interpreter, record files, million targets) are function-local statics: the first
// benchmark to need one builds it before its timed loop, and later ones reuse it. Sizes such as
// 180, 500 and 8 are written out again in the loops and item counts, so a change to one side of a
// pair has to be made on the other too.
constexpr double kBenchPi = 3.14159265358979323846;

// A folder of the run's own, removed at exit.
const std::filesystem::path& benchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "acoustics_benchXXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer;
        // afterwards pattern holds the real folder name, which is what gets returned.
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(benchFolder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Built once and kept for the whole run. Benchmarks also call it just for its side effects: the
// category nodes are attached and the log is quietened before a DeltaT or EK500 is constructed.
Tcl_Interp* benchInterp() {
    static Tcl_Interp* interp = [] {
        CategoryNodes::attachToRoot();
        theLog().setVerbosity(0);
        return Tcl_CreateInterp();
    }();
    return interp;
}

// --- beam pattern ---

kelp::acoustic::UniformArray array8x8() {
    // The closed-form loop repeats these figures by hand: element size 0.5 in its sinc arguments,
    // spacing 0.5 in its phases, 8 by 8 terms and the steering as sin(0.1). Change them together,
    // or the two benchmarks no longer compute the same pattern.
    kelp::acoustic::UniformArray array;
    array.SetElement(
        std::make_shared<kelp::acoustic::RectangularElement>(kelp::acoustic::Size(0.5, 0.5)));
    array.SetNM(8, 8);
    array.SetSpacing(kelp::acoustic::Size(0.5, 0.5));
    array.SetSteering(0.1, 0.0);
    return array;
}

void BM_BeamPattern180x180Array8x8(benchmark::State& state) {
    const kelp::acoustic::UniformArray array = array8x8();
    kelp::SphericalRaster<float> raster(std::make_shared<kelp::Raster<float>>(180, 180));
    raster.SetThetaInterval({0.0f, float(kBenchPi / 2.0)});
    raster.SetPhiInterval({0.0f, float(kBenchPi)});
    for (auto _ : state) {
        BeamPattern::evaluateBeamPattern(array, raster, 1.0f);
        benchmark::DoNotOptimize(raster.GetRaster()->begin());
    }
    state.SetItemsProcessed(state.iterations() * 180 * 180);
    state.counters["responses/s"] =
        benchmark::Counter(double(state.iterations()) * 180 * 180, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BeamPattern180x180Array8x8)->Unit(benchmark::kMillisecond);

void BM_FloorClosedFormLoop180x180Array8x8(benchmark::State& state) {
    std::vector<float> cells(180 * 180);
    // Steering by 0.1 at phi 0 has the direction sine sin(0.1) along x and 0 along y, so only the
    // n term subtracts it. Towards theta 0.1, phi 0, all 64 phases vanish and the sum is 64, which
    // the division by 64 brings back to 1.
    const double sx = std::sin(0.1);
    // The zero case is reached: j = 0 gives theta 0, so ux and uy are 0 and a plain sin(x) / x
    // would be 0 / 0.
    const auto sinc = [](double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; };
    for (auto _ : state) {
        for (int i = 0; i < 180; ++i) {
            // Dividing by 179 rather than 180 puts samples on both ends of the interval: i = 0
            // gives 0 and i = 179 gives pi.
            const double phi = i / 179.0 * kBenchPi;
            for (int j = 0; j < 180; ++j) {
                const double theta = j / 179.0 * kBenchPi / 2.0;
                const double ux = std::sin(theta) * std::cos(phi), uy = std::sin(theta) * std::sin(phi);
                std::complex<double> sum;
                for (int n = 0; n < 8; ++n)
                    for (int m = 0; m < 8; ++m)
                        sum += std::polar(1.0, 2.0 * kBenchPi * (n * 0.5 * (ux - sx) + m * 0.5 * uy));
                const double p =
                    std::fabs(sinc(kBenchPi * 0.5 * ux) * sinc(kBenchPi * 0.5 * uy)) * std::abs(sum) / 64.0;
                cells[std::size_t(i * 180 + j)] = float(10.0 * std::log10(p * p));
            }
        }
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * 180 * 180);
    state.counters["responses/s"] =
        benchmark::Counter(double(state.iterations()) * 180 * 180, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloorClosedFormLoop180x180Array8x8)->Unit(benchmark::kMillisecond);

// --- beam forming ---

const std::string& echoFile() {
    static const std::string path = [] {
        sonar_records::Record record;
        // The fixed seed gives the same sample bytes in each run, so timings from different runs
        // work on equal data.
        std::mt19937 random(7);
        for (auto& sample : record.samples)
            for (auto& byte : sample)
                byte = static_cast<unsigned char>(random() & 0xff);
        const std::string file = (benchFolder() / "echo.dt").string();
        sonar_records::writeFile(file, {record});
        return file;
    }();
    return path;
}

void BM_FormBeams(benchmark::State& state) {
    benchInterp();
    DeltaT sonar;
    sonar.setFileName(echoFile());
    {
        // The inner block ends the silencing before the timed loop starts, and the early return
        // restores stderr as well. Loading, the Idle call and setting the beam count all stay
        // outside the measurement.
        Silenced quiet(2);
        if (sonar.Load() != 0) {
            state.SkipWithError("the record file did not load");
            return;
        }
        sonar.Idle(0.0);
        const std::string count = std::to_string(state.range(0));
        const char* words[] = {"beamCount", count.c_str()};
        sonar.perform(2, words, benchInterp());
    }
    for (auto _ : state) {
        sonar.formBeams();
        benchmark::DoNotOptimize(sonar.getBeams().data());
    }
    // One item is one element's sample in one beam: 25 beams give 25 * 500 * 8 = 100,000 items an
    // iteration, 128 beams give 512,000.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 500 * 8);
}
BENCHMARK(BM_FormBeams)->Arg(25)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_FloorPlainBeamSums(benchmark::State& state) {
    const int beams = int(state.range(0));
    std::mt19937 random(7);
    std::vector<unsigned char> samples(500 * 16);
    for (auto& byte : samples)
        byte = static_cast<unsigned char>(random() & 0xff);
    // One correction for each beam, sample and element, with the element varying fastest; the
    // index in the inner loop must follow this layout. The values run from 0 to 6.282 radians,
    // just under a full turn.
    std::vector<float> corrections(std::size_t(beams) * 500 * 8);
    for (auto& c : corrections)
        c = float(random() % 6283) / 1000.0f;
    std::vector<float> amplitudes(std::size_t(beams) * 500);
    for (auto _ : state) {
        for (int b = 0; b < beams; ++b)
            for (int s = 0; s < 500; ++s) {
                float re = 0.0f, im = 0.0f;
                for (int e = 0; e < 8; ++e) {
                    const float i = float(samples[std::size_t(16 * s + 2 * e)]) - 127.0f;
                    const float q = float(samples[std::size_t(16 * s + 2 * e + 1)]) - 127.0f;
                    const float a = std::sqrt(i * i + q * q), p = std::atan2(q, i);
                    const float c = corrections[(std::size_t(b) * 500 + std::size_t(s)) * 8 + std::size_t(e)];
                    re += a * std::cos(p - c);
                    im += a * std::sin(p - c);
                }
                // Dividing by 8 averages over the elements and by 128 scales the byte range. Eight
                // elements of amplitude 5 that line up after correction sum to 40, giving 40 / 8 /
                // 128, about 0.039.
                amplitudes[std::size_t(b) * 500 + std::size_t(s)] = std::sqrt(re * re + im * im) / 8.0f / 128.0f;
            }
        benchmark::DoNotOptimize(amplitudes.data());
    }
    state.SetItemsProcessed(state.iterations() * beams * 500 * 8);
}
BENCHMARK(BM_FloorPlainBeamSums)->Arg(25)->Arg(128)->Unit(benchmark::kMicrosecond);

// --- time index ---

constexpr int kIndexRecords = 20000;

// 20,000 records of 8192 bytes: headers written, data blocks left as holes.
const std::string& longFile() {
    static const std::string path = [] {
        const std::string file = (benchFolder() / "long.837").string();
        FILE* out = std::fopen(file.c_str(), "wb");
        sonar_records::Record record;
        for (int k = 0; k < kIndexRecords; ++k) {
            char time[16];
            // Record k is stamped k seconds after midnight, so times rise by one second a record:
            // the last, k = 19999, reads 05:33:19. The hour would wrap only from 86,400 records
            // on.
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", (k / 3600) % 24, (k / 60) % 60, k % 60);
            record.time = time;
            const std::string bytes = sonar_records::bytesOf(record);
            std::fseek(out, long(k) * 8192, SEEK_SET);
            // Only the first 100 bytes are written; the seek to the next multiple of 8192 leaves
            // the rest of the record as a gap that reads back as zeros.
            std::fwrite(bytes.data(), 1, 100, out);
        }
        std::fclose(out);
        // The last write ends 100 bytes into the final record. Extending the file to 20000 * 8192
        // = 163,840,000 bytes gives that record its full length too.
        if (truncate(file.c_str(), off_t(kIndexRecords) * 8192) != 0)
            std::abort();
        return file;
    }();
    return path;
}

void BM_TimeIndex20000Records(benchmark::State& state) {
    benchInterp();
    const std::string& path = longFile();
    for (auto _ : state) {
        // A new object for each iteration makes every load build its index from nothing; its
        // construction and destruction are therefore part of the measured time.
        DeltaT sonar;
        sonar.setFileName(path);
        if (sonar.Load() != 0 || sonar.getTimes().size() != std::size_t(kIndexRecords)) {
            state.SkipWithError("the long file did not index");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kIndexRecords);
}
BENCHMARK(BM_TimeIndex20000Records)->Unit(benchmark::kMillisecond);

void BM_FloorBareHeaderRead20000Records(benchmark::State& state) {
    const std::string& path = longFile();
    for (auto _ : state) {
        FILE* in = std::fopen(path.c_str(), "rb");
        unsigned char header[100];
        std::size_t read = 0;
        for (int k = 0; k < kIndexRecords; ++k) {
            std::fseek(in, long(k) * 8192, SEEK_SET);
            // The byte total, 2,000,000 when each header is read in full, is handed to
            // DoNotOptimize below so that the reads have a used result.
            read += std::fread(header, 1, 100, in);
        }
        std::fclose(in);
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kIndexRecords);
}
BENCHMARK(BM_FloorBareHeaderRead20000Records)->Unit(benchmark::kMillisecond);

// --- echo-sounder frame ---

constexpr int kTargets = 1000000;

EK500& millionTargets() {
    // Held by a pointer that is not deleted, so the sounder stays valid until the process ends.
    // Filling it takes a million commands, which is why it is done once and outside the timed
    // loop.
    static EK500* sounder = [] {
        benchInterp();
        auto* made = new EK500;
        std::mt19937 random(3);
        for (int k = 0; k < kTargets; ++k) {
            // to_string writes six decimals, enough to keep the 0.01 s steps apart: the times run
            // from 1000.00 to 10999.99.
            const std::string t = std::to_string(1000.0 + k * 0.01);
            const std::string x = std::to_string(int(random() % 1000));
            const std::string y = std::to_string(int(random() % 1000));
            const char* words[] = {"addTarget", t.c_str(), x.c_str(), y.c_str(), "-20", "-50"};
            made->perform(6, words, benchInterp());
        }
        // Half way through: half the targets in the hour's window.
        made->Idle(1000.0 + kTargets * 0.01 / 2.0);
        return made;
    }();
    return *sounder;
}

void BM_EK500FrameMillionTargets(benchmark::State& state) {
    EK500& sounder = millionTargets();
    for (auto _ : state) {
        long shown = 0;
        // The x values given were 0 to 999, so the comparison holds for each target visited and
        // shown counts the visits, while still making the loop read a field of the target.
        sounder.forEachVisible([&](const EK500::Target& t) { shown += t.x > -1e30f; });
        benchmark::DoNotOptimize(shown);
    }
    // The rate counts all stored targets, not just those shown, to match the plain loop, which
    // tests every time.
    state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_EK500FrameMillionTargets)->Unit(benchmark::kMillisecond);

void BM_FloorPlainLoopMillionTimes(benchmark::State& state) {
    std::vector<float> times(kTargets);
    for (int k = 0; k < kTargets; ++k)
        times[std::size_t(k)] = float(k * 0.01);
    // Times start at 0 here instead of 1000, and now is 5000. The test keeps times from 1400 to
    // 5000, about 360,000 of the million.
    const float now = float(kTargets * 0.01 / 2.0);
    for (auto _ : state) {
        long shown = 0;
        for (float t : times)
            shown += (t <= now && t + 3600.0f >= now);
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_FloorPlainLoopMillionTimes)->Unit(benchmark::kMillisecond);

}  // namespace
