// A survey grid moving under an image laid flat over 20.48 km: frames of a
// real 3-D window (a Togl widget of 1024 x 768 under Xvfb, llvmpipe) seen
// from above with the image filling most of it, each moving the grid 40 m
// (east, then back west), taking the scene's idle step (where the image
// follows the grid) and drawing. The grid is a 2 km one (200 x 200 cells
// of 10 m) or a 15 km one (300 x 300 cells of 50 m), coloured by the
// scene's default table; the image is a 4096 x 4096 screen laid flat by
// its world file (mipmapped) or an 8192 x 8192 chart. A move costs the
// pixels it changes, the strips the grid uncovers and newly covers.
//
// Beside each, in the same run, the same frames with neither image, and
// the same frames under the image with the grid standing still. A frame's
// cost is the drawing thread's processor time (llvmpipe draws in that
// thread: LP_NUM_THREADS=0, so a busy machine's other work does not count).
// The program fails when a frame under an image costs more than twice
// - the frame with neither, each frame taken at least 30 ms long, as the
//   viewer paces its frames (what a user sees: drawing the image itself
//   costs several frames of a lone 2 km grid, moving or not); or
// - the frame under the same image with the grid standing still (what
//   following the grid costs).
// Each checks its work: the image is clear over the grid where it lies
// now and its own where the grid lay, in its texels, in the texture drawn
// and on screen.
// Needs an X display with GLX (run under xvfb-run); the files go to a
// scratch folder below the temporary directory and are removed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Silenced.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "kelp/Image.h"
#include "kelp/Raster.h"
#include "objects/Chart.h"
#include "objects/TextureScreen.h"
#include "objects/Zelk.h"
#include "textures/Clut.h"
#include "textures/ImageMap.h"

#include <tcl.h>
#include "RatioReporter.h"
#include "TkBenchInterp.h"

namespace fs = std::filesystem;

