#include "engine/view/VideoRecorder.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <tcl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sstream>

#include "engine/base/ProgramWide.h"
#include "engine/view/RecordingAudio.h"
#include "engine/view/TimeControl.h"
#include "engine/view/Window3D.h"
#include "kelp/Filename.h"
#include "kelp/FramebufferObject.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "utilities/Helpers.h"

namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr int CHANNELS = 2;
constexpr unsigned int DEPTH_COMPONENT24 = 0x81A7;

RecordingAudio* audioSource = nullptr;

// What describeRunning answers, kept by the main thread and read by any:
// the way out's messages come from another thread while the main one is
// busy finishing the movies.
std::mutex runningLock;
std::string runningText;
std::atomic<int> runningMovies{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the count");
// Each running recorder's part of that text.
std::vector<std::pair<const void*, std::string>>& runningParts() {
    static std::vector<std::pair<const void*, std::string>> parts;
    return parts;
}

const char* const optionKeys =
    "width, height, fps, audioBitrate, videoBitrate, startTime, spatialAA, useWatermark, "
    "preview or filename";

// Logged one level below the logger's current message level, as every
// off-screen buffer problem is.
void logBufferProblem(const std::string& text) {
    theLog() << decLevel << text.c_str() << incLevel << complete;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether only blanks follow.
bool restIsBlank(const char* end) {
    while (isBlank(*end))
        ++end;
    return *end == '\0';
}

// A whole word as a decimal integer within [low, high].
bool readInt(const char* word, long low, long high, long& value) {
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(word, &end, 10);
    if (end == word || errno == ERANGE || !restIsBlank(end) || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// A whole word as a finite number.
bool readFinite(const char* word, double& value) {
    char* end = nullptr;
    const double parsed = std::strtod(word, &end);
    if (end == word || !restIsBlank(end) || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// The time bar's rate, 1 without a time bar.
double sceneRate() { return timeControl ? timeControl->getRate() : 1.0; }

}  // namespace

void RecordingAudio::install(RecordingAudio* source) { audioSource = source; }

RecordingAudio* RecordingAudio::installed() { return audioSource; }

VideoRecorder::VideoRecorder() = default;

VideoRecorder::~VideoRecorder() {
    setCapturing(false);
    if (active)
        stop();
}

std::vector<VideoRecorder*>& VideoRecorder::running() {
    static std::vector<VideoRecorder*> recorders;
    return recorders;
}

void VideoRecorder::finishAll() {
    // Each stop takes its recorder off the list.
    const std::vector<VideoRecorder*> recorders = running();
    for (VideoRecorder* recorder : recorders)
        if (!recorder->stop())
            std::fprintf(stderr, "The movie %s could not be finished: %s\n",
                         recorder->movie.filename.c_str(), recorder->error.c_str());
}

std::string VideoRecorder::describeRunning() {
    std::lock_guard<std::mutex> hold(runningLock);
    return runningText;
}

int VideoRecorder::runningCount() { return runningMovies.load(); }

void VideoRecorder::noteRunning(bool on) {
    std::lock_guard<std::mutex> hold(runningLock);
    auto& parts = runningParts();
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [this](const auto& part) { return part.first == this; }),
                parts.end());
    if (on)
        parts.emplace_back(this, movie.filename + " (" + std::to_string(frameCount) +
                                     (frameCount == 1 ? " frame)" : " frames)"));
    runningText.clear();
    for (const auto& part : parts)
        runningText += (runningText.empty() ? "" : ", ") + part.second;
    runningMovies.store(static_cast<int>(parts.size()));
}

std::string VideoRecorder::keptForTheMovie(const std::string& key) const {
    std::ostringstream kept;
    if (key == "width" || key == "height")
        kept << "is " << movie.width << "x" << movie.height;
    else if (key == "fps")
        kept << "has " << movie.fps << " frames a second";
    else if (key == "videoBitrate")
        kept << "keeps a video bitrate of " << movie.videoBitrate;
    else if (key == "audioBitrate")
        kept << "keeps an audio bitrate of " << movie.audioBitrate;
    else if (key == "spatialAA")
        kept << "keeps spatialAA " << movie.spatialAA;
    else if (key == "startTime")
        kept << "counts its times from " << movie.startTime;
    else if (key == "useWatermark")
        kept << "keeps the watermark " << (movie.useWatermark ? "on" : "off");
    else if (key == "filename")
        kept << "goes to " << movie.filename;
    else
        kept << "records";
    return kept.str();
}

bool VideoRecorder::setOption(int argc, const char* const* argv, std::string& why) {
    notice.clear();
    if (argc < 3) {
        why = "usage: videoRecorder set <key> <value>";
        return false;
    }
    const std::string key = argv[1];
    const char* word = argv[2];
    long number = 0;
    double real = 0.0;
    auto refuse = [&](const char* expected) {
        why = "videoRecorder set " + key + ": expected " + expected + " but got \"" + word + "\"";
        return false;
    };
    if (key == "width" || key == "height") {
        if (!readInt(word, 2, MAX_SIDE, number) || number % 2)
            return refuse("an even integer from 2 to 16384");
        (key == "width" ? next.width : next.height) = static_cast<int>(number);
    } else if (key == "fps") {
        if (!readInt(word, 1, 1000, number))
            return refuse("an integer from 1 to 1000");
        next.fps = static_cast<int>(number);
    } else if (key == "audioBitrate" || key == "videoBitrate") {
        if (!readInt(word, 1, 0x7fffffff, number))
            return refuse("an integer above 0");
        (key == "audioBitrate" ? next.audioBitrate : next.videoBitrate) =
            static_cast<unsigned int>(number);
    } else if (key == "startTime") {
        if (!readFinite(word, real))
            return refuse("a number");
        next.startTime = real;
    } else if (key == "spatialAA") {
        if (!readFinite(word, real) || real <= 0.0)
            return refuse("a number above 0");
        next.spatialAA = real;
    } else if (key == "useWatermark") {
        next.useWatermark = stringToBool(word);
    } else if (key == "preview") {
        preview = stringToBool(word);
    } else if (key == "filename") {
        next.filename = word;
    } else {
        why = "unknown recorder option \"" + key + "\": must be " + optionKeys;
        return false;
    }
    // The movie being recorded keeps what it was made for: its buffers,
    // its writer and its file.
    if (active)
        notice = "videoRecorder set " + key + ": kept for the next movie; the movie " +
                 keptForTheMovie(key) + " until it stops";
    return true;
}

std::string VideoRecorder::getOption(int, const char* const*) const { return ""; }

bool VideoRecorder::fail(const std::string& why) {
    error = why;
    logBufferProblem(why);
    return false;
}

bool VideoRecorder::refuse(const std::string& why) {
    error = why;
    return false;
}

void VideoRecorder::releaseBuffers() {
    std::vector<unsigned char>().swap(readBuffer);
    std::vector<float>().swap(accumulator);
    frameBuffer.reset();
    active = false;
    std::vector<VideoRecorder*>& recorders = running();
    recorders.erase(std::remove(recorders.begin(), recorders.end(), this), recorders.end());
    noteRunning(false);
}

bool VideoRecorder::init() {
    LogScope scope(&theLog(), "VideoRecorder::init");
    error.clear();
    notice.clear();
    if (active)
        return fail("a movie is being recorded: stop it first");
    movie = next;
    // The movie's time runs from the scene time now, whatever startTime
    // says (it only sets where the printed times count from): the sound
    // follows it.
    videoTime = audioTime = audioBase = TimeControl::getTime();
    audioSinceBase = 0;
    audioBaseRate = sceneRate();
    frameCount = 0;
    audioWritten = 0;
    audioPending = 0;
    if (Window3D* main = mainWindow)
        main->setShowWatermark(movie.useWatermark);
    if (preview)
        return true;

    if (movie.filename.empty())
        return fail("no movie file: set one with \"videoRecorder set filename <path>\"");
    try {
        if (begin())
            return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory for the recorder's buffers";
    }
    // Whatever refused the start, the movie is given up unfinished: the
    // writer's temporary goes and a file at the name stays as it was.
    writer.Abandon();
    releaseBuffers();
    std::vector<unsigned char>().swap(frame);
    std::vector<std::int16_t>().swap(audioBuffer);
    return fail(error);
}

bool VideoRecorder::begin() {
    frameBuffer.reset(new kelp::FramebufferObject);
    const int largest = kelp::FramebufferObject::maxSize();
    const double moviePixels = static_cast<double>(movie.width) * movie.height;
    antiAlias = static_cast<float>(std::min(
        movie.spatialAA, static_cast<double>(largest) / std::max(movie.width, movie.height)));
    // The accumulation image is capped before anything is allocated.
    if (moviePixels * antiAlias * antiAlias > MAX_BUFFER_PIXELS)
        antiAlias =
            static_cast<float>(std::sqrt(static_cast<double>(MAX_BUFFER_PIXELS) / moviePixels));
    bufferWidth = static_cast<int>(movie.width * antiAlias);
    bufferHeight = static_cast<int>(movie.height * antiAlias);
    theLog() << "Requested AA: " << movie.spatialAA << complete;
    theLog() << "obtained AA: " << antiAlias << complete;

    if (!kelp::FramebufferObject::isSupported())
        return refuse("Frame buffer object doesn't seem to be supported!");
    if (bufferWidth < 1 || bufferHeight < 1)
        return refuse("Problem allocating off screen buffer.");
    frameBuffer->bind();
    if (!frameBuffer->createBuffer(GL_RGBA, bufferWidth, bufferHeight, "default")) {
        frameBuffer->unBind();
        return refuse("Problem allocating RGBA component of off screen buffer.");
    }
    if (!frameBuffer->createDepthBuffer(DEPTH_COMPONENT24, bufferWidth, bufferHeight)) {
        frameBuffer->unBind();
        return refuse("Problem allocating depth component of off screen buffer.");
    }
    if (!frameBuffer->isGood()) {
        frameBuffer->unBind();
        return refuse("Problem allocating off screen buffer.");
    }
    frameBuffer->unBind();

    // The images before the movie file: a start refused for memory has
    // touched no file.
    readBuffer.assign(static_cast<size_t>(bufferWidth) * bufferHeight * 4, 0);
    frame.assign(static_cast<size_t>(movie.width) * movie.height * 4, 0);
    accumulator.assign(static_cast<size_t>(bufferWidth) * bufferHeight * 4, 0.0f);

    // Whether there is sound is decided afresh at every start. A container
    // that holds none (.y4m) records the picture alone, and start says so.
    RecordingAudio* sound = RecordingAudio::installed();
    hasAudio = sound && sound->hasSound();
    if (hasAudio && !kelp::AVWriter::HoldsSound(movie.filename)) {
        hasAudio = false;
        notice = "." + kelp::Filename(movie.filename).getExt() +
                 " movies hold no sound: the picture is recorded alone (sound goes into " +
                 kelp::AVWriter::SoundContainers() + ")";
    }

    writer.SetVideoBitrate(movie.videoBitrate);
    writer.SetSize(movie.width, movie.height);
    writer.SetFPS(movie.fps);
    writer.SetAudioBitrate(movie.audioBitrate);
    writer.SetAudioSampleRate(SAMPLE_RATE);
    writer.SetAudioChannels(CHANNELS);
    if (!writer.Open(movie.filename, hasAudio))
        return refuse(writer.GetError());

    audioSamples = 2 * static_cast<int>(writer.GetAudioFrameSize());
    audioBuffer.assign(static_cast<size_t>(audioSamples), 0);
    running().push_back(this);
    noteRunning(true);
    if (hasAudio)
        sound->setRecording(this, true);
    active = true;
    // Registered once, at the first movie: Tcl runs it at its exit, with
    // the display still open; the C library at exit, for the ways out that
    // pass Tcl's by (Xlib's on a lost display or an X error, GLUT's fatal
    // errors), once everything the finishing uses has been made. Whichever
    // runs first finishes the movies; the other finds none.
    static const bool finishedAtExit =
        (Tcl_CreateExitHandler([](ClientData) { finishAll(); }, nullptr),
         std::atexit([] { finishAll(); }), true);
    (void)finishedAtExit;
    return true;
}

bool VideoRecorder::stop() {
    if (!active)
        return true;
    error.clear();
    const bool finished = writer.Close();
    if (!finished)
        error = writer.GetError();
    if (RecordingAudio* sound = RecordingAudio::installed(); sound && hasAudio)
        sound->setRecording(this, false);
    releaseBuffers();
    return finished;
}

void VideoRecorder::bind() {
    LogScope scope(&theLog(), "VideoRecorder::bind", Logger::VERBOSE);
    theLog() << "bind" << complete;
    if (active && frameBuffer)
        frameBuffer->bind();
}

void VideoRecorder::unbind() {
    LogScope scope(&theLog(), "VideoRecorder::unbind", Logger::VERBOSE);
    theLog() << "unbind" << complete;
    if (frameBuffer)
        frameBuffer->unBind();
}

void VideoRecorder::readPixels(float weight, int firstRow, int lastRow, bool accumulate) {
    if (firstRow < 0)
        firstRow = 0;
    if (lastRow < 0)
        lastRow = movie.height;
    readBufferRows(weight, static_cast<int>(firstRow * antiAlias),
                   static_cast<int>(lastRow * antiAlias), accumulate);
}

void VideoRecorder::readBufferRows(float weight, int firstRow, int lastRow, bool accumulate) {
    if (!active)
        return;
    firstRow = std::clamp(firstRow, 0, bufferHeight);
    lastRow = std::clamp(lastRow, 0, bufferHeight);
    if (lastRow > firstRow) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, firstRow, bufferWidth, lastRow - firstRow, GL_RGBA, GL_UNSIGNED_BYTE,
                     readBuffer.data() + static_cast<size_t>(firstRow) * bufferWidth * 4);
    }
    if (!accumulate)
        return;
    const float scale = weight / 255.0f;
    float* sum = accumulator.data();
    const unsigned char* read = readBuffer.data();
    const size_t count = accumulator.size();
    for (size_t i = 0; i < count; ++i)
        sum[i] += scale * read[i];
}

void VideoRecorder::putRows(const unsigned char* rgba, int firstRow, int rowCount) {
    if (!active || !rgba)
        return;
    const int from = std::clamp(firstRow, 0, bufferHeight);
    const int to = std::clamp(firstRow + std::max(rowCount, 0), 0, bufferHeight);
    const size_t rowBytes = static_cast<size_t>(bufferWidth) * 4;
    for (int row = from; row < to; ++row)
        std::memcpy(readBuffer.data() + row * rowBytes, rgba + (row - firstRow) * rowBytes, rowBytes);
}

bool VideoRecorder::writeAudio(double rate) {
    if (!hasAudio)
        return true;
    RecordingAudio* sound = RecordingAudio::installed();
    const size_t bytes = audioBuffer.size() * sizeof(std::int16_t);
    const long bufferFrames = static_cast<long>(audioBuffer.size() / CHANNELS);
    // By the end of this frame the movie holds (frames + 1) / fps seconds
    // of sound, whatever the sound does: the movie's sound lasts as long
    // as its picture, at any rate of the scene time (even a negative one).
    const long target = static_cast<long>(
        std::ceil(static_cast<double>(frameCount + 1) * SAMPLE_RATE / movie.fps));
    while (audioWritten < target) {
        if (audioPending == 0) {
            // The next stretch of the movie's time: silence, and whatever
            // the scene's sounds give there.
            std::fill(audioBuffer.begin(), audioBuffer.end(), 0);
            if (sound)
                sound->recordAudio(this, audioBuffer.data(), bytes, audioTime, rate);
            // Counted from where the rate last changed, not summed buffer
            // by buffer: over a long movie at a scene time of 1e9 seconds
            // the sums would part from the picture by milliseconds.
            if (rate != audioBaseRate) {
                audioBase = audioTime;
                audioSinceBase = 0;
                audioBaseRate = rate;
            }
            audioSinceBase += bufferFrames;
            audioTime = audioBase + static_cast<double>(audioSinceBase) * rate / SAMPLE_RATE;
            audioPending = bufferFrames;
        }
        const long count = std::min(audioPending, target - audioWritten);
        const size_t from = static_cast<size_t>(bufferFrames - audioPending) * CHANNELS;
        if (!writer.AddAudio(audioBuffer.data() + from, static_cast<size_t>(count) * CHANNELS))
            return false;
        audioPending -= count;
        audioWritten += count;
    }
    return true;
}

bool VideoRecorder::giveUp(const std::string& why) {
    error = why;
    logBufferProblem(error);
    // The writer has given the movie up (or must): so does the recorder.
    writer.Close();
    if (RecordingAudio* sound = RecordingAudio::installed(); sound && hasAudio)
        sound->setRecording(this, false);
    releaseBuffers();
    return false;
}

bool VideoRecorder::WriteFrame() {
    LogScope scope(&theLog(), "VideoRecorder::WriteFrame", Logger::VERBOSE);
    theLog() << "in" << complete;
    if (!active)
        return true;
    std::fprintf(stderr, "frame: %d time: %g\n", frameCount,
                 TimeControl::getTime() - movie.startTime);
    const double rate = sceneRate();
    if (!writeAudio(rate))
        return giveUp(writer.GetError());

    // Sums beyond 0 to 1 (weights that add up to more than 1, negative
    // weights) saturate rather than wrap.
    for (float& value : accumulator)
        value = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    GLint scaled = 0;
    const int width = movie.width;
    const int height = movie.height;
    if (bufferWidth == width && bufferHeight == height) {
        // Nothing to scale: GLU would only convert, at many times the cost.
        for (size_t i = 0; i < accumulator.size(); ++i)
            frame[i] = static_cast<unsigned char>(accumulator[i] * 255.0f + 0.5f);
    } else {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        scaled = gluScaleImage(GL_RGBA, bufferWidth, bufferHeight, GL_FLOAT, accumulator.data(),
                               width, height, GL_UNSIGNED_BYTE, frame.data());
    }
    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
    if (scaled != 0)
        return giveUp(std::string("cannot scale the frame: ") +
                      reinterpret_cast<const char*>(gluErrorString(scaled)));
    if (!writer.AddFrame(frame.data(), width, height, 4))
        return giveUp(writer.GetError());
    ++frameCount;
    videoTime += rate / movie.fps;
    noteRunning(true);
    return true;
}
