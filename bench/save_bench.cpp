// Saves as every writer of ours makes them (ReplacingFile), each beside
// its floor in the same run, taken in turn:
// - 1,000 saves of a 4 KB file, each synced to disk as an object's save
//   is, beside a plain loop that writes a fresh file, syncs it and renames
//   it over the old one; ours also looks for the copy a save that did not
//   end would have left, and gives the new file the old one's owner, mode,
//   access list and extended attributes (a file with an access list and an
//   attribute is the third run). Each fails above 1.5 times the loop.
// - A 186 MB file saved where it lies (it has two names) beside the same
//   file replaced by a new one: its old bytes are copied aside and synced
//   before the new ones go over them. Fails above 4 times the replacement.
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

// Each iteration saves a file of one name (replaced) and the same of two
// names (written where it lies). Fails above 4 times the replacement.
void BM_LargeSave(benchmark::State& state) {
    const std::string bytes(kLargeBytes, 'y');
    const std::string replaced = (folder() / "large").string();
    const std::string linked = (folder() / "large_linked").string();
    std::ofstream(replaced) << bytes;
    std::ofstream(linked) << bytes;
    fs::create_hard_link(linked, linked + ".other");
    double took[2] = {};
    for (auto _ : state) {
        for (int kind = 0; kind < 2; ++kind) {
            const auto start = std::chrono::steady_clock::now();
            const bool saved = saveThroughReplacingFile(kind == 0 ? replaced : linked, bytes);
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
    fs::remove(replaced);
    fs::remove(linked);
    fs::remove(linked + ".other");
    const double ratio = took[1] / took[0];
    state.counters["replaced_ms"] = took[0] / double(state.iterations()) * 1e3;
    state.counters["in_place_ms"] = took[1] / double(state.iterations()) * 1e3;
    state.counters["in_place/replaced"] = ratio;
    std::printf("186 MB: in place / replaced %.2f (%.0f ms / %.0f ms; at most 4)\n", ratio,
                state.counters["in_place_ms"].value, state.counters["replaced_ms"].value);
    if (ratio > 4.0)
        state.SkipWithError("a save in place took more than 4 times a replacing one");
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
