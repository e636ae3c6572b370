// Movie frames and screen shots of a real 3-D window (a Togl widget under
// Xvfb, llvmpipe) at 1280 x 1024, the off-screen buffer's size whatever the
// widget's: frames per second through `videoRecorder addFrame` and
// `recordFrame` (H.264 at the recorder's 9.8 Mbit/s), each stage's time
// (drawing off screen, reading the pixels back, adding them up, scaling and
// writing), the movie writer alone, and beside them Debian's ffmpeg
// encoding the same raw frames with the same codec and bitrate. Then one
// shot per image format beside its floor: glReadPixels of the same buffer
// and the same image writer.
// Needs an X display with GLX (run under xvfb-run) and ffmpeg on PATH for
// the peer.
#include <GL/glew.h>
#include <GL/glu.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/VideoRecorder.h"
#include "engine/view/Window3D.h"
#include "kelp/AVWriter.h"
#include "kelp/FramebufferObject.h"
#include "kelp/Image.h"

#include <tcl.h>
#include "TkBenchInterp.h"

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 1024;
constexpr int FPS = 25;
constexpr unsigned BITRATE = 9800000;

// A picture with some detail for the encoder: a grid of coloured tiles
// over the whole view.
class Tiles : public Object {
public:
    const char* className() const override { return "RecorderBenchTiles"; }
    void Draw(float, Window3D*) override {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glBegin(GL_QUADS);
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) {
                glColor3f(i / 31.0f, j / 31.0f, ((i + j + phase) % 7) / 6.0f);
                const float x = -1 + i / 16.0f, y = -1 + j / 16.0f;
                glVertex2f(x, y);
                glVertex2f(x + 1 / 16.0f, y);
                glVertex2f(x + 1 / 16.0f, y + 1 / 16.0f);
                glVertex2f(x, y + 1 / 16.0f);
            }
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        ++phase;  // each frame differs a little
    }
    int phase = 0;
};

struct Fixture {
    Tcl_Interp* interp = nullptr;
    Window3D* window = nullptr;
    std::unique_ptr<Scene3D> scene;
    std::filesystem::path folder;
    bool ready = false;

    int eval(const std::string& script) const {
        return Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }
};

