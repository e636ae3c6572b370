// Fish schools, Ogg sounds and whale paths, each beside a floor or peer
// measured in the same run:
// - datagrams per second taken into a connected school beside a bare
//   recvfrom loop on a socket of its own;
// - the school's window search after a small step and after a jump over
//   10^7 targets beside a fresh binary search (std::upper_bound) of both
//   ends;
// - Ogg decoding and conversion to 44100 Hz stereo as a real-time factor
//   beside ov_read alone on the same stream;
// - the whale analysis of 100,000 samples beside a plain loop of the
//   sines and cosines its rotations need.
#include <benchmark/benchmark.h>
#include <tcl.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "acoustics/FishSchool.h"
#include "acoustics/SoundOgg.h"
#include "acoustics/WhalePath.h"
#include "engine/base/SdlLibrary.h"
#include "engine/base/VorbisFileLibrary.h"
#include "engine/events/CategoryNodes.h"
#include "ledgerline/Logger.h"
#include "tests/acoustics/SoundTestSupport.h"
#include "tests/support/LoopbackPort.h"

#include "Silenced.h"

namespace {

// Builds the interpreter on the first call and hands the same one to later callers; it is never
// deleted. The benchmarks that make a FishSchool or a WhalePath call this first, so the category
// nodes are attached and the log's verbosity is 0 before either exists.
Tcl_Interp* oceanInterp() {
    static Tcl_Interp* interp = [] {
        CategoryNodes::attachToRoot();
        theLog().setVerbosity(0);
        return Tcl_CreateInterp();
    }();
    return interp;
}

// Packs one target into 32 bytes by memcpy, so in the host's byte order: time at 0, east at 8,
// north at 16 as doubles, then z as a float at 24. Bytes 28 to 31 stay zero.
std::string oceanDatagram(double time) {
    std::string bytes(32, '\0');
    const double east = 500000.0 + time, north = 7100000.0;
    const float z = -5.0f;
    std::memcpy(&bytes[0], &time, 8);
    std::memcpy(&bytes[8], &east, 8);
    std::memcpy(&bytes[16], &north, 8);
    std::memcpy(&bytes[24], &z, 4);
    return bytes;
}

// Datagrams sent per iteration, the same for the school and the bare loop so that their rates
// compare. A whole batch is queued before the clock resumes, so it must fit the receiving socket's
// buffer: items are counted as sent, not as received.
constexpr int kBatch = 100;

// --- datagrams ---

void BM_DatagramsIntoSchool(benchmark::State& state) {
    oceanInterp();
    sockaddr_in peerAddress{};
    const int peer = boundLoopbackSocket(peerAddress);
    FishSchool school;
    // The school is told the peer's address and returns its own port in host order, which is where
    // the datagrams are then sent.
    const uint16_t port = school.connectSocket(
        kelp::Socket::Address("127.0.0.1", ntohs(peerAddress.sin_port)));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    double time = 0.0;
    for (auto _ : state) {
        // Sending and waiting for delivery stay off the clock; the one timed call is Idle, which
        // finds the batch already queued.
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) {
            // The time runs on across batches, so the school gets ascending times and keeps
            // growing during the run.
            const std::string bytes = oceanDatagram(time += 0.01);
            ::sendto(peer, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        awaitLoopbackDelivery();
        state.ResumeTiming();
        school.Idle(time);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // What the school holds at the end, to set beside the items, which count what was sent.
    state.counters["targets"] = double(school.getCount());
    ::close(peer);
}
BENCHMARK(BM_DatagramsIntoSchool)->Unit(benchmark::kMicrosecond);

void BM_BareRecvfromLoop(benchmark::State& state) {
    sockaddr_in peerAddress{}, receiverAddress{};
    const int peer = boundLoopbackSocket(peerAddress);
    const int receiver = boundLoopbackSocket(receiverAddress);
    double time = 0.0;
    char buffer[64];
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) {
            const std::string bytes = oceanDatagram(time += 0.01);
            ::sendto(peer, bytes.data(), bytes.size(), 0,
                     reinterpret_cast<sockaddr*>(&receiverAddress), sizeof receiverAddress);
        }
        awaitLoopbackDelivery();
        state.ResumeTiming();
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // MSG_DONTWAIT ends the loop with -1 once the queue is empty, where a blocking call would
        // hang. A full batch thus costs 101 calls. The length is reset after each datagram because
        // recvfrom overwrites it.
        while (::recvfrom(receiver, buffer, sizeof buffer, MSG_DONTWAIT,
                          reinterpret_cast<sockaddr*>(&from), &length) > 0)
            length = sizeof from;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    ::close(peer);
    ::close(receiver);
}
BENCHMARK(BM_BareRecvfromLoop)->Unit(benchmark::kMicrosecond);

// --- the window over 10^7 targets ---

constexpr int kSchoolSize = 10000000;

// Made once, before the caller's timed loop, and shared by both window benchmarks. The targets are
// fed in directly, without a socket, at times 0 to 99,999.99 in steps of 0.01.
FishSchool& bigSchool() {
    static FishSchool* school = [] {
        oceanInterp();
        auto* made = new FishSchool;
        for (int i = 0; i < kSchoolSize; ++i) {
            const std::string bytes = oceanDatagram(double(i) * 0.01);
            made->takeDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), 32);
        }
        // The same 60 that separates t0 from t1 in the binary search below.
        const char* window[] = {"timewindow", "60"};
        made->perform(2, window, oceanInterp());
        return made;
    }();
    return *school;
}

