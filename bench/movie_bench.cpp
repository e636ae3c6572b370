// Movie textures: frames per second that a MovieMap decodes, converts to
// RGBA and uploads (the movie's clock unthrottled, so frames follow as fast
// as they are taken), beside a bare FFmpeg decode of the same file in the
// same run. The movies are written for the run: MPEG-1 of 640 x 480 and
// 1920 x 1080, 60 frames of a moving gradient each, without sound.

#include "kelp/AVReader.h"
#include "textures/MovieMap.h"
#include "tests/support/MovieWriter.h"

#include "PbufferContext.h"
#include "Silenced.h"
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct GLContext {
    PbufferContext pbuffer{64, 64, 0};
    bool ok = pbuffer.ok();
};

GLContext& gl() {
    static GLContext context;
    return context;
}

// The movie of this size, written once per run.
const std::string& movieOf(int width, int height) {
    static std::string paths[2];
    std::string& path = paths[width > 1000 ? 1 : 0];
    if (path.empty()) {
        movietest::MovieSpec spec;
        spec.path = "/tmp/tethyra_movie_bench_" + std::to_string(getpid()) + "_" +
                    std::to_string(width) + ".mpg";
        spec.width = width;
        spec.height = height;
        spec.frames = 60;
        spec.fps = 30;
        spec.pattern = movietest::Pattern::Moving;
        spec.bitRate = width > 1000 ? 12000000 : 4000000;
        if (movietest::writeMovie(spec).empty())
            path = spec.path;
    }
    return path;
}

struct RemoveMovies {
    ~RemoveMovies() {
        for (int width : {640, 1920})
            std::remove(("/tmp/tethyra_movie_bench_" + std::to_string(getpid()) + "_" +
                         std::to_string(width) + ".mpg")
                            .c_str());
    }
} removeMovies;

void BM_MovieMapFrames(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!gl().ok) {
        state.SkipWithError("needs a display with GLX");
        return;
    }
    const std::string& path = movieOf(int(state.range(0)), int(state.range(1)));
    if (path.empty()) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    Silenced quiet(2);
    MovieMap movie;
    movie.setFileName(path);
    if (movie.Load() != 0) {
        state.SkipWithError("cannot load the movie");
        return;
    }
    movie.setClockUnthrottled(true);
    movie.bind();
    movie.unbind();
    movie.play();
    kelp::AVReader* decoder = movie.getDecoder();
    std::uint64_t shown = decoder->GetFrameSerial();
    for (auto _ : state) {
        // The next frame, decoded and converted on the movie's thread.
        while (decoder->GetFrameSerial() <= shown)
            std::this_thread::yield();
        shown = decoder->GetFrameSerial();
        movie.update(0.0);
        glFinish();
    }
    movie.stop();
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieMapFrames)->Args({640, 480})->Args({1920, 1080})->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The floor: FFmpeg's own demuxing and decoding of the same file, frame by
// frame, starting over at its end; no conversion, no upload.
void BM_BareFFmpegDecode(benchmark::State& state) {
    const std::string& path = movieOf(int(state.range(0)), int(state.range(1)));
    AVFormatContext* format = nullptr;
    if (path.empty() || avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        state.SkipWithError("cannot open the movie");
        return;
    }
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (!context || avcodec_parameters_to_context(context, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        avformat_close_input(&format);
        state.SkipWithError("cannot decode the movie");
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The next decoded frame; at the end, from the start again.
    auto nextFrame = [&]() {
        for (;;) {
            if (avcodec_receive_frame(context, frame) == 0)
                return true;
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                avcodec_send_packet(context, nullptr);
                if (avcodec_receive_frame(context, frame) == 0)
                    return true;
                av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(context);
                continue;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(context, packet);
            av_packet_unref(packet);
        }
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(nextFrame());
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
}
BENCHMARK(BM_BareFFmpegDecode)->Args({640, 480})->Args({1920, 1080})->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