Fixture& fixture() {
    static Fixture f;
    static bool tried = false;
    if (tried)
        return f;
    tried = true;
    static char name[] = "recorder_bench";
    f.interp = startSceneBenchInterpreter(name);
    if (!f.interp)
        return f;
    f.scene = std::make_unique<Scene3D>(0, nullptr);
    f.scene->setMaxTransparencyLevel(0);
    f.scene->getRoot()->addObject(new Tiles, false);
    if (!showBenchWindow(f.interp, f.window, "recorderBench", 320, 256))
        return f;
    f.window->setScene(f.scene.get());
    f.folder = std::filesystem::temp_directory_path() /
               ("recorder_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(f.folder);
    std::atexit([] { std::filesystem::remove_all(fixture().folder); });
    f.ready = true;
    return f;
}

// Starts a 1280 x 1024 movie of the window.
bool startMovie(Fixture& f, const std::string& file) {
    const std::string movie = (f.folder / file).string();
    return f.eval(".bench videoRecorder set preview 0; .bench videoRecorder set width 1280; "
                  ".bench videoRecorder set height 1024; .bench videoRecorder set fps 25; "
                  ".bench videoRecorder set useWatermark 0; .bench videoRecorder set filename {" +
                  movie + "}; .bench videoRecorder start") == TCL_OK;
}

void stopMovie(Fixture& f) { f.eval(".bench videoRecorder stop"); }

// The frames-per-second counter of a run.
void framesPerSecond(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// Frames as the recorder hands them to the writer, each a little
// different from the one before, as a recording's are.
const std::vector<std::vector<std::uint8_t>>& sampleFrames(Fixture& f) {
    static std::vector<std::vector<std::uint8_t>> frames;
    if (!frames.empty() || !startMovie(f, "sample.mp4"))
        return frames;
    for (int i = 0; i < 25; ++i) {
        f.eval(".bench videoRecorder addFrame 1; .bench videoRecorder recordFrame");
        frames.push_back(f.window->getRecorder().getFrame());
    }
    stopMovie(f);
    return frames;
}

void BM_AddFrameAndRecordFrame(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready || !startMovie(f, "commands.mp4")) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    for (auto _ : state) {
        f.eval(".bench videoRecorder addFrame 1");
        f.eval(".bench videoRecorder recordFrame");
    }
    stopMovie(f);
    framesPerSecond(state);
}
BENCHMARK(BM_AddFrameAndRecordFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// Stages of one frame, each alone.
void BM_StageDrawOffScreen(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready || !startMovie(f, "draw.mp4")) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    VideoRecorder& recorder = f.window->getRecorder();
    f.window->makeCurrent();
    recorder.bind();
    recorder.setCapturing(true);
    f.window->Reshape(0, 0, WIDTH, HEIGHT);
    for (auto _ : state) {
        f.window->Display();
        glFinish();
    }
    recorder.setCapturing(false);
    recorder.unbind();
    f.window->Reshape(0, 0, 0, 0);
    stopMovie(f);
}
BENCHMARK(BM_StageDrawOffScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the buffer back (range 0), and adding it up as well (range 1).
void BM_StageReadPixels(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready || !startMovie(f, "read.mp4")) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const bool addUp = state.range(0) == 1;
    state.SetLabel(addUp ? "read and add up" : "read");
    VideoRecorder& recorder = f.window->getRecorder();
    f.window->makeCurrent();
    recorder.bind();
    for (auto _ : state)
        recorder.readBufferRows(1.0f, 0, HEIGHT, addUp);
    recorder.unbind();
    stopMovie(f);
}
BENCHMARK(BM_StageReadPixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scaling the sum to the movie's bytes and encoding it (WriteFrame).
void BM_StageScaleAndWrite(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready || !startMovie(f, "write.mp4")) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    VideoRecorder& recorder = f.window->getRecorder();
    f.window->makeCurrent();
    recorder.bind();
    recorder.readBufferRows(1.0f, 0, HEIGHT, false);
    recorder.unbind();
    for (auto _ : state) {
        state.PauseTiming();
        recorder.readBufferRows(1.0f, 0, 0, true);  // the same sum each time
        state.ResumeTiming();
        recorder.WriteFrame();
    }
    stopMovie(f);
    framesPerSecond(state);
}
BENCHMARK(BM_StageScaleAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// The scaling alone: GLU's image scaling of the float sum to bytes.
void BM_StageScale(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    f.window->makeCurrent();
    std::vector<float> sum(std::size_t(WIDTH) * HEIGHT * 4, 0.5f);
    std::vector<std::uint8_t> bytes(std::size_t(WIDTH) * HEIGHT * 4);
    for (auto _ : state)
        gluScaleImage(GL_RGBA, WIDTH, HEIGHT, GL_FLOAT, sum.data(), WIDTH, HEIGHT,
                      GL_UNSIGNED_BYTE, bytes.data());
}
BENCHMARK(BM_StageScale)->Unit(benchmark::kMillisecond)->UseRealTime();

// The movie writer alone, fed the frames the recorder made.
void BM_WriterAlone(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const auto& frames = sampleFrames(f);
    kelp::AVWriter writer;
    writer.SetSize(WIDTH, HEIGHT);
    writer.SetFPS(FPS);
    writer.SetVideoBitrate(BITRATE);
    if (!writer.Open((f.folder / "writer.mp4").string(), false)) {
        state.SkipWithError(writer.GetError().c_str());
        return;
    }
    std::size_t next = 0;
    for (auto _ : state)
        writer.AddFrame(frames[next++ % frames.size()].data(), WIDTH, HEIGHT, 4);
    writer.Close();
    framesPerSecond(state);
}
BENCHMARK(BM_WriterAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// The peer: Debian's ffmpeg encoding 100 of the same raw frames with the
// same codec and bitrate, per frame (its start-up and its reading of the
// raw file included).
void BM_FfmpegPeer(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready || std::system("command -v ffmpeg > /dev/null") != 0) {
        state.SkipWithError("needs an X display with GLX and ffmpeg");
        return;
    }
    constexpr int frames = 100;
    const auto& sample = sampleFrames(f);
    const std::filesystem::path raw = f.folder / "frames.rgba";
    if (FILE* out = std::fopen(raw.c_str(), "wb")) {
        for (int i = 0; i < frames; ++i) {
            const auto& frame = sample[std::size_t(i) % sample.size()];
            std::fwrite(frame.data(), 1, frame.size(), out);
        }
        std::fclose(out);
    }
    const std::string command =
        "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1280x1024 -r 25 -i '" + raw.string() +
        "' -vf vflip -c:v libx264 -b:v 9800000 -pix_fmt yuv420p '" +
        (f.folder / "peer.mp4").string() + "'";
    double seconds = 0;
    for (auto _ : state) {
        const auto begun = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begun;
        state.SetIterationTime(took.count() / frames);
        seconds += took.count();
    }
    state.counters["fps"] = static_cast<double>(state.iterations()) * frames / seconds;
}
BENCHMARK(BM_FfmpegPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One screen shot of 1280 x 1024 per format.
const char* const shotFormats[] = {"png", "jpg", "tif"};

void BM_ScreenShot(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const std::string format = shotFormats[state.range(0)];
    state.SetLabel(format);
    const std::string path = (f.folder / ("shot." + format)).string();
    std::string why;
    for (auto _ : state)
        if (!f.window->screenShot(WIDTH, HEIGHT, path, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
}
BENCHMARK(BM_ScreenShot)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its floor: glReadPixels of an off-screen buffer of the same size (drawn
// once) and the same image writer.
void BM_ReadPixelsAndSave(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const std::string format = shotFormats[state.range(0)];
    state.SetLabel(format);
    const std::string path = (f.folder / ("floor." + format)).string();
    f.window->makeCurrent();
    kelp::FramebufferObject buffer;
    buffer.bind();
    buffer.createBuffer(GL_RGBA, WIDTH, HEIGHT, "default");
    buffer.createDepthBuffer(GL_DEPTH_COMPONENT24, WIDTH, HEIGHT);
    f.window->getRecorder().setCapturing(true);
    f.window->Reshape(0, 0, WIDTH, HEIGHT);
    f.window->Display();
    f.window->getRecorder().setCapturing(false);
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(WIDTH, HEIGHT);
    for (auto _ : state) {
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, raster->begin());
        kelp::Image(raster).Save(path);
    }
    buffer.unBind();
    f.window->Reshape(0, 0, 0, 0);
}
BENCHMARK(BM_ReadPixelsAndSave)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
