// Gridding soundings: 10 million (100 million with GRIDDING_SOUNDINGS=100000000)
// soundings into 2000 x 2000 cells of 1 m, each within 0.3 cell of a cell
// centre, in survey order, read from one binary file of x, y, z as 64-bit
// floats (a 32-bit float steps half a metre at a northing of 4.6e6, which
// would put soundings on cell edges; the heights are float values, so
// every peer sums the same numbers). Every case runs in a process of its
// own, so that its peak memory and CPU time are its own: the tiled gridder
// by "sa", "min" and "s" (untimed), the quadtree by "sa", GDALGridCreate's
// moving average and maximum (radius half a cell, its own thread count),
// and `gmt blockmean -r -C` (alone and with -E for the high) and
// `gmt blockmedian -r -C` on the same file (skipped without gmt: `make
// bench-gridding` installs it). Each grid is kept on the same cell centres,
// and the agreement case counts the cells where they are equal. Beside
// them: the bytes of a history record (10 million timed soundings), a
// playback step of 400 tiles against a bare loop over their handlers, the
// bytes of a quadtree node, and converted cells per second against GDAL's
// warper.

#include <benchmark/benchmark.h>

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/pose/BilinearInterpolation.h"
#include "engine/pose/ConversionTarget.h"
#include "engine/pose/GeographicGrid.h"
#include "objects/ConversionGrid.h"
#include "objects/QNV_Data.h"
#include "objects/Quadtree.h"
#include "objects/XYZPointAvg.h"
#include "objects/Zelk.h"
#include "objects/ZelkTree.h"

