// The frame recorder in a real GL context (Mesa under Xvfb), writing real
// movies read back with FFmpeg: its option words, the off-screen buffer's
// size, weighted renderings blended into the written frame, preview, a
// movie that cannot be opened, the printed frame times, and the sound loop
// with a generated tone and with a sound that stops advancing.
#include "tests/wq/OffscreenGL.h"

#include "engine/view/VideoRecorder.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/view/RecordingAudio.h"
#include "engine/view/TimeControl.h"
#include "kelp/FramebufferObject.h"
#include "ledgerline/Logger.h"
#include "tests/support/MovieReader.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Drives a recorder through set words, init(), weighted colour fills, WriteFrame() and stop(),
// then checks its getters, the kept frame and the finished file. The fixture's helpers set
// options, add a plain colour as one rendering, and pick a pixel out of the last written frame; a
// temporary folder holds the movies. ToneSource stands in for the program's sound and notes what
// it was asked for, so a test can compare requests with the movie's length. A movie is read back
// after stop(), and settings carry over from one movie to the next within a test.
class VideoRecorderTest : public OffscreenGLSuite {
protected:
    // The tests install a ToneSource that lives on their own stack, so the installed pointer has
    // to be cleared before another test starts a recorder.
    void TearDown() override { RecordingAudio::install(nullptr); }

    // Sets each key to its value; every one must be accepted.
    static void recorderSet(VideoRecorder& recorder,
                            std::vector<std::pair<std::string, std::string>> options) {
        for (const auto& [key, value] : options) {
            // The words are laid out as in an argument list: the command word first, then key and
            // value. The pointers refer to strings in options, which outlive the call.
            const char* words[] = {"set", key.c_str(), value.c_str()};
            std::string why;
            // A fatal assertion needs a function returning void, and it leaves just this helper:
            // after a refused key the remaining options stay unset while the calling test goes on.
            ASSERT_TRUE(recorder.setOption(3, words, why)) << key << ": " << why;
        }
    }

    // Fills the whole off-screen buffer with one colour and adds it.
    static void recorderAddColour(VideoRecorder& recorder, float r, float g, float b,
                                  float weight) {
        recorder.bind();
        glViewport(0, 0, recorder.getBufferWidth(), recorder.getBufferHeight());
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The two -1 rows take in the whole height, and the last argument marks the end of this
        // rendering, so its weighted colours join the sum that WriteFrame() will write.
        recorder.readPixels(weight, -1, -1, true);
        recorder.unbind();
    }

    // Of the last frame written, in a movie of the width given (by default
    // the width set).
    static std::vector<int> recorderFramePixel(const VideoRecorder& recorder, int x, int y,
                                               int width = 0) {
        // getWidth() is the setting for the next movie. Once that has been changed during a
        // recording, the running movie's width must be passed in, or the offset below lands on the
        // wrong pixel.
        if (width == 0)
            width = recorder.getWidth();
        // Pixels take four bytes, with row 0 at the bottom of the picture. In a 64 by 48 frame,
        // pixel (63, 47) starts at (47 * 64 + 63) * 4 = 12284, the last four of 12288 bytes. The
        // cast comes first so that the product is computed in size_t.
        const unsigned char* p = recorder.getFrame().data() + (std::size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2]};
    }

    TempFolder folder{"recorder"};
};

