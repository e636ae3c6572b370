// Curtains, tubes and time series at the sizes a survey brings, each figure
// beside its floor measured in the same run:
//   curtain load     a 10,000-column curtain of 1,000 RGBA samples (80 MB of
//                    hex): MB/s beside a bare hex-decode loop over the same
//                    text in memory;
//   curtain texture  building its 20 panels' textures under fresh names
//                    beside a bare gluBuild2DMipmaps of the same images;
//   tube mesh        the rings of a 100,000-point tube of 20 sides, with
//                    the bytes per point, beside a bare loop that fills the
//                    same rings around a straight line;
//   tube frame       drawing it at full detail beside bare glDrawArrays
//                    quad strips of the same vertices;
//   getObjectAt      a 10,000-step time series beside std::upper_bound over
//                    the step times.

#include "engine/events/CategoryNodes.h"
#include "objects/Curtain.h"
#include "objects/TimeVaryingObject.h"
#include "objects/Tube.h"

#include "PbufferContext.h"
#include "Silenced.h"
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int CURTAIN_COLUMNS = 10000;
constexpr int CURTAIN_SAMPLES = 1000;
constexpr int TUBE_POINTS = 100000;
constexpr int SERIES_STEPS = 10000;

struct BenchGL {
    PbufferContext pbuffer{1024, 768};
    bool ok = pbuffer.ok();
    BenchGL() {
        if (ok) {
            glViewport(0, 0, 1024, 768);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(-1000, 1000, -1000, 1000, -100000, 100000);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
        }
    }
};

BenchGL& benchGL() {
    static BenchGL context;
    return context;
}

// One column's hex: a colour ramp, the same in every column.
const std::string& columnHex() {
    static const std::string hex = [] {
        std::string text;
        char byte[9];
        for (int s = 0; s < CURTAIN_SAMPLES; ++s) {
            std::snprintf(byte, sizeof byte, "%02x%02x%02x%02x", s % 256, (s / 4) % 256, 255 - s % 256, 200);
            text += byte;
        }
        return text;
    }();
    return hex;
}

// The curtain file, written once per run and removed at exit.
const std::string& curtainFile() {
    static struct File {
        std::string path = (std::filesystem::temp_directory_path() / "tethyra_bench_curtain.ctn").string();
        File() {
            std::ofstream out(path);
            out << "BEGIN CURTAIN 1.0\nRGBA\nNCOLS " << CURTAIN_COLUMNS << "\nZ_STEP 0.5\nLOCAL_ORIGIN 0 0 0\n";
            for (int i = 0; i < CURTAIN_COLUMNS; ++i)
                out << i << " " << (i % 7) << " 0 " << CURTAIN_SAMPLES << " " << columnHex() << "\n";
        }
        ~File() { std::remove(path.c_str()); }
    } file;
    return file.path;
}

std::unique_ptr<Curtain> loadCurtain() {
    auto curtain = std::make_unique<Curtain>();
    curtain->setFileName(curtainFile());
    Silenced out(1), err(2);
    curtain->Load();
    return curtain;
}

