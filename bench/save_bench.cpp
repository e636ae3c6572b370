// Saves as every writer of ours makes them (ReplacingFile), each beside
// its floor in the same run, taken in turn:
// - 1,000 saves of a 4 KB file, each synced to disk as an object's save
//   is, beside a plain loop that writes a fresh file, syncs it and renames
//   it over the old one; ours also looks for the copy a save that did not
//   end would have left, and gives the new file the old one's owner, mode,
//   access list and extended attributes (a file with an access list and an
//   attribute is the third run). Each fails above 1.5 times the loop.
// - A 186 MB file saved where it lies (it has two names) beside the same
//   work done by hand (the new bytes written and synced, the old ones
//   copied aside and synced, the new ones copied over them and synced),
//   and beside the file replaced by a new one, for scale. Fails above 1.5
//   times the work by hand.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "utilities/ReplacingFile.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSmallBytes = 4096;
constexpr std::size_t kLargeBytes = 186u << 20;

// A scratch folder of the run's own, gone at exit.
const fs::path& folder() {
    static const fs::path made = [] {
        std::string pattern = (fs::temp_directory_path() / "save_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    static const struct Remover {
        ~Remover() {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        }
    } remover;
    return made;
}

// An access list (owner rw, user 65534 rw, group r, mask rw, others none)
// in the system's form.
std::string colleagueList() {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, std::size_t size) {
        bytes.append(reinterpret_cast<const char*>(&value), size);
    };
    put(2, 4);
    const std::uint32_t entries[][3] = {{1, 6, 0xFFFFFFFFu}, {2, 6, 65534}, {4, 4, 0xFFFFFFFFu},
                                        {16, 6, 0xFFFFFFFFu}, {32, 0, 0xFFFFFFFFu}};
    for (const auto& entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return bytes;
}

bool saveThroughReplacingFile(const std::string& path, const std::string& bytes) {
    ReplacingFile file(path);
    if (!file.Open())
        return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size() ||
        std::fflush(file.Stream()) != 0 || fsync(fileno(file.Stream())) != 0)
        return false;
    return file.Commit();
}

