// A 3-D window's frame and movie recorder. The window draws each movie
// frame into an off-screen buffer larger than the movie by a spatial
// anti-aliasing factor; renderings are added with weights into a
// floating-point image (blending sub-frames); writing a frame scales that
// image to the movie size and hands it to the movie writer together with
// the sound of the same stretch of scene time. Scene time advances by the
// time bar's rate for every second of movie, from the scene time at its
// start: the sound follows that time whatever the scene time does meanwhile
// (a script may hold it or step it).
//
// Preview mode (the default) records nothing: starting and stopping only
// switch the main window's watermark, and frames are ignored.
// Every GL operation wants the window's context current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kelp/AVWriter.h"

namespace kelp {
class FramebufferObject;
}

class VideoRecorder {
public:
    // Largest movie side, and the largest off-screen buffer in pixels (its
    // float accumulation image is 16 bytes a pixel): larger requests are
    // refused or lower the anti-aliasing factor before anything is
    // allocated.
    static constexpr int MAX_SIDE = 16384;
    static constexpr long MAX_BUFFER_PIXELS = 1L << 25;

    VideoRecorder();
    // Finishes a movie still being recorded.
    ~VideoRecorder();
    // Finishes every movie still being recorded, in every window: the
    // program's exit runs it (Tcl's exit, which every way out takes: the
    // File menu, `tq exit`, the console's `exit`, the end of Tk's loop, a
    // signal that ends the viewer; and the C library's exit, for those that
    // end the process without Tcl's: a display lost), so that no way out
    // loses the frames recorded. A movie that cannot be finished is named
    // on the error stream with the reason.
    static void finishAll();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // "set <key> <value>" (argv[0] is "set"): width and height (even, 2 to
    // MAX_SIDE), fps, audioBitrate and videoBitrate (integers above 0),
    // startTime (a finite number: the printed times count from it),
    // spatialAA (finite, above 0), useWatermark and preview (on/off words),
    // filename. False, with the reason in error and nothing changed, for
    // fewer than three words, an unknown key or a value out of range.
    // Every setting takes effect at the next start: a movie being recorded
    // keeps those it started with (its buffers and its file are made for
    // them), and getNotice() then says what it keeps.
    bool setOption(int argc, const char* const* argv, std::string& error);
    // "get ...": the empty text for every request.
    std::string getOption(int argc, const char* const* argv) const;

    // Starts a movie (preview: only the watermark). False, with the reason
    // in getError() and nothing started, when no off-screen buffer of the
    // size can be made, the memory for the images runs out, the movie
    // cannot be opened or a movie is running: a refused start leaves no
    // file, and a file at the name as it was. The movie has a sound track
    // when the scene holds a sound; with a container that holds none, the
    // picture is recorded alone and getNotice() says so.
    bool init();
    // Ends the movie: finishes the file and frees the buffers. False, with
    // the reason, when the file could not be finished. Nothing while no
    // movie records.
    bool stop();

    // Directs drawing to the off-screen buffer, and back.
    void bind();
    void unbind();
    // Reads rows firstRow to lastRow (exclusive) of the movie frame, scaled
    // by the anti-aliasing factor (negative: 0 and the movie height), into
    // the read image; with accumulate, adds the whole read image times the
    // weight to the accumulation. Rows outside the buffer are clamped.
    void readPixels(float weight, int firstRow, int lastRow, bool accumulate);
    // The same with rows of the off-screen buffer itself.
    void readBufferRows(float weight, int firstRow, int lastRow, bool accumulate);
    // Lays rows drawn elsewhere (another window's picture, RGBA, as wide
    // as the buffer) into the read image from the buffer row firstRow up;
    // rows outside the buffer are left out.
    void putRows(const unsigned char* rgba, int firstRow, int rowCount);
    // Writes one movie frame from the accumulation (cleared after) and its
    // sound; prints "frame: N time: T" on the error stream. False, the
    // movie then abandoned, when the writer fails.
    bool WriteFrame();