void BM_CurtainLoad(benchmark::State& state) {
    const auto bytes = std::filesystem::file_size(curtainFile());
    for (auto _ : state) {
        auto curtain = loadCurtain();
        benchmark::DoNotOptimize(curtain->getColumnCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_CurtainLoad)->Unit(benchmark::kMillisecond);

// Floor: the hex digits of the same columns decoded from memory, nothing else.
void BM_CurtainHexDecodeFloor(benchmark::State& state) {
    const std::string& hex = columnHex();
    std::vector<unsigned char> out(hex.size() / 2);
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (auto _ : state) {
        for (int column = 0; column < CURTAIN_COLUMNS; ++column) {
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = static_cast<unsigned char>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * CURTAIN_COLUMNS * int64_t(hex.size()));
}
BENCHMARK(BM_CurtainHexDecodeFloor)->Unit(benchmark::kMillisecond);

void BM_CurtainTexture(benchmark::State& state) {
    if (!benchGL().ok) {
        state.SkipWithError("no GLX display (run under xvfb-run)");
        return;
    }
    auto curtain = loadCurtain();
    for (auto _ : state) {
        // Each pass builds its textures under fresh names, as a load does:
        // re-specifying a name that already holds an image of the same size
        // is a cheaper path in the driver.
        state.PauseTiming();
        for (Curtain::Panel& panel : curtain->panelsForTest())
            if (panel.texture && panel.texture->textureID) {
                glDeleteTextures(1, &panel.texture->textureID);
                panel.texture->textureID = 0;
            }
        glFinish();
        state.ResumeTiming();
        for (Curtain::Panel& panel : curtain->panelsForTest())
            curtain->texturePanel(panel, true);
        glFinish();
    }
    state.counters["panels"] = double(curtain->getPanels().size());
}
BENCHMARK(BM_CurtainTexture)->Unit(benchmark::kMillisecond);

// Floor: the curtain's own panel images through a bare gluBuild2DMipmaps.
void BM_CurtainTextureFloor(benchmark::State& state) {
    if (!benchGL().ok) {
        state.SkipWithError("no GLX display (run under xvfb-run)");
        return;
    }
    auto curtain = loadCurtain();
    std::vector<Curtain::Panel>& panels = curtain->panelsForTest();
    for (Curtain::Panel& panel : panels)
        curtain->texturePanel(panel, false);
    // A fresh texture name per panel and pass with the curtain's filters,
    // as the curtain's own figure makes them.
    std::vector<GLuint> names(panels.size(), 0);
    for (auto _ : state) {
        glGenTextures(GLsizei(names.size()), names.data());
        for (size_t k = 0; k < panels.size(); ++k) {
            const Curtain::PanelTexture& image = *panels[k].texture;
            glBindTexture(GL_TEXTURE_2D, names[k]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                              image.pixels.data());
        }
        glFinish();
        state.PauseTiming();
        glDeleteTextures(GLsizei(names.size()), names.data());
        glFinish();
        state.ResumeTiming();
    }
    state.counters["panels"] = double(panels.size());
}
BENCHMARK(BM_CurtainTextureFloor)->Unit(benchmark::kMillisecond);

std::vector<std::array<double, 3>> tubePath() {
    std::vector<std::array<double, 3>> points(TUBE_POINTS);
    for (int i = 0; i < TUBE_POINTS; ++i)
        points[size_t(i)] = {i * 1.0, 50.0 * std::sin(i * 0.01), -10.0 - std::cos(i * 0.003)};
    return points;
}

void BM_TubeMesh(benchmark::State& state) {
    Tube tube;
    const auto path = tubePath();
    for (auto _ : state) {
        tube.setPoints(path);
        tube.buildMesh();
        benchmark::DoNotOptimize(tube.ringVertex(0, 0));
    }
    state.counters["bytes_per_point"] = double(tube.meshBytes()) / TUBE_POINTS;
    state.SetItemsProcessed(int64_t(state.iterations()) * TUBE_POINTS);
}
BENCHMARK(BM_TubeMesh)->Unit(benchmark::kMillisecond);

// Floor: the same rings around a straight line (no frame to turn), written
// to arrays of the same layout.
void BM_TubeMeshFloor(benchmark::State& state) {
    const auto path = tubePath();
    std::vector<float> vertices(size_t(TUBE_POINTS) * Tube::SIDES * 3);
    std::vector<short> normals(vertices.size());
    float sines[Tube::SIDES], cosines[Tube::SIDES];
    for (int k = 0; k < Tube::SIDES; ++k) {
        sines[k] = std::sin(k * 6.2831853f / Tube::SIDES);
        cosines[k] = std::cos(k * 6.2831853f / Tube::SIDES);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < path.size(); ++i)
            for (int k = 0; k < Tube::SIDES; ++k) {
                const size_t at = (i * Tube::SIDES + size_t(k)) * 3;
                normals[at] = 0;
                normals[at + 1] = static_cast<short>(sines[k] * 32767);
                normals[at + 2] = static_cast<short>(cosines[k] * 32767);
                vertices[at] = float(path[i][0]);
                vertices[at + 1] = float(path[i][1] + 2.0 * sines[k]);
                vertices[at + 2] = float(path[i][2] + 2.0 * cosines[k]);
            }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["bytes_per_point"] =
        double(vertices.size() * sizeof(float) + normals.size() * sizeof(short)) / TUBE_POINTS;
    state.SetItemsProcessed(int64_t(state.iterations()) * TUBE_POINTS);
}
BENCHMARK(BM_TubeMeshFloor)->Unit(benchmark::kMillisecond);

void BM_TubeFrame(benchmark::State& state) {
    if (!benchGL().ok) {
        state.SkipWithError("no GLX display (run under xvfb-run)");
        return;
    }
    Tube tube;
    tube.setPoints(tubePath());
    tube.buildMesh();
    for (auto _ : state) {
        tube.Draw(0.0f, nullptr);
        glFinish();
    }
}
BENCHMARK(BM_TubeFrame)->Unit(benchmark::kMillisecond);

// Floor: the same ring vertices as quad strips through bare glDrawArrays.
void BM_TubeFrameFloor(benchmark::State& state) {
    if (!benchGL().ok) {
        state.SkipWithError("no GLX display (run under xvfb-run)");
        return;
    }
    Tube tube;
    tube.setPoints(tubePath());
    tube.buildMesh();
    // One strip per segment: 21 vertex pairs of two neighbouring rings.
    std::vector<float> strips;
    strips.reserve(size_t(TUBE_POINTS) * 42 * 3);
    for (int i = 0; i + 1 < TUBE_POINTS; ++i)
        for (int k = 0; k <= Tube::SIDES; ++k)
            for (int ring = i; ring <= i + 1; ++ring) {
                const float* v = tube.ringVertex(ring, k % Tube::SIDES);
                strips.insert(strips.end(), v, v + 3);
            }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, strips.data());
    for (auto _ : state) {
        for (int i = 0; i + 1 < TUBE_POINTS; ++i)
            glDrawArrays(GL_QUAD_STRIP, i * 42, 42);
        glFinish();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}
BENCHMARK(BM_TubeFrameFloor)->Unit(benchmark::kMillisecond);

struct Series {
    TimeVaryingObject* series = nullptr;
    std::vector<double> times;
    Series() {
        CategoryNodes::attachToRoot();
        series = new TimeVaryingObject();
        for (int i = 0; i < SERIES_STEPS; ++i) {
            times.push_back(i * 60.0);
            series->addStep(new Object(), i * 60.0);
        }
        series->buildTimeIndex();
    }
};

Series& series() {
    static Series made;
    return made;
}

std::vector<double> queryTimes() {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> any(0.0, SERIES_STEPS * 60.0);
    std::vector<double> times(4096);
    for (double& t : times)
        t = any(random);
    return times;
}

void BM_GetObjectAt(benchmark::State& state) {
    TimeVaryingObject* steps = series().series;
    const auto times = queryTimes();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(steps->getObjectAt(times[i++ & 4095]));
    }
}
BENCHMARK(BM_GetObjectAt);

// Floor: the step time at or before a time in the sorted times.
void BM_GetObjectAtFloor(benchmark::State& state) {
    const std::vector<double>& stepTimes = series().times;
    const auto times = queryTimes();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::upper_bound(stepTimes.begin(), stepTimes.end(), times[i++ & 4095]));
    }
}
BENCHMARK(BM_GetObjectAtFloor);

}  // namespace