// A sound source of a constant tone, as the sound objects would give.
class ToneSource : public RecordingAudio {
public:
    bool hasSound() override { return present; }
    // Notes the request before deciding whether to fill the buffer, so calls and times are counted
    // even while the source gives nothing.
    void recordAudio(const void* movie, std::int16_t* buffer, std::size_t bytes, double time,
                     double) override {
        movies.insert(movie);
        if (calls++ == 0)
            firstTime = time;
        lastTime = time;
        // The buffer is left untouched here on purpose: whatever then reaches the movie is the
        // recorder's doing, which lets a test tell real silence from stale samples.
        if (!giving)
            return;
        // Samples are 16-bit and interleaved for two channels, so a buffer of 4096 bytes holds
        // 2048 samples, or 1024 sample frames.
        const std::size_t samples = bytes / 2;
        // i / 2 gives both channels of a sample frame the same value, and adding produced
        // continues the sine where the previous buffer ended, without a click. A peak of 8000 out
        // of 32768 is an RMS of about 0.17 of full scale, clear of the 0.1 the tests ask for.
        for (std::size_t i = 0; i < samples; ++i)
            buffer[i] = static_cast<std::int16_t>(
                8000 * std::sin(2 * M_PI * 440 * (produced + i / 2) / 44100.0));
        produced += samples / 2;
    }
    void setRecording(const void*, bool on) override { recording = on; }
    bool present = true;
    bool giving = true;
    bool recording = false;
    // Counted in sample frames, not in samples or bytes, and carried on from one movie to the
    // next.
    long produced = 0;
    int calls = 0;
    double firstTime = 0.0;  // the time the first call asked for
    double lastTime = 0.0;   // and the last
    // Holds the addresses passed as the movie; a recorder passes its own, so the set shows which
    // recorders asked.
    std::set<const void*> movies;  // the movies that asked
};

}  // namespace

TEST_F(VideoRecorderTest, OptionWordsAreCheckedAndARefusalChangesNothing) {
    // Options are checked when set, without init(), so this test does not ask for a working GL
    // context.
    VideoRecorder recorder;
    // The refused rows come before the accepted ones, and the recorder is shared by them all, so
    // the values checked after the loop are those of the accepted rows. "24O" ends in a letter,
    // which catches a parser that stops at the first bad character; "extra" shows that words after
    // the value are ignored.
    struct Case {
        // The size of this list is passed as the word count, so a short row tests the usage check
        // without any padding.
        std::vector<const char*> words;
        // Matched as a part of the message, so a row may give just the beginning of a longer text.
        const char* error;  // null: accepted
    } cases[] = {
        {{"set", "width"}, "usage: videoRecorder set <key> <value>"},
        {{"set"}, "usage: videoRecorder set <key> <value>"},
        {{"set", "colour", "red"}, "unknown recorder option \"colour\""},
        {{"set", "width", "321"}, "expected an even integer from 2 to 16384 but got \"321\""},
        {{"set", "width", "0"}, "expected an even integer"},
        {{"set", "height", "40000"}, "expected an even integer"},
        {{"set", "height", "24O"}, "expected an even integer"},
        {{"set", "fps", "0"}, "expected an integer from 1 to 1000"},
        {{"set", "videoBitrate", "-5"}, "expected an integer above 0"},
        {{"set", "audioBitrate", "lots"}, "expected an integer above 0"},
        {{"set", "startTime", "soon"}, "expected a number"},
        {{"set", "startTime", "inf"}, "expected a number"},
        {{"set", "spatialAA", "0"}, "expected a number above 0"},
        {{"set", "spatialAA", "nan"}, "expected a number above 0"},
        {{"set", "width", "640"}, nullptr},
        {{"set", "height", "360", "extra"}, nullptr},
        {{"set", "fps", "24"}, nullptr},
        {{"set", "videoBitrate", "5000000"}, nullptr},
        {{"set", "audioBitrate", "128000"}, nullptr},
        {{"set", "startTime", "-12.5"}, nullptr},
        {{"set", "spatialAA", "2.5"}, nullptr},
        {{"set", "useWatermark", "off"}, nullptr},
        {{"set", "preview", "no"}, nullptr},
        {{"set", "filename", "/tmp/some movie.mp4"}, nullptr},
    };
    for (const Case& c : cases) {
        std::string why;
        const bool accepted =
            recorder.setOption(static_cast<int>(c.words.size()), c.words.data(), why);
        EXPECT_EQ(accepted, c.error == nullptr) << c.words.size();
        if (!c.error)
            continue;
        EXPECT_NE(why.find(c.error), std::string::npos) << why;
        // Refusals change nothing: the values are those set by then.
        EXPECT_TRUE(recorder.getWidth() == 720 || recorder.getWidth() == 640);
    }
    EXPECT_EQ(recorder.getWidth(), 640);
    EXPECT_EQ(recorder.getHeight(), 360);
    EXPECT_EQ(recorder.getFps(), 24);
    EXPECT_EQ(recorder.getVideoBitrate(), 5000000u);
    EXPECT_EQ(recorder.getAudioBitrate(), 128000u);
    EXPECT_EQ(recorder.getStartTime(), -12.5);
    EXPECT_EQ(recorder.getSpatialAA(), 2.5);
    EXPECT_FALSE(recorder.usesWatermark());
    EXPECT_FALSE(recorder.isPreview());
    EXPECT_EQ(recorder.getFilename(), "/tmp/some movie.mp4");
    const char* get[] = {"get", "width"};
    EXPECT_EQ(recorder.getOption(2, get), "");
}