namespace {

constexpr int kCells = 2000;
constexpr double kX0 = 500000.0, kY0 = 4600000.0;

long soundingCount() {
    const char* wanted = std::getenv("GRIDDING_SOUNDINGS");
    return wanted ? std::atol(wanted) : 10000000L;
}

// The sounding file is the same for every run and kept between runs.
std::string shared(const std::string& name) { return "/tmp/tethyra_gridding_" + name; }

// The grids each case leaves go to this run's own folder, so two runs at
// once never read each other's. Made before any case forks; the cases'
// processes end with _exit, so only the run itself removes it.
struct RunFolder {
    std::string path;
    pid_t owner = getpid();
    RunFolder() {
        char pattern[] = "/tmp/tethyra_griddingXXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~RunFolder() {
        std::error_code ignored;
        if (!path.empty() && getpid() == owner)
            std::filesystem::remove_all(path, ignored);
    }
};
const RunFolder runFolder;

std::string scratch(const std::string& name) { return runFolder.path + "/" + name; }

// The file: the first sounding at the lattice corner (kX0, kY0), the rest
// within 0.3 cell of a cell centre, heights smooth plus noise, in survey
// order: lines of 200 m swath run north and south in turn, ping by ping
// across the swath, as a multibeam delivers them (each cell's number of
// soundings drawn at random beforehand).
std::string soundingFile() {
    const long count = soundingCount();
    const std::string path = shared(std::to_string(count) + ".f64");
    std::ifstream existing(path, std::ios::binary | std::ios::ate);
    if (existing && existing.tellg() == std::streamoff(count * 24))
        return path;
    // Written beside it and renamed, so another run never reads half a file.
    const std::string partial = scratch(std::to_string(count) + ".f64");
    FILE* out = std::fopen(partial.c_str(), "wb");
    std::mt19937_64 random(45);
    std::vector<uint16_t> perCell(size_t(kCells) * kCells, 0);
    {
        std::uniform_int_distribution<size_t> cell(0, perCell.size() - 1);
        for (long k = 1; k < count; ++k)
            ++perCell[cell(random)];
    }
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<double> block{kX0, kY0, -50.0};
    block.reserve(3 << 20);
    auto flush = [&] {
        std::fwrite(block.data(), sizeof(double), block.size(), out);
        block.clear();
    };
    constexpr int kSwath = 200;
    for (int line = 0; line * kSwath < kCells; ++line)
        for (int step = 0; step < kCells; ++step) {
            const int j = line % 2 ? kCells - 1 - step : step;
            for (int i = line * kSwath; i < std::min(kCells, (line + 1) * kSwath); ++i)
                for (int n = perCell[size_t(j) * kCells + i]; n > 0; --n) {
                    const double z = float(-50.0 + 10.0 * std::sin(i / 100.0) + 5.0 * std::cos(j / 70.0) + noise(random));
                    block.insert(block.end(), {kX0 + i + 0.5 + jitter(random), kY0 + j + 0.5 + jitter(random), z});
                    if (block.size() >= (3u << 20))
                        flush();
                }
        }
    flush();
    std::fclose(out);
    std::error_code failed;
    std::filesystem::rename(partial, path, failed);
    if (failed) {
        std::filesystem::copy_file(partial, path, std::filesystem::copy_options::overwrite_existing, failed);
        std::filesystem::remove(partial, failed);
    }
    return path;
}

// Reads the file a block at a time.
template <class Take>
void eachSounding(const std::string& path, Take&& take) {
    FILE* in = std::fopen(path.c_str(), "rb");
    std::vector<double> block(3 << 18);
    size_t got;
    while ((got = std::fread(block.data(), sizeof(double) * 3, block.size() / 3, in)) > 0)
        for (size_t k = 0; k < got; ++k)
            take(block[3 * k], block[3 * k + 1], block[3 * k + 2]);
    std::fclose(in);
}

void writeGrid(const std::string& name, const std::vector<float>& grid) {
    FILE* out = std::fopen(scratch(name + ".grid").c_str(), "wb");
    std::fwrite(grid.data(), sizeof(float), grid.size(), out);
    std::fclose(out);
}

std::vector<float> readGrid(const std::string& name) {
    std::vector<float> grid(size_t(kCells) * kCells, NAN);
    if (FILE* in = std::fopen(scratch(name + ".grid").c_str(), "rb")) {
        if (std::fread(grid.data(), sizeof(float), grid.size(), in) != grid.size())
            grid.assign(grid.size(), NAN);
        std::fclose(in);
    }
    return grid;
}

struct ChildResult {
    double seconds = 0;
    // User and system time of the process and the programs it ran: a peer
    // that runs threads shows it here.
    double cpuSeconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs the work in a child process: its wall time (as the child measured
// it) and its peak resident memory; `after` (untimed) then keeps its grid.
ChildResult inChild(const std::function<void()>& work, const std::function<void()>& after = {}) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (after)
            after();
        if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    ChildResult result;
    const bool read_ok = read(fds[0], &result.seconds, sizeof result.seconds) == sizeof result.seconds;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.peakMiB = usage.ru_maxrss / 1024.0;
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    result.ok = read_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void report(benchmark::State& state, const ChildResult& result) {
    if (!result.ok) {
        state.SkipWithError("the case failed in its process");
        return;
    }
    state.SetIterationTime(result.seconds);
    state.counters["soundings_per_s"] = double(soundingCount()) / result.seconds;
    state.counters["peak_MiB"] = result.peakMiB;
    state.counters["cpu_s"] = result.cpuSeconds;
}

// The tiled gridder; its cells as the 2000 x 2000 grid (NaN for none).
void treeCase(benchmark::State& state, const char* rule) {
    const std::string path = soundingFile();
    std::unique_ptr<ZelkTree> tree;
    for (auto _ : state)
        report(state, inChild(
                          [&] {
                              std::fclose(stderr);
                              tree = std::make_unique<ZelkTree>(false);
                              tree->setPointType(rule, 1.0);
                              eachSounding(path, [&](double x, double y, double z) {
                                  const double point[3] = {x, y, z};
                                  tree->addPoint(point, 0.0, NAN, NAN);
                              });
                          },
                          [&] {
                              std::vector<float> grid(size_t(kCells) * kCells, NAN);
                              for (Zelk* tile : tree->liveTiles()) {
                                  // Cells of 1 m: the tile's corner cell, then a cell a step.
                                  const long ti = std::lround(tile->getPositionAxis(0) - kX0);
                                  const long tj = std::lround(tile->getPositionAxis(1) - kY0);
                                  for (int j = 0; j < 101; ++j)
                                      for (int i = 0; i < 101; ++i)
                                          if (QNV_DataHandler* h = tile->getCellHandler(i, j)) {
                                              const long gi = ti + i, gj = tj + j;
                                              if (gi >= 0 && gj >= 0 && gi < kCells && gj < kCells)
                                                  grid[size_t(gj) * kCells + gi] = h->height();
                                          }
                              }
                              writeGrid(std::string("tree_") + rule, grid);
                          }));
}

void BM_TreeMean(benchmark::State& state) { treeCase(state, "sa"); }
void BM_TreeShoalest(benchmark::State& state) { treeCase(state, "min"); }
void BM_TreeMedian(benchmark::State& state) { treeCase(state, "s"); }

// The quadtree by "sa"; its leaves (which the first sounding's cell
// centre places on the lattice) as the grid.
void BM_QuadtreeMean(benchmark::State& state) {
    const std::string path = soundingFile();
    std::unique_ptr<Quadtree> tree;
    for (auto _ : state)
        report(state, inChild(
                          [&] {
                              std::fclose(stderr);
                              tree = std::make_unique<Quadtree>(1.0);
                              XYZPointAvg sample;
                              bool first = true;
                              eachSounding(path, [&](double x, double y, double z) {
                                  // The lattice corner would centre the leaves on
                                  // a corner: the tree starts from the first
                                  // cell's centre.
                                  if (first) {
                                      first = false;
                                      x += 0.5;
                                      y += 0.5;
                                  }
                                  sample.z = float(z);
                                  tree->insert(sample, x, y);
                              });
                          },
                          [&] {
                              std::vector<float> grid(size_t(kCells) * kCells, NAN);
                              for (QuadtreeRow* row = tree->firstRow(1); row; row = row->next)
                                  for (QuadtreeNode* n = row->first; n; n = tree->rowNext(n)) {
                                      const long gi = std::lround(n->centreX - 0.5 - kX0);
                                      const long gj = std::lround(n->centreY - 0.5 - kY0);
                                      if (n->handler() && gi >= 0 && gj >= 0 && gi < kCells && gj < kCells)
                                          grid[size_t(gj) * kCells + gi] = n->handler()->height();
                                  }
                              writeGrid("quadtree_sa", grid);
                          }));
}

void gdalCase(benchmark::State& state, GDALGridAlgorithm algorithm, const char* name) {
    const std::string path = soundingFile();
    for (auto _ : state)
        report(state, inChild([&] {
                   std::vector<double> xs, ys, zs;
                   eachSounding(path, [&](double x, double y, double z) {
                       xs.push_back(x);
                       ys.push_back(y);
                       zs.push_back(z);
                   });
                   std::vector<float> grid(size_t(kCells) * kCells);
                   CPLErr err;
                   if (algorithm == GGA_MovingAverage) {
                       GDALGridMovingAverageOptions options{};
                       options.nSizeOfStructure = sizeof options;
                       options.dfRadius1 = options.dfRadius2 = 0.5;
                       options.dfNoDataValue = NAN;
                       err = GDALGridCreate(algorithm, &options, GUInt32(xs.size()), xs.data(), ys.data(), zs.data(),
                                            kX0, kX0 + kCells, kY0, kY0 + kCells, kCells, kCells, GDT_Float32,
                                            grid.data(), nullptr, nullptr);
                   } else {
                       GDALGridDataMetricsOptions options{};
                       options.nSizeOfStructure = sizeof options;
                       options.dfRadius1 = options.dfRadius2 = 0.5;
                       options.dfNoDataValue = NAN;
                       err = GDALGridCreate(algorithm, &options, GUInt32(xs.size()), xs.data(), ys.data(), zs.data(),
                                            kX0, kX0 + kCells, kY0, kY0 + kCells, kCells, kCells, GDT_Float32,
                                            grid.data(), nullptr, nullptr);
                   }
                   if (err != CE_None)
                       _exit(1);
                   writeGrid(name, grid);
               }));
}

void BM_GdalAverage(benchmark::State& state) { gdalCase(state, GGA_MovingAverage, "gdal_average"); }
void BM_GdalMaximum(benchmark::State& state) { gdalCase(state, GGA_MetricMaximum, "gdal_maximum"); }

bool haveGmt() { return std::system("command -v gmt >/dev/null 2>&1") == 0; }

// gmt on the file; its x, y, value rows back into a grid.
void gmtCase(benchmark::State& state, const std::string& module, int columns, const std::string& name) {
    const std::string path = soundingFile();
    if (!haveGmt()) {
        state.SkipWithError("gmt is not installed: make bench-gridding installs it");
        return;
    }
    const std::string out = scratch(name + ".xyz");
    char region[128];
    std::snprintf(region, sizeof region, "-R%.0f/%.0f/%.0f/%.0f", kX0, kX0 + kCells, kY0, kY0 + kCells);
    // In the scratch folder: gmt leaves a history file where it runs.
    // -C: rows at the block centres, where the other grids have their cells.
    const std::string command =
        "cd " + runFolder.path + " && gmt " + module + " " + path + " -bi3d " + region + " -I1 -r -C -bo" + std::to_string(columns) + "d > " + out;
    for (auto _ : state)
        report(state, inChild([&] {
                   if (std::system(command.c_str()) != 0)
                       _exit(1);
               }));
}

// The mean alone; with -E also each block's deviation, low and high.
void BM_GmtBlockmean(benchmark::State& state) { gmtCase(state, "blockmean", 3, "gmt_blockmean"); }
void BM_GmtBlockmeanExtended(benchmark::State& state) { gmtCase(state, "blockmean -E", 6, "gmt_blockmean_e"); }
void BM_GmtBlockmedian(benchmark::State& state) { gmtCase(state, "blockmedian", 3, "gmt_blockmedian"); }

// Two grids on the same cell centres: the cells both hold, those that
// agree within 0.1 mm (the peers sum in double and keep a float, as we do,
// but in another order), and the cells only one of them holds.
struct Agreement {
    long both = 0, equal = 0, onlyOurs = 0, onlyTheirs = 0;
};

Agreement compareGrids(const std::vector<float>& ours, const std::vector<float>& theirs, const std::vector<char>* only) {
    Agreement result;
    // The lattice corner's cell holds the fixing sounding on its corner,
    // half a diagonal from the centre: outside a radius of half a cell.
    for (size_t k = 1; k < ours.size(); ++k) {
        if (only && !(*only)[k])
            continue;
        const bool a = !std::isnan(ours[k]), b = !std::isnan(theirs[k]);
        result.onlyOurs += a && !b;
        result.onlyTheirs += b && !a;
        if (!a || !b)
            continue;
        ++result.both;
        result.equal += std::fabs(ours[k] - theirs[k]) <= 1e-4f;
    }
    return result;
}

// gmt's rows (x, y, then the values) back onto the grid: -C put them on
// the block centres.
std::vector<float> gmtGrid(const std::string& name, int columns, int column) {
    std::vector<float> grid(size_t(kCells) * kCells, NAN);
    FILE* in = std::fopen(scratch(name + ".xyz").c_str(), "rb");
    if (!in)
        return grid;
    std::vector<double> row(columns);
    while (std::fread(row.data(), sizeof(double), columns, in) == size_t(columns)) {
        const long i = std::lround(row[0] - kX0 - 0.5), j = std::lround(row[1] - kY0 - 0.5);
        if (i >= 0 && j >= 0 && i < kCells && j < kCells)
            grid[size_t(j) * kCells + i] = float(row[column]);
    }
    std::fclose(in);
    return grid;
}

void BM_Agreement(benchmark::State& state) {
    for (auto _ : state) {
        const auto mean = readGrid("tree_sa"), shoalest = readGrid("tree_min"), median = readGrid("tree_s");
        auto put = [&](const char* name, Agreement a) {
            state.counters[std::string(name) + "_cells"] = double(a.both);
            state.counters[std::string(name) + "_equal"] = double(a.equal);
            state.counters[std::string(name) + "_only_ours"] = double(a.onlyOurs);
            state.counters[std::string(name) + "_only_theirs"] = double(a.onlyTheirs);
        };
        put("sa_vs_gdal_average", compareGrids(mean, readGrid("gdal_average"), nullptr));
        put("min_vs_gdal_maximum", compareGrids(shoalest, readGrid("gdal_maximum"), nullptr));
        put("sa_vs_blockmean", compareGrids(mean, gmtGrid("gmt_blockmean", 3, 2), nullptr));
        // blockmean -E: x, y, mean, deviation, low, high.
        put("min_vs_blockmean_high", compareGrids(shoalest, gmtGrid("gmt_blockmean_e", 6, 5), nullptr));
        put("quadtree_sa_vs_blockmean", compareGrids(readGrid("quadtree_sa"), gmtGrid("gmt_blockmean", 3, 2), nullptr));
        // The median of an even count is ours the lower middle, gmt's
        // another: only odd counts are compared.
        std::vector<int> counts(size_t(kCells) * kCells, 0);
        eachSounding(soundingFile(), [&](double x, double y, double) {
            const long i = long(std::floor(x - kX0)), j = long(std::floor(y - kY0));
            if (i >= 0 && j >= 0 && i < kCells && j < kCells)
                ++counts[size_t(j) * kCells + i];
        });
        std::vector<char> odd(counts.size());
        for (size_t k = 0; k < counts.size(); ++k)
            odd[k] = counts[k] % 2 == 1;
        put("s_vs_blockmedian_odd", compareGrids(median, gmtGrid("gmt_blockmedian", 3, 2), &odd));
    }
}

// Bytes of a history record: 10 million timed soundings by "sa", against
// the same untimed.
void BM_HistoryBytes(benchmark::State& state) {
    const std::string path = soundingFile();
    const long count = std::min(soundingCount(), 10000000L);
    for (auto _ : state) {
        auto grid = [&](bool timed) {
            return inChild([&] {
                std::fclose(stderr);
                ZelkTree tree(false);
                tree.setPointType("sa", 1.0);
                long k = 0;
                eachSounding(path, [&](double x, double y, double z) {
                    if (k >= count)
                        return;
                    const double point[3] = {x, y, z};
                    tree.addPoint(point, 0.0, timed ? double(k) : NAN, NAN);
                    ++k;
                });
            });
        };
        const ChildResult untimed = grid(false), timed = grid(true);
        state.SetIterationTime(timed.seconds);
        state.counters["bytes_per_record"] = (timed.peakMiB - untimed.peakMiB) * 1048576.0 / double(count);
        state.counters["timed_peak_MiB"] = timed.peakMiB;
        state.counters["untimed_peak_MiB"] = untimed.peakMiB;
    }
}

// One playback step of 400 tiles whose handlers hold histories, beside a
// bare loop asking the same handlers for their height.
struct PlaybackTiles {
    PlaybackTiles() : tree(false) {
        std::fclose(stderr);
        tree.setPointType("sa", 1.0);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> where(0.0, 1999.0);
        for (int k = 0; k < 4000000; ++k) {
            const double point[3] = {kX0 + where(random), kY0 + where(random), -40.0 - (k % 13)};
            tree.addPoint(point, 0.0, double(k % 1000), NAN);
        }
        for (Zelk* tile : tree.liveTiles())
            if (tiles.size() < 400)
                tiles.push_back(tile);
        // The first steps after gridding replay every cell; the steps
        // measured are those of playback alone.
        for (Zelk* tile : tiles) {
            tile->Idle(0.0);
            tile->Idle(1.0);
        }
    }
    ZelkTree tree;
    std::vector<Zelk*> tiles;
};

PlaybackTiles& playbackTiles() {
    static PlaybackTiles made;
    return made;
}

void BM_PlaybackStep(benchmark::State& state) {
    PlaybackTiles& p = playbackTiles();
    double t = 0;
    for (auto _ : state) {
        t = t >= 999 ? 0 : t + 1;
        for (Zelk* tile : p.tiles)
            tile->Idle(t);
    }
    state.counters["tiles"] = double(p.tiles.size());
}

void BM_PlaybackHandlerLoop(benchmark::State& state) {
    PlaybackTiles& p = playbackTiles();
    double t = 0;
    for (auto _ : state) {
        t = t >= 999 ? 0 : t + 1;
        float sum = 0;
        for (Zelk* tile : p.tiles)
            for (int j = 0; j < 101; ++j)
                for (int i = 0; i < 101; ++i)
                    if (QNV_DataHandler* h = tile->getCellHandler(i, j))
                        sum += h->heightAt(t);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_QuadtreeNodeBytes(benchmark::State& state) {
    for (auto _ : state) {
        size_t nodes = 0;
        const ChildResult empty = inChild([] { std::fclose(stderr); });
        const ChildResult full = inChild([&] {
            std::fclose(stderr);
            Quadtree tree(1.0);
            XYZPointAvg sample;
            for (int j = 0; j < 1000; ++j)
                for (int i = 0; i < 1000; ++i) {
                    sample.z = float(-(i + j) % 17);
                    tree.insert(sample, i, j);
                }
            nodes = tree.nodeCount();
            if (nodes == 0)
                _exit(1);
        });
        state.SetIterationTime(full.seconds);
        // 1,000,000 leaves and a third as many nodes above them.
        state.counters["bytes_per_node"] = (full.peakMiB - empty.peakMiB) * 1048576.0 / (1000000.0 * 4 / 3);
        state.counters["node_record_bytes"] = double(Quadtree::nodeBytes());
    }
}

// A geographic grid of 401 x 301 nodes into UTM cells of 50 m, ours and
// GDAL's warper, cells per second.
struct GeographicSource : GeographicGrid {
    GeographicSource() {
        cols = 401;
        rows = 301;
        cellSizeX = cellSizeY = 0.0025f;
        for (int c = 0; c < cols; ++c)
            xCoordinates.push_back(-70.5f + c * cellSizeX);
        for (int r = 0; r < rows; ++r)
            yCoordinates.push_back(42.0f + r * cellSizeY);
        values.assign(rows, std::vector<float>(cols));
        minimum = 1e9f;
        maximum = -1e9f;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const float v = float(-40 + 15 * std::sin(c / 40.0) + 10 * std::cos(r / 30.0));
                values[r][c] = v;
                minimum = std::min(minimum, v);
                maximum = std::max(maximum, v);
            }
    }
};

struct BenchTarget : ConversionTarget {
    int targetCols() const override { return 0; }
    int targetRows() const override { return 0; }
    float targetCellSize() const override { return 50.0f; }
    size_t maxCells() const override { return Zelk::MAX_CELLS; }
    int allocateTarget(int c, int r, float) override {
        cols = c;
        rows = r;
        cells.assign(size_t(c) * r, 0.0f);
        return 0;
    }
    float* targetRow(int r) override { return cells.data() + size_t(r) * cols; }
    bool centreGiven(double*) override { return false; }
    ProjectionSpec* sceneProjection() override { return nullptr; }
    void adoptProjection(ProjectionSpec*) override {}
    void placeConverted(double, double, double, double, double) override {}
    std::vector<float> cells;
    int cols = 0, rows = 0;
};

void BM_ConversionOurs(benchmark::State& state) {
    CategoryNodes::attachToRoot();
    GeographicSource source;
    BenchTarget target;
    for (auto _ : state)
        BilinearInterpolation::defaultMethod()->convert(target, source, nullptr);
    state.counters["cells_per_s"] =
        benchmark::Counter(double(target.cells.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ConversionGdalWarp(benchmark::State& state) {
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GeographicSource source;
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDataset* in = mem->Create("", source.cols, source.rows, 1, GDT_Float32, nullptr);
    const double step = source.cellSizeX;
    double inTransform[6] = {-70.5 - step / 2, step, 0, 42.0 + (source.rows - 0.5) * step, 0, -step};
    in->SetGeoTransform(inTransform);
    OGRSpatialReference geographic;
    geographic.importFromEPSG(4326);
    geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    in->SetSpatialRef(&geographic);
    for (int r = 0; r < source.rows; ++r)
        if (in->GetRasterBand(1)->RasterIO(GF_Write, 0, source.rows - 1 - r, source.cols, 1, source.values[r].data(),
                                           source.cols, 1, GDT_Float32, 0, 0) != CE_None) {
            state.SkipWithError("the source grid could not be written");
            GDALClose(in);
            return;
        }
    // The same target as ours.
    BenchTarget ours;
    CategoryNodes::attachToRoot();
    BilinearInterpolation* method = BilinearInterpolation::defaultMethod();
    method->convert(ours, source, nullptr);
    GDALDataset* out = mem->Create("", ours.cols, ours.rows, 1, GDT_Float32, nullptr);
    double outTransform[6] = {method->getMinX() - 25, 50, 0, method->getMinY() + (ours.rows - 0.5) * 50, 0, -50};
    out->SetGeoTransform(outTransform);
    OGRSpatialReference utm;
    utm.importFromEPSG(32619);
    out->SetSpatialRef(&utm);
    for (auto _ : state)
        GDALReprojectImage(in, nullptr, out, nullptr, GRA_Bilinear, 0, 0.125, nullptr, nullptr, nullptr);
    state.counters["cells_per_s"] =
        benchmark::Counter(double(ours.cells.size()) * state.iterations(), benchmark::Counter::kIsRate);
    GDALClose(in);
    GDALClose(out);
}

}  // namespace

BENCHMARK(BM_TreeMean)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TreeShoalest)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TreeMedian)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_QuadtreeMean)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GdalAverage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GdalMaximum)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GmtBlockmean)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GmtBlockmeanExtended)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GmtBlockmedian)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Agreement)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HistoryBytes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PlaybackStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackHandlerLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadtreeNodeBytes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ConversionOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversionGdalWarp)->Unit(benchmark::kMillisecond);