void BM_SchoolWindowStep(benchmark::State& state) {
    FishSchool& school = bigSchool();
    double time = 1000.0;
    for (auto _ : state) {
        // At 100 targets per unit of time, a step of 0.033 moves each end of the window by three
        // or four targets. The wrap from 99,000 to 1,000 is a jump, but comes only once in about
        // three million steps.
        time += 0.033;
        if (time > 99000.0)
            time = 1000.0;
        school.Idle(time);
        benchmark::DoNotOptimize(school.getLastVisible());
    }
}
BENCHMARK(BM_SchoolWindowStep);

void BM_SchoolWindowJump(benchmark::State& state) {
    FishSchool& school = bigSchool();
    // Same seed and range as the binary search below, so both are asked for the same sequence of
    // times, and both pay for drawing them on the clock.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> when(0.0, 100000.0);
    for (auto _ : state) {
        school.Idle(when(random));
        benchmark::DoNotOptimize(school.getLastVisible());
    }
}
BENCHMARK(BM_SchoolWindowJump);

void BM_FreshBinarySearchOfBothEnds(benchmark::State& state) {
    // Floats still keep the times apart and in order, as upper_bound needs: near 100,000 they are
    // 0.0078 apart, less than the step of 0.01.
    std::vector<float> times(kSchoolSize);
    for (int i = 0; i < kSchoolSize; ++i)
        times[std::size_t(i)] = float(double(i) * 0.01);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> when(0.0, 100000.0);
    for (auto _ : state) {
        // The two searches bracket the times in (t0, t1], about 6,000 targets. For t1 below 60, t0
        // is negative and its search ends at the first element.
        const float t1 = float(when(random)), t0 = t1 - 60.0f;
        benchmark::DoNotOptimize(std::upper_bound(times.begin(), times.end(), t0));
        benchmark::DoNotOptimize(std::upper_bound(times.begin(), times.end(), t1));
    }
}
BENCHMARK(BM_FreshBinarySearchOfBothEnds);

// --- Ogg decoding and conversion ---

const std::string& oggTone() {
    // Encoded once and kept for the whole run, so both decoders read the same bytes and MemoryOgg
    // can point at them.
    static const std::string bytes = sound_test::encodeOgg(1, 22050, 20.0, 440.0, {});
    return bytes;
}