TEST_F(VideoRecorderTest, PreviewRecordsNothing) {
    REQUIRE_OFFSCREEN_GL(*gl);
    VideoRecorder recorder;
    // Preview is on by default, which is why the tests that write a movie set it to 0 first.
    EXPECT_TRUE(recorder.isPreview());
    recorderSet(recorder, {{"filename", (folder.path / "preview.mp4").string()}});
    ASSERT_TRUE(recorder.init());
    // A successful init() does not mean that a movie is running; in preview the calls below
    // succeed and do nothing, so drawing code need not ask which mode it is in.
    EXPECT_FALSE(recorder.isActive());
    EXPECT_EQ(recorder.getBufferWidth(), 0);
    recorder.bind();
    recorder.readPixels(1.0f, -1, -1, true);
    recorder.unbind();
    EXPECT_TRUE(recorder.WriteFrame());
    EXPECT_EQ(recorder.getFrameCount(), 0);
    EXPECT_TRUE(recorder.stop());
    // The file name was set, so an empty folder shows that preview does not even create the file.
    EXPECT_TRUE(fs::is_empty(folder.path));
}

TEST_F(VideoRecorderTest, TheBufferIsTheMovieTimesTheFactorWithinTheLargestBuffer) {
    REQUIRE_OFFSCREEN_GL(*gl);
    const int largest = kelp::FramebufferObject::maxSize();
    VideoRecorder recorder;
    // The size is left at its default of 720 by 480, so a factor of 3 gives 2160 by 1440.
    recorderSet(recorder, {{"preview", "0"},
                           {"filename", (folder.path / "aa.mp4").string()},
                           {"spatialAA", "3"}});
    ASSERT_TRUE(recorder.init()) << recorder.getError();
    EXPECT_EQ(recorder.getBufferWidth(), 2160);
    EXPECT_EQ(recorder.getBufferHeight(), 1440);
    EXPECT_FLOAT_EQ(recorder.getAntiAlias(), 3.0f);
    // Starting again while a movie runs is refused: the movie is kept.
    EXPECT_FALSE(recorder.init());
    // The error must tell the caller what to do, and the refused start must leave the running
    // movie active, so that the stop() below still finishes it.
    EXPECT_NE(recorder.getError().find("stop it first"), std::string::npos);
    EXPECT_TRUE(recorder.isActive());
    ASSERT_TRUE(recorder.stop()) << recorder.getError();

    // A movie whose side times the factor passes the largest buffer gets
    // the largest factor that fits.
    recorderSet(recorder, {{"width", "4096"}, {"height", "2"}, {"spatialAA", "8"}});
    ASSERT_TRUE(recorder.init()) << recorder.getError();
    // getAntiAlias() gives the factor in use, which can be lower than the one that was set.
    EXPECT_FLOAT_EQ(recorder.getAntiAlias(), static_cast<float>(largest) / 4096);
    EXPECT_EQ(recorder.getBufferWidth(), largest);
    ASSERT_TRUE(recorder.stop()) << recorder.getError();
}