namespace {

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr double SIDE = 20480.0;  // the image's side, metres
constexpr double STEP = 40.0;     // a frame's move, metres
constexpr int BOUNCE = 10;        // frames east, then as many west
constexpr double MOST_RATIO = 2.0;
constexpr double PACED_SECONDS = 0.030;  // the viewer's shortest frame

enum Under { NEITHER = 0, SCREEN = 1, CHART = 2 };

struct GridSize {
    int cells;
    double cell;
    double x0, y0;
};
// The 2 km and the 15 km grid, each well inside the image.
GridSize gridOf(int km) { return km == 2 ? GridSize{200, 10.0, 4000.0, 6000.0} : GridSize{300, 50.0, 2000.0, 2000.0}; }

struct Scratch {
    fs::path folder;
    Scratch() {
        folder = fs::temp_directory_path() / ("grid_moves_bench_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string write(const std::string& leaf, const std::string& text) const {
        const fs::path path = folder / leaf;
        FILE* out = std::fopen(path.c_str(), "w");
        if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size())
            std::abort();
        std::fclose(out);
        return path.string();
    }
};

struct Fixture {
    Tcl_Interp* interp = nullptr;
    Window3D* window = nullptr;
    std::unique_ptr<Scene3D> scene;
    std::unique_ptr<Scratch> scratch;
    std::string screenScene, chartScene;
    bool ready = false;
};

// A red picture of side x side pixels saved at the path.
bool redPicture(const fs::path& path, int side) {
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(side, side);
    raster->fill(kelp::Pixel(255, 0, 0, 255));
    return kelp::Image(raster).Save(path.string());
}

std::string levelGrid(const GridSize& size) {
    std::string text = "BEGIN ZELK 1.1\nCOLS_ROWS " + std::to_string(size.cells) + " " +
                       std::to_string(size.cells) + "\nCELLSIZE " + std::to_string(size.cell) +
                       "\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 -100\n";
    for (int r = 0; r < size.cells; ++r) {
        for (int c = 0; c < size.cells; ++c)
            text += "80 ";
        text += "\n";
    }
    return text;
}

// One interpreter, one window and the files for the whole run.
Fixture& fixture() {
    static Fixture f;
    static bool tried = false;
    if (tried)
        return f;
    tried = true;
    static char name[] = "grid_moves_bench";
    f.interp = startSceneBenchInterpreter(name, "addToTree setWorkspaceLocation setWorkspaceHeading "
                                                "setWorkspacePitch userEvent");
    if (!f.interp)
        return f;
    Zelk::registerType();
    Chart::registerType();
    TextureScreen::registerType();
    // The image kinds register with their code.
    delete new ImageMap;
    f.scene = std::make_unique<Scene3D>(0, nullptr);
    f.scene->setShowWidgets(false);
    // The grid coloured by the scene's default table, as the viewer draws it.
    delete new Clut;
    f.scene->InitTexture(f.interp);
    if (!showBenchWindow(f.interp, f.window, "gridMovesBench", WIDTH, HEIGHT))
        return f;
    f.window->setScene(f.scene.get());
    f.scratch = std::make_unique<Scratch>();
    const Scratch& s = *f.scratch;
    // The screen: 5 m pixels; the chart: 2.5 m pixels; both from (0, SIDE)
    // east and south.
    if (!redPicture(s.folder / "screen.tif", 4096) || !redPicture(s.folder / "chart.png", 8192))
        return f;
    s.write("screen.tfw", "5\n0\n0\n-5\n0\n20480\n");
    s.write("chart.pgw", "2.5\n0\n0\n-2.5\n0\n20480\n");
    f.screenScene = s.write("screen.tqx", "<TQ><Object type=\"TextureScreen\" label=\"flat\" "
                                          "texturefile=\"screen.tfw\" load=\"true\"/></TQ>\n");
    f.chartScene = s.write("chart.tqx", "<TQ><Object type=\"Chart\" label=\"chart\" imagefile=\"chart.png\" "
                                        "worldfile=\"chart.pgw\"/></TQ>\n");
    for (int km : {2, 15})
        s.write("grid" + std::to_string(km) + ".zelk", levelGrid(gridOf(km)));
    f.ready = true;
    return f;
}

// Straight down on the image's middle, all of it in the window.
void lookDown(Fixture& f) {
    PosableStateBase* pose = f.window->getPoseState();
    pose->setPositionXYZ(SIDE / 2, SIDE / 2, 5000, PoseMask::CURRENT | PoseMask::POSITION);
    pose->setPitchHeading(90, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
    pose->setScale(1.0 / 55000.0, PoseMask::CURRENT | PoseMask::SCALE);
}

void emptyScene(Fixture& f) {
    ObjectCollection* root = f.scene->getRoot();
    if (!root->rewind())
        for (Object* child = root->currentChild(); child; child = root->nextChild())
            child->markForDeletion();
    root->removeObject(nullptr);
}

template <class T>
T* firstOf(Fixture& f) {
    ObjectCollection* root = f.scene->getRoot();
    if (!root->rewind())
        for (Object* child = root->currentChild(); child; child = root->nextChild())
            if (auto* found = dynamic_cast<T*>(child))
                return found;
    return nullptr;
}

// One frame: the idle step, then the window drawn and shown.
void frame(Fixture& f) {
    f.scene->setLod(0.001f);
    f.scene->update();
    f.window->Display();
    glFinish();
}

// The window's colour at a world point on the sea surface, as shown.
bool shownAt(Fixture& f, double x, double y, unsigned char rgb[3]) {
    const double world[3] = {x, y, 0.0};
    double screen[3];
    ViewManager* view = f.window->getViewManager();
    if (!view || !view->worldToScreen(world, screen))
        return false;
    glReadBuffer(GL_FRONT);
    glReadPixels(int(screen[0]), HEIGHT - 1 - int(screen[1]), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return true;
}

bool isRed(const unsigned char rgb[3]) { return rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60; }

// The image's alpha at a world point, where it lies by its world file.
int alphaAt(Fixture& f, Under under, double x, double y) {
    if (under == SCREEN) {
        TextureScreen* screen = firstOf<TextureScreen>(f);
        TextureMap* texture = screen ? screen->getFirstTexture() : nullptr;
        const unsigned char* texels = texture ? texture->getPixels() : nullptr;
        if (!texels)
            return -1;
        // Texel row 0 lies along the south edge.
        const int c = int(x / 5.0), r = int(y / 5.0);
        return texels[(std::size_t(r) * 4096 + std::size_t(c)) * 4 + 3];
    }
    Chart* chart = firstOf<Chart>(f);
    if (!chart || !chart->getRaster())
        return -1;
    // The raster's row 0 is the image's last, along the south edge.
    return chart->getRaster()->at(std::size_t(x / 2.5), std::size_t(y / 2.5)).a;
}

// The alpha of the screen's texture as GL holds it, at mipmap level 4
// (256 x 256 texels of 80 m), at a world point.
int drawnScreenAlpha(Fixture& f, double x, double y) {
    TextureScreen* screen = firstOf<TextureScreen>(f);
    TextureMap* texture = screen ? screen->getFirstTexture() : nullptr;
    if (!texture || !texture->getTextureName())
        return -1;
    std::vector<unsigned char> level(std::size_t(256) * 256 * 4);
    glBindTexture(GL_TEXTURE_2D, texture->getTextureName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 4, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return level[(std::size_t(y / 80.0) * 256 + std::size_t(x / 80.0)) * 4 + 3];
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Each run's mean frame, as drawn and as the viewer paces it, by name.
struct FrameCost {
    double seconds = 0.0, paced = 0.0;
};
std::map<std::string, FrameCost>& costs() {
    static std::map<std::string, FrameCost> all;
    return all;
}

std::string runName(bool moving, Under under, int km) {
    return std::string(moving ? "moving" : "still") + "/" + std::to_string(under) + "/" + std::to_string(km);
}

void gridFrames(benchmark::State& state, bool moving) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const auto under = Under(state.range(0));
    const int km = int(state.range(1));
    const GridSize size = gridOf(km);
    Silenced quiet(2);
    emptyScene(f);
    if ((under == SCREEN && !f.scene->LoadXML(f.screenScene, nullptr, nullptr)) ||
        (under == CHART && !f.scene->LoadXML(f.chartScene, nullptr, nullptr))) {
        state.SkipWithError("the image did not load");
        return;
    }
    auto grid = std::make_unique<Zelk>();
    grid->setFileName(f.scratch->folder / ("grid" + std::to_string(km) + ".zelk"));
    if (grid->Load() != 0) {
        state.SkipWithError("the grid did not load");
        return;
    }
    Zelk* tile = grid.get();
    tile->setPositionXYZ(size.x0, size.y0, -100);
    f.scene->getRoot()->addObject(grid.release(), false);
    lookDown(f);
    double x = size.x0;
    int frames = 0;
    auto step = [&] {
        x += (frames / BOUNCE) % 2 == 0 ? STEP : -STEP;
        ++frames;
        tile->setPositionXYZ(x, size.y0, -100);
    };
    // What is made once (the textures, the image's first cut-outs and the
    // levels a screen keeps from its first edit on) comes before.
    frame(f);
    for (int k = 0; k < 2 * BOUNCE; ++k) {
        step();
        frame(f);
    }
    const long before = f.window->getFramesDrawn();
    FrameCost total;
    for (auto _ : state) {
        const double start = threadSeconds();
        if (moving)
            step();
        frame(f);
        const double took = threadSeconds() - start;
        state.SetIterationTime(took);
        total.seconds += took;
        total.paced += std::max(took, PACED_SECONDS);
    }
    if (f.window->getFramesDrawn() - before != long(state.iterations())) {
        state.SkipWithError("the window skipped frames");
        return;
    }
    // Where the grid lies now (its middle row, 200 m in from its west
    // edge); a place it covered before its last move and uncovered then
    // (half a step behind it); and one it left five moves ago (200 m
    // behind it), where the screen's coarser levels show the image again.
    const double extent = size.cells * size.cell;
    const double inside = x + 200.0, row = size.y0 + extent / 2;
    const bool eastward = (frames - 1) / BOUNCE % 2 == 0;
    const double justLeft = eastward ? x - 0.5 * STEP : x + extent + 0.5 * STEP;
    const double left = eastward ? x - 5 * STEP : x + extent + 5 * STEP;
    if (under != NEITHER) {
        unsigned char over[3], beside[3];
        if (alphaAt(f, under, inside, row) != 0 || alphaAt(f, under, justLeft, row) != 255 ||
            !shownAt(f, inside, row, over) || !shownAt(f, left, row, beside) || isRed(over) ||
            !isRed(beside)) {
            state.SkipWithError("the image is not clear over the grid alone");
            return;
        }
        if (under == SCREEN &&
            (drawnScreenAlpha(f, x + extent / 2, row) != 0 || drawnScreenAlpha(f, left, row) != 255)) {
            state.SkipWithError("the screen's mipmap levels do not follow the grid");
            return;
        }
    }
    const double n = double(state.iterations());
    costs()[runName(moving, under, km)] = {total.seconds / n, total.paced / n};
    state.counters["paced_ms"] = total.paced / n * 1e3;
}

void BM_GridMoving(benchmark::State& state) { gridFrames(state, true); }
BENCHMARK(BM_GridMoving)
    ->ArgsProduct({{NEITHER, SCREEN, CHART}, {2, 15}})
    ->ArgNames({"under", "km"})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_GridStill(benchmark::State& state) { gridFrames(state, false); }
BENCHMARK(BM_GridStill)
    ->ArgsProduct({{SCREEN, CHART}, {2, 15}})
    ->ArgNames({"under", "km"})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // llvmpipe draws in the thread that asks: its work is that thread's.
    setenv("LP_NUM_THREADS", "0", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool tooSlow = false;
    auto compare = [&](const char* what, double above, double floor, double aboveMs, double floorMs) {
        const double ratio = above / floor;
        std::printf("%s: %.2f (%.2f ms / %.2f ms)%s\n", what, ratio, aboveMs, floorMs,
                    ratio > MOST_RATIO ? ": above 2" : "");
        tooSlow = tooSlow || ratio > MOST_RATIO;
    };
    const auto& all = costs();
    for (int km : {2, 15})
        for (const auto& [under, what] : {std::pair<Under, const char*>{SCREEN, "screen"}, {CHART, "chart"}}) {
            const auto moving = all.find(runName(true, under, km));
            const auto neither = all.find(runName(true, NEITHER, km));
            const auto still = all.find(runName(false, under, km));
            if (moving == all.end())
                continue;
            const FrameCost& m = moving->second;
            if (neither != all.end() && neither->second.paced > 0)
                compare((std::to_string(km) + " km grid moving under the " + what +
                         " / with neither, frames paced").c_str(),
                        m.paced, neither->second.paced, m.paced * 1e3, neither->second.paced * 1e3);
            if (still != all.end() && still->second.seconds > 0)
                compare((std::to_string(km) + " km grid moving under the " + what + " / standing still under it")
                            .c_str(),
                        m.seconds, still->second.seconds, m.seconds * 1e3, still->second.seconds * 1e3);
        }
    return reporter.failed || tooSlow ? 1 : 0;
}
