// Saves as every writer of ours makes them (ReplacingFile), each beside
// its floor in the same run:
// - 2,000 saves of a 4 KB file, each synced to disk as an object's save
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

// 0: the plain loop; 1: ours; 2: ours, the file with an access list and
// an attribute.
void BM_SmallSaves(benchmark::State& state) {
    const int kind = int(state.range(0));
    const std::string path = (folder() / ("small" + std::to_string(kind))).string();
    const std::string bytes(kSmallBytes, 'x');
    std::ofstream(path) << bytes;
    const std::string list = colleagueList();
    if (kind == 2 && (lsetxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0 ||
                      lsetxattr(path.c_str(), "user.checked", "yes", 3, 0) != 0)) {
        state.SkipWithError("the file takes no access list or attribute here");
        return;
    }
    for (auto _ : state) {
        const bool saved = kind == 0 ? saveThroughPlainLoop(path, bytes) : saveThroughReplacingFile(path, bytes);
        if (!saved) {
            state.SkipWithError("a save failed");
            return;
        }
    }
    if (kind == 2) {
        char kept[8] = {};
        if (lgetxattr(path.c_str(), "user.checked", kept, sizeof kept) != 3) {
            state.SkipWithError("the attribute was not kept");
            return;
        }
    }
}

// 0: a file of one name, replaced; 1: the same of two names, written
// where it lies.
void BM_LargeSave(benchmark::State& state) {
    const bool twoNames = state.range(0) == 1;
    const std::string path = (folder() / (twoNames ? "large_linked" : "large")).string();
    const std::string bytes(kLargeBytes, 'y');
    std::ofstream(path) << bytes;
    if (twoNames)
        fs::create_hard_link(path, path + ".other");
    for (auto _ : state) {
        if (!saveThroughReplacingFile(path, bytes)) {
            state.SkipWithError("a save failed");
            return;
        }
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || std::size_t(info.st_size) != kLargeBytes ||
        info.st_nlink != (twoNames ? 2u : 1u))
        state.SkipWithError("the file was not written as it should be");
    fs::remove(path);
    if (twoNames)
        fs::remove(path + ".other");
}

BENCHMARK(BM_SmallSaves)->DenseRange(0, 2)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeSave)->DenseRange(0, 1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ratio = [&](const std::string& run, const std::string& floor, double limit) {
        const auto ours = reporter.seconds.find(run);
        const auto base = reporter.seconds.find(floor);
        if (ours == reporter.seconds.end() || base == reporter.seconds.end() || !(base->second > 0)) {
            std::printf("%s: not run beside %s\n", run.c_str(), floor.c_str());
            return false;
        }
        const double value = ours->second / base->second;
        std::printf("%s / %s: %.2f (%.3f ms / %.3f ms; at most %.1f)\n", run.c_str(), floor.c_str(),
                    value, ours->second * 1e3, base->second * 1e3, limit);
        return value <= limit;
    };
    bool held = ratio("BM_SmallSaves/1/iterations:2000/real_time", "BM_SmallSaves/0/iterations:2000/real_time", 1.5);
    held = ratio("BM_SmallSaves/2/iterations:2000/real_time", "BM_SmallSaves/0/iterations:2000/real_time", 1.5) &&
           held;
    held = ratio("BM_LargeSave/1/iterations:3/real_time", "BM_LargeSave/0/iterations:3/real_time", 4.0) && held;
    return reporter.failed || !held ? 1 : 0;
}