TEST_F(VideoRecorderTest, WeightedRenderingsBlendAndTheSumClearsAfterEachWrite) {
    REQUIRE_OFFSCREEN_GL(*gl);
    VideoRecorder recorder;
    recorderSet(recorder, {{"preview", "0"},
                           {"filename", (folder.path / "blend.mp4").string()},
                           {"width", "64"},
                           {"height", "48"},
                           {"fps", "25"}});
    ASSERT_TRUE(recorder.init()) << recorder.getError();
    recorderAddColour(recorder, 1.0f, 0.0f, 0.0f, 0.5f);
    recorderAddColour(recorder, 0.0f, 0.0f, 1.0f, 0.5f);
    ASSERT_TRUE(recorder.WriteFrame()) << recorder.getError();
    const std::vector<int> mean = recorderFramePixel(recorder, 10, 10);
    // Half of 255 is 127.5, which may round either way, hence the tolerance of 1. Green was in
    // neither rendering and must be exactly 0.
    EXPECT_NEAR(mean[0], 128, 1);
    EXPECT_EQ(mean[1], 0);
    EXPECT_NEAR(mean[2], 128, 1);
    // Nothing added since: the next frame is black.
    ASSERT_TRUE(recorder.WriteFrame());
    EXPECT_EQ(recorderFramePixel(recorder, 10, 10), (std::vector<int>{0, 0, 0}));
    // Weights above 1 saturate rather than wrap round.
    recorderAddColour(recorder, 0.8f, 0.8f, 0.8f, 1.0f);
    // The sum is 1.6, or 408 in byte terms; kept to its low eight bits it would be 152, a darker
    // grey, where the frame must show 255.
    recorderAddColour(recorder, 0.8f, 0.8f, 0.8f, 1.0f);
    ASSERT_TRUE(recorder.WriteFrame());
    // The last pixel of the last row, so a sum that stopped short of the frame's end would show up
    // here.
    EXPECT_EQ(recorderFramePixel(recorder, 63, 47), (std::vector<int>{255, 255, 255}));
    // Rows beyond the buffer are clamped, not read past it.
    recorder.bind();
    recorder.readPixels(1.0f, -40, 100000, true);
    // Here the start row lies above the end row, and the next call begins at the last row, 47, and
    // ends far beyond the buffer. The calls return nothing; the test is that they come through.
    recorder.readBufferRows(1.0f, 30, 10, true);
    recorder.readBufferRows(1.0f, 47, 4800, false);
    recorder.unbind();
    // Adding renderings does not count as a frame: the three are the WriteFrame() calls above, and
    // the sum added since the last of them is not written.
    EXPECT_EQ(recorder.getFrameCount(), 3);
    ASSERT_TRUE(recorder.stop());
    const movietest::Movie movie = movietest::readMovie((folder.path / "blend.mp4").string());
    EXPECT_EQ(movie.videoFrames, 3);
}

