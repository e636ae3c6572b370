// A movie's sound: the sound of a second of movie as the recorder takes it
// (Sound::recordAudio, in the writer's buffers of 1024 frames), for one
// movie and for two recorded at once (each with its own reader), from a
// 48 kHz WAV and a 44.1 kHz Ogg Vorbis stream, beside the floor of each:
// the same file decoded once by its library alone, converted to the
// output format by SDL_sound itself (the WAV) or read by ov_read (the
// Ogg). Fails when a movie's sound costs more than four times its floor,
// or when a movie hears silence where the sound plays.
#include <benchmark/benchmark.h>
#include <tcl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "acoustics/Sound.h"
#include "acoustics/SoundOgg.h"
#include "engine/base/SdlLibrary.h"
#include "engine/base/SdlSoundLibrary.h"
#include "engine/base/VorbisFileLibrary.h"
#include "engine/events/CategoryNodes.h"
#include "kelp/Xml.h"
#include "ledgerline/Logger.h"
#include "tests/acoustics/SoundTestSupport.h"

#include "RatioReporter.h"
#include "Silenced.h"

namespace {

constexpr double kMostRatio = 4.0;
constexpr std::size_t kBufferFrames = 1024;
constexpr double kSeconds = 10.0;

struct Files {
    std::filesystem::path folder;
    std::string wav;
    std::string ogg;
};

const Files& files() {
    static const Files made = [] {
        CategoryNodes::attachToRoot();
        theLog().setVerbosity(0);
        Tcl_CreateInterp();
        Files f;
        f.folder = std::filesystem::temp_directory_path() /
                   ("movie_sound_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(f.folder);
        f.wav = (f.folder / "tone48k.wav").string();
        sound_test::writeSteepWav(f.wav, kSeconds, 48000, 2, 16);
        f.ogg = (f.folder / "tone.ogg").string();
        std::ofstream(f.ogg, std::ios::binary)
            << sound_test::encodeOgg(2, 44100, kSeconds, 440.0,
                                     {"kelp=<TQ><Object type=\"Sound\" starttime=\"1000\"/></TQ>"});
        std::atexit([] { std::filesystem::remove_all(files().folder); });
        return f;
    }();
    return made;
}

std::unique_ptr<Sound> loadSound(bool ogg) {
    Silenced quiet(2);
    if (ogg) {
        auto sound = std::make_unique<SoundOgg>();
        std::ifstream in(files().ogg, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (sound->loadFromMemory(bytes, files().folder.string()) != 0)
            return nullptr;
        return sound;
    }
    auto sound = std::make_unique<Sound>();
    kelp::Xml xml;
    if (!xml.parseText("<Object type=\"Sound\" wavfile=\"tone48k.wav\" starttime=\"1000\" "
                       "endtime=\"2000\"/>"))
        return nullptr;
    sound->LoadXML(xml, files().folder.string());
    return sound->hasSample() ? std::move(sound) : nullptr;
}

// Seconds of movie sound for `movies` movies recorded at once, each at
// its own time in the sound, looping through it.
void BM_MovieSound(benchmark::State& state) {
    const bool ogg = state.range(0) != 0;
    const int movies = int(state.range(1));
    std::unique_ptr<Sound> sound = loadSound(ogg);
    if (!sound) {
        state.SkipWithError("the sound does not load");
        return;
    }
    std::vector<int> keys(std::size_t(movies), 0);
    std::vector<double> times(static_cast<std::size_t>(movies));
    for (int m = 0; m < movies; ++m) {
        Sound::setRecording(&keys[std::size_t(m)], true);
        times[std::size_t(m)] = 1000.0 + m;
    }
    std::vector<unsigned char> out(4 * kBufferFrames);
    double heard = 0.0, silentBuffers = 0.0;
    const double bufferSeconds = double(kBufferFrames) / 44100.0;
    for (auto _ : state) {
        for (int m = 0; m < movies; ++m) {
            double& time = times[std::size_t(m)];
            if (time + bufferSeconds > 1000.0 + kSeconds - 0.5)
                time = 1000.0;
            Sound::recordAudio(&keys[std::size_t(m)], out.data(), out.size(), time, 1.0);
            bool silent = true;
            for (std::size_t i = 0; i < out.size() && silent; i += 4)
                silent = out[i] == 0 && out[i + 1] == 0;
            silentBuffers += silent;
        }
        heard += bufferSeconds;
    }
    for (int& key : keys)
        Sound::setRecording(&key, false);
    state.counters["movie_s"] = heard;
    state.counters["realtime_x"] = benchmark::Counter(heard, benchmark::Counter::kIsRate);
    if (silentBuffers > 0)
        state.SkipWithError("a movie heard silence where the sound plays");
}
BENCHMARK(BM_MovieSound)
    ->ArgNames({"ogg", "movies"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMicrosecond);

// The floor of the WAV: SDL_sound decoding the file and converting it to
// 44100 Hz stereo by itself, a movie's buffer at a time.
void BM_FloorWavLibraryConverting(benchmark::State& state) {
    const SdlSoundLibrary* library = SdlSoundLibrary::get();
    Sound_AudioInfo wanted{AUDIO_S16LSB, 2, 44100};
    Sound_Sample* sample =
        library ? library->NewSampleFromFile(files().wav.c_str(), &wanted, 4 * kBufferFrames)
                : nullptr;
    if (!sample) {
        state.SkipWithError("SDL_sound cannot read the file");
        return;
    }
    double heard = 0.0;
    for (auto _ : state) {
        if (library->Decode(sample) == 0 || (sample->flags & SOUND_SAMPLEFLAG_EOF))
            library->Rewind(sample);
        benchmark::DoNotOptimize(sample->buffer);
        heard += double(kBufferFrames) / 44100.0;
    }
    library->FreeSample(sample);
    state.counters["realtime_x"] = benchmark::Counter(heard, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloorWavLibraryConverting)->Unit(benchmark::kMicrosecond);

// The floor of the Ogg: ov_read alone, the stream's frames a movie's
// buffer takes.
void BM_FloorOggRead(benchmark::State& state) {
    const VorbisFileLibrary* vorbis = VorbisFileLibrary::get();
    OggVorbis_File file;
    std::FILE* in = std::fopen(files().ogg.c_str(), "rb");
    const ov_callbacks callbacks = {
        [](void* into, size_t size, size_t count, void* from) {
            return std::fread(into, size, count, static_cast<std::FILE*>(from));
        },
        [](void* from, ogg_int64_t offset, int whence) {
            return fseeko(static_cast<std::FILE*>(from), off_t(offset), whence);
        },
        nullptr, [](void* from) { return long(ftello(static_cast<std::FILE*>(from))); }};
    if (!vorbis || !in || vorbis->open_callbacks(in, &file, nullptr, 0, callbacks) != 0) {
        if (in)
            std::fclose(in);
        state.SkipWithError("the stream does not open");
        return;
    }
    std::vector<char> chunk(4 * kBufferFrames);
    double heard = 0.0;
    for (auto _ : state) {
        std::size_t got = 0;
        while (got < chunk.size()) {
            int link = 0;
            const long n =
                vorbis->read(&file, chunk.data() + got, int(chunk.size() - got), 0, 2, 1, &link);
            if (n <= 0) {
                vorbis->pcm_seek(&file, 0);
                continue;
            }
            got += std::size_t(n);
        }
        heard += double(kBufferFrames) / 44100.0;
    }
    vorbis->clear(&file);
    std::fclose(in);
    state.counters["realtime_x"] = benchmark::Counter(heard, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloorOggRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    // The mixer's thread waits while the movies take the sounds.
    if (const SdlLibrary* sdl = SdlLibrary::get())
        sdl->LockAudio();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const SdlLibrary* sdl = SdlLibrary::get())
        sdl->UnlockAudio();
    benchmark::Shutdown();
    bool tooSlow = false;
    for (const char* kind : {"ogg:0", "ogg:1"}) {
        const std::string floorName =
            std::string(kind) == "ogg:0" ? "BM_FloorWavLibraryConverting" : "BM_FloorOggRead";
        const auto floor = reporter.seconds.find(floorName);
        if (floor == reporter.seconds.end() || !(floor->second > 0))
            continue;
        for (int movies : {1, 2}) {
            const auto movie = reporter.seconds.find(std::string("BM_MovieSound/") + kind +
                                                     "/movies:" + std::to_string(movies));
            if (movie == reporter.seconds.end())
                continue;
            // Each movie's own share.
            const double ratio = movie->second / movies / floor->second;
            std::printf("%s, %d movie%s: %.2f of the floor a movie (%.1f us / %.1f us a buffer)%s\n",
                        std::string(kind) == "ogg:0" ? "48 kHz WAV" : "Ogg", movies,
                        movies == 1 ? "" : "s", ratio, movie->second / movies * 1e6,
                        floor->second * 1e6, ratio > kMostRatio ? ": above 4" : "");
            tooSlow = tooSlow || ratio > kMostRatio;
        }
    }
    return reporter.failed || tooSlow ? 1 : 0;
}