    // True while the window renders for the recorder or a screen shot.
    void setCapturing(bool on) {
        if (on != capturing)
            capturingCount += on ? 1 : -1;
        capturing = on;
    }
    bool isRecording() const { return capturing; }
    // Whether some window renders for its recorder or a shot now: the time
    // bar then draws into that window's off-screen buffer.
    static bool anyCapturing() { return capturingCount > 0; }
    // A movie is being recorded (started outside preview, not stopped).
    bool isActive() const { return active; }

    int getBufferWidth() const { return bufferWidth; }
    int getBufferHeight() const { return bufferHeight; }
    float getAntiAlias() const { return antiAlias; }
    // The settings the next start takes.
    int getWidth() const { return next.width; }
    int getHeight() const { return next.height; }
    int getFps() const { return next.fps; }
    double getSpatialAA() const { return next.spatialAA; }
    double getStartTime() const { return next.startTime; }
    bool isPreview() const { return preview; }
    bool usesWatermark() const { return next.useWatermark; }
    const std::string& getFilename() const { return next.filename; }
    unsigned int getVideoBitrate() const { return next.videoBitrate; }
    unsigned int getAudioBitrate() const { return next.audioBitrate; }
    // The file of the movie being recorded (or recorded last).
    const std::string& getMovieFilename() const { return movie.filename; }
    bool hasSound() const { return hasAudio; }
    int getFrameCount() const { return frameCount; }
    double getVideoTime() const { return videoTime; }
    double getAudioTime() const { return audioTime; }
    // Sample frames (per channel) of sound handed to the writer.
    long getAudioWritten() const { return audioWritten; }
    // The movies being recorded, for a message from any thread (the way
    // out tells the terminal what it finishes): "<file> (<n> frames)" each,
    // joined by ", "; empty when none.
    static std::string describeRunning();
    // How many movies are being recorded; safe in a signal handler.
    static int runningCount();
    const std::string& getError() const { return error; }
    // What the last start or set has to say beside its success; empty
    // mostly.
    const std::string& getNotice() const { return notice; }
    // The last frame handed to the writer (RGBA, rows from the bottom).
    const std::vector<unsigned char>& getFrame() const { return frame; }

private:
    bool fail(const std::string& why);
    // A movie the writer could not go on with is given up, the reason kept.
    bool giveUp(const std::string& why);
    // Keeps the reason of a refused start (init logs it and cleans up).
    bool refuse(const std::string& why);
    // init's work once the options are checked; may run out of memory.
    bool begin();
    void releaseBuffers();
    // The recorders with a movie running, which finishAll finishes.
    static std::vector<VideoRecorder*>& running();
    // Sound for the movie up to the end of the frame being written; false
    // when the writer fails.
    bool writeAudio(double rate);
    // Keeps what describeRunning answers in step (under its lock).
    void noteRunning(bool running);

    // What a movie is made for; a start copies the settings.
    struct Settings {
        std::string filename;
        unsigned int videoBitrate = 9800000;
        unsigned int audioBitrate = 192000;
        double spatialAA = 1.0;
        bool useWatermark = true;
        int fps = 30;
        double startTime = 0.0;
        int width = 720;
        int height = 480;
    };
    // What the running movie keeps, said when a set changes it.
    std::string keptForTheMovie(const std::string& key) const;

    std::vector<unsigned char> readBuffer;
    std::vector<unsigned char> frame;
    std::vector<float> accumulator;
    // What `set` changes, and what the movie being recorded was made for.
    Settings next;
    Settings movie;
    double videoTime = 0.0;
    double audioTime = 0.0;
    // The movie's time where the rate last changed, the rate, and the
    // sample frames asked for since.
    double audioBase = 0.0;
    double audioBaseRate = 1.0;
    long audioSinceBase = 0;
    int frameCount = 0;
    int bufferWidth = 0;
    int bufferHeight = 0;
    float antiAlias = 1.0f;
    bool hasAudio = false;
    std::vector<std::int16_t> audioBuffer;
    int audioSamples = 0;
    long audioWritten = 0;
    // Sample frames of audioBuffer's end not yet handed to the writer.
    long audioPending = 0;
    bool capturing = false;
    bool preview = true;
    bool active = false;
    std::unique_ptr<kelp::FramebufferObject> frameBuffer;
    kelp::AVWriter writer;
    std::string error;
    std::string notice;

    static inline int capturingCount = 0;
};
