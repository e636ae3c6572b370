// Feeds script words to a 3-D window's frame recorder, as `videoRecorder`
// hands them on. Each input line is one command, its words separated by
// blanks: "set <key> <value>", "get ...", "start", "frame <weight>" (a
// rendering read with that weight, then a written frame) or "stop". There
// is no GL context: a recording outside preview cannot start, and the
// steps of one that did not start do nothing. A refused set must say why
// and change nothing; the settings must always stay within their ranges.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/view/VideoRecorder.h"

namespace {

struct RecorderSettings {
    int width, height, fps;
    unsigned videoBitrate, audioBitrate;
    double startTime, spatialAA;
    bool preview, watermark;
    std::string filename;

    explicit RecorderSettings(const VideoRecorder& r)
        : width(r.getWidth()), height(r.getHeight()), fps(r.getFps()),
          videoBitrate(r.getVideoBitrate()), audioBitrate(r.getAudioBitrate()),
          startTime(r.getStartTime()), spatialAA(r.getSpatialAA()), preview(r.isPreview()),
          watermark(r.usesWatermark()), filename(r.getFilename()) {}
    bool operator==(const RecorderSettings& o) const {
        return width == o.width && height == o.height && fps == o.fps &&
               videoBitrate == o.videoBitrate && audioBitrate == o.audioBitrate &&
               startTime == o.startTime && spatialAA == o.spatialAA && preview == o.preview &&
               watermark == o.watermark && filename == o.filename;
    }
};

void checkRanges(const VideoRecorder& r) {
    if (r.getWidth() < 2 || r.getWidth() > VideoRecorder::MAX_SIDE || r.getWidth() % 2 ||
        r.getHeight() < 2 || r.getHeight() > VideoRecorder::MAX_SIDE || r.getHeight() % 2 ||
        r.getFps() < 1 || r.getFps() > 1000 || r.getVideoBitrate() == 0 ||
        r.getAudioBitrate() == 0 || !std::isfinite(r.getStartTime()) ||
        !(r.getSpatialAA() > 0) || !std::isfinite(r.getSpatialAA()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream lines(text);
    std::string line;
    VideoRecorder recorder;
    int commands = 0;
    while (std::getline(lines, line) && ++commands <= 64) {
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string word; split >> word && words.size() < 8;)
            words.push_back(word);
        if (words.empty())
            continue;
        std::vector<const char*> argv;
        for (const std::string& word : words)
            argv.push_back(word.c_str());
        const int argc = static_cast<int>(argv.size());
        if (words[0] == "set") {
            const RecorderSettings before(recorder);
            std::string why;
            if (!recorder.setOption(argc, argv.data(), why)) {
                if (why.empty() || !(RecorderSettings(recorder) == before))
                    std::abort();
            }
        } else if (words[0] == "get") {
            if (!recorder.getOption(argc, argv.data()).empty())
                std::abort();
        } else if (words[0] == "start") {
            const bool started = recorder.init();
            // Without a GL context only preview starts, and it records nothing.
            if (recorder.isActive() || (started && !recorder.isPreview()))
                std::abort();
            if (!started && recorder.getError().empty())
                std::abort();
        } else if (words[0] == "frame") {
            const float weight = argc > 1 ? std::strtof(argv[1], nullptr) : 1.0f;
            recorder.readPixels(weight, -1, -1, true);
            if (!recorder.WriteFrame() || recorder.getFrameCount() != 0)
                std::abort();
        } else if (words[0] == "stop") {
            if (!recorder.stop())
                std::abort();
        }
        checkRanges(recorder);
    }
    return 0;
}