TEST_F(VideoRecorderTest, SettingsChangedWhileAMovieRecordsAreKeptForTheNextMovie) {
    REQUIRE_OFFSCREEN_GL(*gl);
    VideoRecorder recorder;
    const std::string first = (folder.path / "first.mp4").string();
    const std::string second = (folder.path / "second.mkv").string();
    recorderSet(recorder, {{"preview", "0"},
                           {"filename", first},
                           {"width", "64"},
                           {"height", "48"},
                           {"fps", "25"}});
    ASSERT_TRUE(recorder.init()) << recorder.getError();
    recorderAddColour(recorder, 1.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(recorder.WriteFrame());
    // Each is taken for the next movie, and the answer says what this one
    // keeps; larger and smaller sizes, another rate, factor and file alike.
    const struct {
        // The values are raw pointers; the one for the file name points into second, which is
        // constant and outlives the loop.
        const char* key;
        const char* value;
        // The part of the notice that names what the running movie holds on to. The factor of 1
        // and the bitrate of 9800000 are defaults, as this test had not set them before.
        std::string kept;
    } changes[] = {
        {"width", "640", "the movie is 64x48 until it stops"},
        {"height", "2", "the movie is 64x48 until it stops"},
        {"spatialAA", "3", "the movie keeps spatialAA 1 until it stops"},
        {"fps", "50", "the movie has 25 frames a second until it stops"},
        {"videoBitrate", "100000", "the movie keeps a video bitrate of 9800000 until it stops"},
        {"filename", second.c_str(), "the movie goes to " + first + " until it stops"},
    };
    for (const auto& change : changes) {
        const char* words[] = {"set", change.key, change.value};
        std::string why;
        ASSERT_TRUE(recorder.setOption(3, words, why)) << change.key << ": " << why;
        EXPECT_EQ(recorder.getNotice(), std::string("videoRecorder set ") + change.key +
                                            ": kept for the next movie; " + change.kept);
        // Goes through the off-screen buffer after every change, so a buffer resized in mid-movie
        // would show in the frame's size or its last pixel.
        recorderAddColour(recorder, 0.0f, 0.0f, 1.0f, 1.0f);
        ASSERT_TRUE(recorder.WriteFrame()) << change.key << ": " << recorder.getError();
        EXPECT_EQ(recorder.getFrame().size(), 64u * 48u * 4u);
        // The width is given because getWidth() already answers 640 from the first change on.
        EXPECT_EQ(recorderFramePixel(recorder, 63, 47, 64), (std::vector<int>{0, 0, 255}));
    }
    EXPECT_EQ(recorder.getWidth(), 640);
    // getFilename() would give the setting for the next movie; getMovieFilename() stays with the
    // file being written.
    EXPECT_EQ(recorder.getMovieFilename(), first);
    ASSERT_TRUE(recorder.stop()) << recorder.getError();
    movietest::Movie movie = movietest::readMovie(first);
    // One red frame before the changes and one blue frame for each of the six.
    EXPECT_EQ(movie.videoFrames, 7);
    EXPECT_EQ(movie.width, 64);
    EXPECT_EQ(movie.height, 48);
    // Setting a file name must not touch the disk; the file appears with the next init().
    EXPECT_FALSE(fs::exists(second));

    // Without a movie a set says nothing; the next movie takes them all.
    const char* words[] = {"set", "height", "480"};
    std::string why;
    ASSERT_TRUE(recorder.setOption(3, words, why));
    EXPECT_EQ(recorder.getNotice(), "");
    ASSERT_TRUE(recorder.init()) << recorder.getError();
    // The kept factor of 3 meets the kept width and the new height: 640 * 3 = 1920 and 480 * 3 =
    // 1440.
    EXPECT_EQ(recorder.getBufferWidth(), 1920);
    EXPECT_EQ(recorder.getBufferHeight(), 1440);
    recorderAddColour(recorder, 0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(recorder.WriteFrame());
    ASSERT_TRUE(recorder.stop());
    // The second name ends in .mkv, so the container too was taken from the changed setting.
    movie = movietest::readMovie(second);
    EXPECT_EQ(movie.videoFrames, 1);
    EXPECT_EQ(movie.width, 640);
    EXPECT_EQ(movie.height, 480);
}

TEST_F(VideoRecorderTest, AMovieThatCannotBeOpenedStartsNothing) {
    REQUIRE_OFFSCREEN_GL(*gl);
    VideoRecorder recorder;
    recorderSet(recorder, {{"preview", "0"}});
    EXPECT_FALSE(recorder.init());
    EXPECT_NE(recorder.getError().find("no movie file"), std::string::npos);
    // The folder "missing" is not created, so the path is well formed but cannot be opened. The
    // attempt also shows that a failed init() does not count as a running movie, which would be
    // refused with another error.
    recorderSet(recorder, {{"filename", (folder.path / "missing" / "a.mp4").string()}});
    EXPECT_FALSE(recorder.init());
    EXPECT_NE(recorder.getError().find("cannot write"), std::string::npos) << recorder.getError();
    recorderSet(recorder, {{"filename", (folder.path / "a.notamovie").string()}});
    EXPECT_FALSE(recorder.init());
    EXPECT_NE(recorder.getError().find("unknown movie extension"), std::string::npos);
    EXPECT_FALSE(recorder.isActive());
    // As in preview, writing and stopping without a movie succeed, so a caller need not remember
    // that the start failed.
    EXPECT_TRUE(recorder.WriteFrame());
    EXPECT_EQ(recorder.getFrameCount(), 0);
    EXPECT_TRUE(recorder.stop());
    // Holds for all three failures: the unknown extension is refused before any file is made.
    EXPECT_TRUE(fs::is_empty(folder.path));
}

TEST_F(VideoRecorderTest, AnOffScreenBufferProblemIsLoggedOneLevelBelowOrdinaryEntries) {
    REQUIRE_OFFSCREEN_GL(*gl);
    VideoRecorder recorder;
    // A factor that leaves the buffer without a pixel.
    recorderSet(recorder, {{"preview", "0"},
                           {"filename", (folder.path / "none.mp4").string()},
                           {"width", "2"},
                           {"height", "2"},
                           {"spatialAA", "0.1"}});
    // The log is shared by the program, so its verbosity is saved here and put back below.
    Logger& log = theLog();
    const int verbosity = log.getVerbosity();
    // The next line sets the verbosity to one less than this level, which needs a level of at
    // least 1.
    ASSERT_GT(log.getLevel(), 0);
    // At this setting ordinary entries are hidden and those one level lower still print, so the
    // two searches below tell the levels apart.
    log.setVerbosity(log.getLevel() - 1);
    testing::internal::CaptureStderr();
    const bool started = recorder.init();
    const std::string printed = testing::internal::GetCapturedStderr();
    // Put back before the checks, with no fatal assertion in between that could leave the test
    // early and the log changed.
    log.setVerbosity(verbosity);
    EXPECT_FALSE(started);
    EXPECT_EQ(recorder.getError(), "Problem allocating off screen buffer.");
    EXPECT_NE(printed.find("Problem allocating off screen buffer."), std::string::npos)
        << printed;
    // An ordinary entry of init(); were it printed, the verbosity would not separate the two
    // levels and the check above would prove nothing.
    EXPECT_EQ(printed.find("Requested AA"), std::string::npos) << printed;
    EXPECT_FALSE(recorder.isActive());
    EXPECT_TRUE(fs::is_empty(folder.path));
}

TEST_F(VideoRecorderTest, EachWrittenFrameIsPrintedWithItsTimeFromTheStart) {
    REQUIRE_OFFSCREEN_GL(*gl);
    VideoRecorder recorder;
    // Placing the start 2.5 before the current scene time makes the printed difference a known
    // number, whatever the scene time is.
    const double start = TimeControl::getTime() - 2.5;
    recorderSet(recorder, {{"preview", "0"},
                           {"filename", (folder.path / "printed.mp4").string()},
                           {"width", "32"},
                           {"height", "24"},
                           {"startTime", std::to_string(start)}});
    ASSERT_TRUE(recorder.init()) << recorder.getError();
    testing::internal::CaptureStderr();
    recorder.WriteFrame();
    recorder.WriteFrame();
    const std::string printed = testing::internal::GetCapturedStderr();
    // Both frames print 2.5 because the scene time stands still between the writes; the printed
    // time does not advance with the frame number.
    EXPECT_NE(printed.find("frame: 0 time: 2.5\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("frame: 1 time: 2.5\n"), std::string::npos) << printed;
    // The movie's own time runs from the scene time at the start, whatever
    // startTime says.
    const double rate = timeControl ? timeControl->getRate() : 1.0;
    // Two frames at the default 30 a second: with a rate of 1, the movie is 2 / 30, about 0.067,
    // past the scene time.
    EXPECT_DOUBLE_EQ(recorder.getVideoTime(), TimeControl::getTime() + 2.0 * rate / 30);
    ASSERT_TRUE(recorder.stop());
}

TEST_F(VideoRecorderTest, SoundFollowsTheVideoAndSilenceEndsALoopThatWouldNot) {
    REQUIRE_OFFSCREEN_GL(*gl);
    const double rate = timeControl ? timeControl->getRate() : 1.0;
    // The sound's expected times below are scaled by the rate; at 0 they would not advance at all.
    ASSERT_GT(rate, 0.0);
    ToneSource tone;
    RecordingAudio::install(&tone);
    VideoRecorder recorder;
    const std::string path = (folder.path / "tone.mp4").string();
    // At 25 frames a second the 25 frames written last one second, which at 44100 Hz is the 44100
    // sample frames expected later.
    recorderSet(recorder, {{"preview", "0"},
                           {"filename", path},
                           {"width", "32"},
                           {"height", "24"},
                           {"fps", "25"}});
    ASSERT_TRUE(recorder.init()) << recorder.getError();
    EXPECT_TRUE(recorder.hasSound());
    EXPECT_TRUE(tone.recording);
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(recorder.WriteFrame());
    // stop() is also what tells the source that recording has ended, as the recording flag shows
    // below.
    ASSERT_TRUE(recorder.stop());
    // Each movie asks for its own sound.
    EXPECT_EQ(tone.movies, std::set<const void*>{&recorder});
    EXPECT_FALSE(tone.recording);
    // The sound is asked from the scene time at the start on (startTime is
    // 0 here), and lasts as long as the 25 frames.
    EXPECT_DOUBLE_EQ(tone.firstTime, TimeControl::getTime());
    EXPECT_EQ(recorder.getAudioWritten(), 44100);
    movietest::Movie movie = movietest::readMovie(path, false);
    EXPECT_EQ(movie.audioCodec, "aac");
    EXPECT_GT(movie.audioRms, 0.1);

    // Where the sounds give nothing (none is heard at that time) the movie
    // holds silence, not what the buffer held before, and its time moves
    // on by each buffer's length.
    tone.giving = false;
    // The source's counters run on over both movies, so the second is measured as a difference.
    const int callsBefore = tone.calls;
    ASSERT_TRUE(recorder.init());
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(recorder.WriteFrame());
    EXPECT_EQ(recorder.getAudioWritten(), 44100);
    // Once for each of the writer's buffers of 1024 sample frames.
    const int buffers = (44100 + 1023) / 1024;
    // 44100 / 1024 is just over 43, rounded up to 44 buffers: 43 full ones make 44032 sample
    // frames and the last supplies the remaining 68. More calls would mean a loop that does not
    // advance on silence.
    EXPECT_EQ(tone.calls - callsBefore, buffers);
    // The last request starts 43 buffers in: 43 * 1024 / 44100 is about 0.998 seconds of sound,
    // times the rate to give scene time.
    EXPECT_NEAR(tone.lastTime, TimeControl::getTime() + (buffers - 1) * 1024 / 44100.0 * rate,
                1e-6);
    ASSERT_TRUE(recorder.stop());
    movie = movietest::readMovie(path, false);
    // The encoder works in blocks and may pad the sound at its ends, so the length is allowed to
    // differ by two blocks of 1024.
    EXPECT_NEAR(movie.audioSamples, 44100, 2 * 1024);
    // Not exactly 0, since the sound has been through a lossy codec.
    EXPECT_LT(movie.audioRms, 0.01);

    // Whether there is sound is asked afresh at every start.
    tone.present = false;
    ASSERT_TRUE(recorder.init());
    EXPECT_FALSE(recorder.hasSound());
    ASSERT_TRUE(recorder.stop());
    EXPECT_EQ(movietest::readMovie(path, false).audioCodec, "");
}

// A container that holds no sound records the picture alone, says so,
// and leaves the live sound playing; one whose encoder wants another rate
// (.webm's Opus) records the sound converted.
TEST_F(VideoRecorderTest, WithASoundEveryContainerRecordsAndOneWithoutSoundSaysSo) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ToneSource tone;
    RecordingAudio::install(&tone);
    VideoRecorder recorder;
    recorderSet(recorder, {{"preview", "0"}, {"width", "32"}, {"height", "24"}, {"fps", "25"}});
    // The silent container comes first, while tone.recording is still false from construction, so
    // a recorder that switched it on would be caught. The same recorder then has to find sound
    // again for the second.
    struct Case {
        const char* name;
        bool sound;
        const char* codec;
    } cases[] = {{"picture.y4m", false, ""}, {"tone.webm", true, "opus"}};
    for (const Case& c : cases) {
        const std::string path = (folder.path / c.name).string();
        recorderSet(recorder, {{"filename", path}});
        ASSERT_TRUE(recorder.init()) << c.name << ": " << recorder.getError();
        EXPECT_EQ(recorder.hasSound(), c.sound) << c.name;
        EXPECT_EQ(tone.recording, c.sound) << c.name;
        // rfind with position 0 returns 0 just when the notice starts with the text, so the rest
        // of the list of sound containers is free to change.
        if (c.sound)
            EXPECT_EQ(recorder.getNotice(), "") << c.name;
        else
            EXPECT_EQ(recorder.getNotice().rfind(".y4m movies hold no sound: the picture is "
                                                 "recorded alone (sound goes into .mp4, ", 0),
                      0u)
                << recorder.getNotice();
        for (int i = 0; i < 25; ++i)
            ASSERT_TRUE(recorder.WriteFrame()) << c.name;
        ASSERT_TRUE(recorder.stop()) << c.name << ": " << recorder.getError();
        // Opus has no 44100 Hz mode, so a readable tone here means that the samples were converted
        // on the way to the encoder.
        const movietest::Movie movie = movietest::readMovie(path, false);
        EXPECT_EQ(movie.error, "") << c.name;
        EXPECT_EQ(movie.videoFrames, 25) << c.name;
        EXPECT_EQ(movie.audioCodec, c.codec) << c.name;
        if (c.sound)
            EXPECT_GT(movie.audioRms, 0.1) << c.name;
    }
}

TEST_F(VideoRecorderTest, AnAntiAliasedRenderingIsScaledDownToTheMovie) {
    REQUIRE_OFFSCREEN_GL(*gl);
    VideoRecorder recorder;
    recorderSet(recorder, {{"preview", "0"},
                           {"filename", (folder.path / "scaled.mp4").string()},
                           {"width", "32"},
                           {"height", "24"},
                           {"spatialAA", "2"}});
    ASSERT_TRUE(recorder.init()) << recorder.getError();
    // Fatal, because the drawing below is laid out in fixed numbers for a buffer of 64 by 48.
    ASSERT_EQ(recorder.getBufferWidth(), 64);
    // The lower half red, the upper half green, in the doubled buffer.
    recorder.bind();
    glViewport(0, 0, 64, 48);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear ignores the viewport but obeys the scissor box, so the box is what confines the
    // green to rows 24 to 47.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 24, 64, 24);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left on, the box would also cut later clears in this context down to the upper half.
    glDisable(GL_SCISSOR_TEST);
    // Read in two strips, added up with the second.
    recorder.readPixels(1.0f, 0, 12, false);
    // Starts where the first strip ended, and -1 runs to the top row. Both strips belong to one
    // rendering, so each has the full weight, and true on the second completes it.
    recorder.readPixels(1.0f, 12, -1, true);
    recorder.unbind();
    ASSERT_TRUE(recorder.WriteFrame()) << recorder.getError();
    // At half size the colours meet at row 12. Row 2 comes from buffer rows 4 and 5 and row 21
    // from 42 and 43, well away from the edge, so the filter cannot mix them; red at the low row
    // also shows that the picture is not flipped.
    EXPECT_EQ(recorderFramePixel(recorder, 16, 2), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(recorderFramePixel(recorder, 16, 21), (std::vector<int>{0, 255, 0}));
    ASSERT_TRUE(recorder.stop());
}
