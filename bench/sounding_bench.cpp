// Soundings into a stream's terrain tree from a sounding file (a hundred
// lines an idle pass) and from datagrams over 127.0.0.1, beside the tree's
// own addPoint (the floor) and a bare recvfrom loop on the same kind of
// socket; and a 1,000,000-line ".pts" file through Reson beside a plain
// fgets + strtod loop over the same file (the I/O floor). Figures are
// soundings (or lines) per second.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Silenced.h"
#include "engine/events/CategoryNodes.h"
#include "objects/Reson.h"
#include "acoustics/XYZStream.h"
#include "objects/ZelkTree.h"
#include "tests/support/LoopbackPort.h"

namespace {

constexpr int kSoundings = 20000;

// An instance is made first in the benchmarks that build trees, streams or loaders, so the
// category nodes are attached before those objects exist. The static at() needs no instance and
// gives the same sounding for the same index every time, which lets the file, datagram and floor
// runs work on equal data.
struct Soundings {
    Soundings() { CategoryNodes::attachToRoot(); }
    // Spread over a few tiles, as a survey line's pings are.
    static void at(int i, double p[3]) {
        // Rows of 250 points one unit apart: index 499 gives x 1249, y 2001 and z -20.499, and the
        // 20,000 soundings fill 80 rows.
        p[0] = 1000.0 + (i % 250);
        p[1] = 2000.0 + (i / 250);
        p[2] = -20.0 - 0.001 * i;
    }
};

// The process id keeps runs side by side from sharing a file. Within one process the same leaf
// gives the same path, which the exit handler in resonFile() relies on.
std::string scratchFile(const std::string& leaf) {
    return (std::filesystem::temp_directory_path() / ("sounding_bench_" + std::to_string(getpid()) + "_" + leaf))
        .string();
}

void BM_TreeAddPointFloor(benchmark::State& state) {
    Soundings setUp;
    for (auto _ : state) {
        // A new tree each iteration, so every pass starts from an empty one; building and
        // destroying it is part of the time.
        ZelkTree tree(false);
        tree.setPointType("s", 1.0);
        double p[3];
        for (int i = 0; i < kSoundings; ++i) {
            Soundings::at(i, p);
            tree.addPoint(p, 1.0, NAN, NAN);
        }
        benchmark::DoNotOptimize(tree.liveTiles().size());
    }
    state.SetItemsProcessed(state.iterations() * kSoundings);
}
BENCHMARK(BM_TreeAddPointFloor)->Unit(benchmark::kMillisecond);

void BM_StreamFromFile(benchmark::State& state) {
    Soundings setUp;
    const std::string lines = scratchFile("soundings.xyz");
    {
        // Written and closed in its own block, so that buffered lines have reached the file before
        // the stream opens it. Three decimals keep the 0.001 step in depth between neighbours.
        std::FILE* out = std::fopen(lines.c_str(), "w");
        double p[3];
        for (int i = 0; i < kSoundings; ++i) {
            Soundings::at(i, p);
            std::fprintf(out, "%.3f %.3f %.3f\n", p[0], p[1], p[2]);
        }
        std::fclose(out);
    }
    Silenced quiet(2);
    for (auto _ : state) {
        XYZStream stream;
        stream.open(lines, "s", 1.0, 1.0);
        // Ends only when the count reaches kSoundings, so each line written above has to count as
        // a sounding.
        while (stream.getSoundingCount() < kSoundings)
            stream.Idle(0.0);
    }
    state.SetItemsProcessed(state.iterations() * kSoundings);
    std::remove(lines.c_str());
}
BENCHMARK(BM_StreamFromFile)->Unit(benchmark::kMillisecond);

// A sender on 127.0.0.1 and its batch of sounding datagrams.
struct Sender {
    Sender() {
        sockaddr_in self{};
        fd = boundLoopbackSocket(self);
        port = ntohs(self.sin_port);
    }
    ~Sender() { ::close(fd); }
    void send(const sockaddr_in& to, int from, int count) {
        // Layout in the machine's own byte order: time as a double at 0, x at 8, y at 16, depth as
        // a float at 24, and four bytes left zero. Index 2 sends 2.0, 1002.0, 2000.0 and -20.002.
        unsigned char bytes[32] = {};
        double p[3];
        for (int i = from; i < from + count; ++i) {
            Soundings::at(i, p);
            const double t = i;
            const float z = static_cast<float>(p[2]);
            std::memcpy(bytes, &t, 8);
            std::memcpy(bytes + 8, &p[0], 8);
            std::memcpy(bytes + 16, &p[1], 8);
            std::memcpy(bytes + 24, &z, 4);
            ::sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }
    int fd = -1;
    int port = 0;
};

// Batches within the socket's receive buffer.
constexpr int kBatch = 256;

void BM_StreamFromDatagrams(benchmark::State& state) {
    Soundings setUp;
    Sender sender;
    Silenced quiet(2);
    XYZStream stream;
    stream.initialize(1.0, "s", 1.0);
    // The sender's port must be known before this call, and the port returned is where the
    // datagrams have to go.
    const std::uint16_t port = stream.connectSocket(kelp::Socket::Address("127.0.0.1", sender.port));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    int sent = 0;
    for (auto _ : state) {
        // Only the start wraps: at 19,968 the batch runs on to index 20,223 (y 2080), and the next
        // one starts at 224.
        sender.send(to, sent % kSoundings, kBatch);
        sent += kBatch;
        // The stream outlives the iterations, so its count is held against the running total.
        // Draining each batch before the next keeps no more than kBatch datagrams waiting.
        while (stream.getSoundingCount() < sent)
            stream.Idle(0.0);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_StreamFromDatagrams);

void BM_BareRecvfromFloor(benchmark::State& state) {
    Soundings setUp;
    Sender sender;
    sockaddr_in to{};
    const int receiver = boundLoopbackSocket(to);
    int sent = 0;
    for (auto _ : state) {
        sender.send(to, sent % kSoundings, kBatch);
        sent += kBatch;
        // One byte more than a datagram, so a longer one would return 33 and not be counted
        // instead of being cut to 32.
        unsigned char bytes[33];
        for (int got = 0; got < kBatch;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            if (::recvfrom(receiver, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from),
                           &fromLength) == 32)
                ++got;
        }
        benchmark::DoNotOptimize(bytes[0]);
    }
    ::close(receiver);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BareRecvfromFloor);

constexpr int kResonLines = 1000000;

// Written on the first call and shared by both benchmarks below, which call it ahead of their
// timed loops.
const std::string& resonFile() {
    static const std::string path = [] {
        const std::string file = scratchFile("survey.pts");
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fprintf(out, "SOL E: 500000.0 N: 4800000.0\n");
        for (int i = 0; i < kResonLines; ++i)
            std::fprintf(out, "%.2f %.2f %.2f 7\n", 500000.0 + (i % 1000) * 0.5,
                         4800000.0 + (i / 1000) * 0.5, -30.0 - (i % 7) * 0.1);
        std::fclose(out);
        // The handler captures nothing, as atexit takes a plain function pointer, so it builds the
        // path again.
        std::atexit([] { std::remove(scratchFile("survey.pts").c_str()); });
        return file;
    }();
    return path;
}

void BM_ResonMillionLines(benchmark::State& state) {
    Soundings setUp;
    const std::string& file = resonFile();
    Silenced quiet(1);
    for (auto _ : state) {
        Reson reson;
        reson.setFileName(file);
        reson.Load();
        while (!reson.isFinished())
            reson.Idle(0.0);
        benchmark::DoNotOptimize(reson.getSoundingCount());
    }
    state.SetItemsProcessed(state.iterations() * kResonLines);
}
BENCHMARK(BM_ResonMillionLines)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FgetsStrtodFloor(benchmark::State& state) {
    const std::string& file = resonFile();
    for (auto _ : state) {
        std::FILE* in = std::fopen(file.c_str(), "r");
        char line[1000];
        double sum = 0.0;
        while (std::fgets(line, sizeof line, in)) {
            char* end = line;
            // On the heading line strtod converts nothing and leaves end at the start, so it adds
            // three zeros. On the others each call resumes where the last stopped, and the fourth
            // column is not read.
            for (int k = 0; k < 3; ++k)
                sum += std::strtod(end, &end);
        }
        std::fclose(in);
        // Using the sum keeps the compiler from dropping the conversions.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kResonLines);
}
BENCHMARK(BM_FgetsStrtodFloor)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