bool saveThroughPlainLoop(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    return written && rename(temporary.c_str(), path.c_str()) == 0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration saves the three files in turn, so that the machine's
// load and the disk's queue weigh on each alike: the plain loop's, ours,
// and ours with an access list and an attribute. Fails above 1.5 times
// the plain loop.
void BM_SmallSaves(benchmark::State& state) {
    const std::string bytes(kSmallBytes, 'x');
    std::string paths[3];
    for (int kind = 0; kind < 3; ++kind) {
        paths[kind] = (folder() / ("small" + std::to_string(kind))).string();
        std::ofstream(paths[kind]) << bytes;
    }
    const std::string list = colleagueList();
    if (lsetxattr(paths[2].c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0 ||
        lsetxattr(paths[2].c_str(), "user.checked", "yes", 3, 0) != 0) {
        state.SkipWithError("the file takes no access list or attribute here");
        return;
    }
    double took[3] = {};
    for (auto _ : state) {
        for (int kind = 0; kind < 3; ++kind) {
            const auto start = std::chrono::steady_clock::now();
            const bool saved = kind == 0 ? saveThroughPlainLoop(paths[kind], bytes)
                                         : saveThroughReplacingFile(paths[kind], bytes);
            took[kind] += secondsSince(start);
            if (!saved) {
                state.SkipWithError("a save failed");
                return;
            }
        }
    }
    char kept[8] = {};
    if (lgetxattr(paths[2].c_str(), "user.checked", kept, sizeof kept) != 3 ||
        lgetxattr(paths[2].c_str(), "system.posix_acl_access", nullptr, 0) != ssize_t(list.size())) {
        state.SkipWithError("the access list or the attribute was not kept");
        return;
    }
    const double saves = double(state.iterations());
    state.counters["plain_ms"] = took[0] / saves * 1e3;
    state.counters["ours_ms"] = took[1] / saves * 1e3;
    state.counters["listed_ms"] = took[2] / saves * 1e3;
    const double ours = took[1] / took[0], listed = took[2] / took[0];
    state.counters["ours/plain"] = ours;
    state.counters["listed/plain"] = listed;
    std::printf("small saves: ours / plain loop %.2f, with an access list %.2f (%.3f, %.3f, %.3f ms; at most 1.5)\n",
                ours, listed, state.counters["ours_ms"].value, state.counters["listed_ms"].value,
                state.counters["plain_ms"].value);
    if (ours > 1.5 || listed > 1.5)
        state.SkipWithError("a save of ours took more than 1.5 times the plain loop's");
}

// The work of a save where the file lies, by hand: the new bytes to a
// file of their own and synced (the writer's temporary), the old bytes
// copied aside and synced, the new ones copied over the file and synced,
// both others removed.
bool saveInPlaceByHand(const std::string& path, const std::string& bytes) {
    const auto copy = [](int from, int to) {
        std::vector<char> block(std::size_t(1) << 20);
        off_t at = 0;
        for (ssize_t got; (got = pread(from, block.data(), block.size(), at)) > 0; at += got)
            if (pwrite(to, block.data(), std::size_t(got), at) != got)
                return false;
        return ftruncate(to, at) == 0 && fsync(to) == 0;
    };
    const std::string fresh = path + ".fresh", old = path + ".old";
    const int made = open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int kept = open(old.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int into = open(path.c_str(), O_RDWR | O_CLOEXEC);
    bool done = made >= 0 && kept >= 0 && into >= 0 &&
                write(made, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(made) == 0 &&
                copy(into, kept) && copy(made, into);
    for (const int fd : {made, kept, into})
        if (fd >= 0)
            close(fd);
    done = unlink(fresh.c_str()) == 0 && done;
    return unlink(old.c_str()) == 0 && done;
}

// Each iteration saves a file of one name (replaced), the same of two
// names (written where it lies) and the latter's work by hand. Fails
// above 1.5 times the work by hand.
void BM_LargeSave(benchmark::State& state) {
    const std::string bytes(kLargeBytes, 'y');
    const std::string replaced = (folder() / "large").string();
    const std::string linked = (folder() / "large_linked").string();
    const std::string byHand = (folder() / "large_by_hand").string();
    for (const std::string& path : {replaced, linked, byHand})
        std::ofstream(path) << bytes;
    fs::create_hard_link(linked, linked + ".other");
    double took[3] = {};
    for (auto _ : state) {
        for (int kind = 0; kind < 3; ++kind) {
            const auto start = std::chrono::steady_clock::now();
            const bool saved = kind == 2 ? saveInPlaceByHand(byHand, bytes)
                                         : saveThroughReplacingFile(kind == 0 ? replaced : linked, bytes);
            took[kind] += secondsSince(start);
            if (!saved) {
                state.SkipWithError("a save failed");
                return;
            }
        }
    }
    struct stat info {};
    if (stat(linked.c_str(), &info) != 0 || std::size_t(info.st_size) != kLargeBytes || info.st_nlink != 2) {
        state.SkipWithError("the file of two names was not written where it lies");
        return;
    }
    for (const std::string& path : {replaced, linked, linked + ".other", byHand})
        fs::remove(path);
    const double saves = double(state.iterations());
    state.counters["replaced_ms"] = took[0] / saves * 1e3;
    state.counters["in_place_ms"] = took[1] / saves * 1e3;
    state.counters["by_hand_ms"] = took[2] / saves * 1e3;
    const double overHand = took[1] / took[2];
    state.counters["in_place/by_hand"] = overHand;
    state.counters["in_place/replaced"] = took[1] / took[0];
    std::printf("186 MB: in place / its work by hand %.2f (at most 1.5), / replaced %.2f "
                "(%.0f ms, %.0f ms, %.0f ms)\n",
                overHand, took[1] / took[0], state.counters["in_place_ms"].value,
                state.counters["by_hand_ms"].value, state.counters["replaced_ms"].value);
    if (overHand > 1.5)
        state.SkipWithError("a save in place took more than 1.5 times its work by hand");
}

BENCHMARK(BM_SmallSaves)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeSave)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