void BM_OggDecodeAndConvert(benchmark::State& state) {
    Silenced quiet(2);
    SoundOgg sound;
    if (sound.loadFromMemory(oggTone(), "/tmp") != 0) {
        state.SkipWithError("the stream does not load");
        return;
    }
    std::vector<unsigned char> out(16384);
    // 44100 frames of two 16-bit channels make 176,400 bytes a second, so one buffer lasts about
    // 0.0929 s.
    const double bufferSeconds = double(out.size()) / 176400.0;
    // The mixer's thread waits while the benchmark holds its lock.
    SdlLibrary::get()->LockAudio();
    sound.Idle(0.0);
    sound.Play();
    double played = 0.0, time = 0.0;
    long silent = 0;
    for (auto _ : state) {
        // Played on command, the sound runs on its own clock: it is
        // started again before its end.
        if (time + bufferSeconds > 19.5) {
            // Reached after 209 buffers, at 19.41 s: one more would end at 19.505 s, close to the
            // end of the 20 s tone.
            time = 0.0;
            sound.Stop();
            sound.Idle(time);
            sound.Play();
        }
        sound.fillPlaybackBuffer(out.data(), out.size());
        // Samples one 16-bit value in the middle of the buffer; more than one zero in ten fails
        // the run below.
        silent += out[out.size() / 2] == 0 && out[out.size() / 2 + 1] == 0;
        time += bufferSeconds;
        sound.Idle(time);
        played += bufferSeconds;
    }
    // Stopped while the lock is still held, before the mixer's thread can go on.
    sound.Stop();
    SdlLibrary::get()->UnlockAudio();
    state.counters["audio_s"] = played;
    state.counters["realtime_x"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
    // A silent buffer here and there is a zero crossing; most are not.
    if (silent * 10 > long(state.iterations()))
        state.SkipWithError("the sound was not decoded: the buffers are silent");
}
BENCHMARK(BM_OggDecodeAndConvert)->Unit(benchmark::kMicrosecond);

// A read position over bytes it does not own. The decoder keeps a pointer to it, so it must
// outlive the open file.
struct MemoryOgg {
    const std::string* bytes;
    std::size_t at = 0;
};

void BM_OvReadAlone(benchmark::State& state) {
    const VorbisFileLibrary* vorbis = VorbisFileLibrary::get();
    MemoryOgg source{&oggTone()};
    // Zeroed, so close_func stays null and clearing the file leaves the source alone.
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* into, size_t size, size_t count, void* from) -> size_t {
        auto& s = *static_cast<MemoryOgg*>(from);
        // Hands over whole items only, as fread does; zero items tells the decoder that the stream
        // has ended.
        const std::size_t items = std::min(count, (s.bytes->size() - s.at) / size);
        std::memcpy(into, s.bytes->data() + s.at, items * size);
        s.at += items * size;
        return items;
    };
    // With seek and tell the stream is seekable, which the rewind by time_seek relies on.
    callbacks.seek_func = [](void* from, ogg_int64_t offset, int whence) -> int {
        auto& s = *static_cast<MemoryOgg*>(from);
        const ogg_int64_t base = whence == SEEK_CUR ? ogg_int64_t(s.at)
                                 : whence == SEEK_END ? ogg_int64_t(s.bytes->size()) : 0;
        s.at = std::size_t(base + offset);
        return 0;
    };
    callbacks.tell_func = [](void* from) -> long { return long(static_cast<MemoryOgg*>(from)->at); };
    OggVorbis_File file;
    if (vorbis->open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) {
        state.SkipWithError("the stream does not open");
        return;
    }
    // The source bytes one output buffer of 16384 bytes needs at 22050 Hz mono.
    const std::size_t wanted = 4096;
    std::vector<char> chunk(wanted);
    double played = 0.0;
    for (auto _ : state) {
        std::size_t got = 0;
        // One read may return less than asked, so the chunk is filled piecemeal. At the end of the
        // stream the decoder rewinds and carries on, keeping what it already got.
        while (got < wanted) {
            int link = 0;
            const long n = vorbis->read(&file, chunk.data() + got, int(wanted - got), 0, 2, 1, &link);
            if (n <= 0) {
                vorbis->time_seek(&file, 0.0);
                continue;
            }
            got += std::size_t(n);
        }
        // 4096 bytes of 16-bit mono at 22050 Hz last 0.0929 s, as long as one converted buffer, so
        // the two real-time factors compare directly.
        played += double(wanted) / (2.0 * 22050.0);
    }
    vorbis->clear(&file);
    state.counters["audio_s"] = played;
    state.counters["realtime_x"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OvReadAlone)->Unit(benchmark::kMicrosecond);

// --- whale analysis ---

void BM_WhaleAnalysis100kSamples(benchmark::State& state) {
    oceanInterp();
    Silenced quiet(2);
    for (auto _ : state) {
        // A fresh path each time: adding the samples is timed along with the analysis.
        WhalePath whale;
        for (int i = 0; i < 100000; ++i) {
            const float p[3] = {float(i), float(i) * 0.5f, -10.0f};
            const float o[3] = {float(std::sin(i * 0.1)), float(10.0 * std::sin(i * 0.05)),
                                float(i % 360)};
            whale.addSample(p, o);
        }
        whale.analyseMotion();
        benchmark::DoNotOptimize(whale.getStrokeSignal().data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_WhaleAnalysis100kSamples)->Unit(benchmark::kMillisecond);

void BM_RotationTrigFloor100kSamples(benchmark::State& state) {
    // Nine floats a row: sine, cosine and arctangent for each of three angles. Row 2, angle 1
    // starts at 2 * 9 + 3 = 21.
    std::vector<float> out(50000 * 9);
    for (auto _ : state) {
        for (int s = 0; s < 50000; ++s)
            for (int k = 0; k < 3; ++k) {
                // Whole degrees turned into radians: s = 361 and k = 2 give 3 degrees, or 0.0524.
                const float angle = float(s % 360 + k) * 0.0174533f;
                out[std::size_t(s * 9 + k * 3)] = std::sin(angle);
                out[std::size_t(s * 9 + k * 3 + 1)] = std::cos(angle);
                out[std::size_t(s * 9 + k * 3 + 2)] = std::atan2(angle, 1.0f);
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RotationTrigFloor100kSamples)->Unit(benchmark::kMillisecond);

}  // namespace
