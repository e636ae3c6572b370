// The movie writer writes real files through FFmpeg, read back here with
// FFmpeg's own demuxers and decoders: the streams' settings, the frames'
// number, timing and colours, a generated tone's samples and loudness, and
// what is left on disk when writing fails or is abandoned.
#include "kelp/AVWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FileText.h"
#include "tests/support/MovieReader.h"
#include "tests/support/ReplacingWrites.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// An RGBA frame, rows from the bottom: the lower half one colour, the
// upper half another.
std::vector<std::uint8_t> twoBandFrame(int w, int h, const std::uint8_t low[3],
                                       const std::uint8_t high[3]) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* c = y < h / 2 ? low : high;
            std::uint8_t* p = rgba.data() + (std::size_t(y) * w + x) * 4;
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    return rgba;
}

// The folder's file names, sorted.
std::vector<std::string> writerFolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool nearColour(const std::vector<int>& got, int r, int g, int b, int tolerance = 12) {
    return std::abs(got[0] - r) <= tolerance && std::abs(got[1] - g) <= tolerance &&
           std::abs(got[2] - b) <= tolerance;
}

}  // namespace

TEST(AVWriter, TenFramesReadBackWithTheirSizeRateAndColours) {
    TempFolder folder("avwriter");
    const std::string path = (folder.path / "ten.mp4").string();
    kelp::AVWriter writer;
    writer.SetSize(320, 240);
    writer.SetFPS(25);
    writer.SetVideoBitrate(2000000);
    ASSERT_TRUE(writer.Open(path, false)) << writer.GetError();
    // Written under another name until it is complete.
    EXPECT_FALSE(fs::exists(path));
    const std::uint8_t red[3] = {220, 30, 30}, blue[3] = {30, 30, 220};
    const auto frame = twoBandFrame(320, 240, red, blue);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(writer.AddFrame(frame.data(), 320, 240, 4)) << writer.GetError();
    EXPECT_EQ(writer.GetFrameCount(), 10);
    ASSERT_TRUE(writer.Close()) << writer.GetError();
    EXPECT_EQ(writerFolderNames(folder.path), std::vector<std::string>{"ten.mp4"});

    const movietest::Movie movie = movietest::readMovie(path);
    ASSERT_EQ(movie.error, "");
    EXPECT_EQ(movie.videoCodec, "h264");
    EXPECT_EQ(movie.pixelFormat, "yuv420p");
    EXPECT_EQ(movie.audioCodec, "");
    EXPECT_EQ(movie.width, 320);
    EXPECT_EQ(movie.height, 240);
    EXPECT_DOUBLE_EQ(movie.fps, 25.0);
    EXPECT_EQ(movie.videoFrames, 10);
    EXPECT_NEAR(movie.videoDuration, 0.4, 1e-3);
    ASSERT_EQ(movie.frames.size(), 10u);
    // The first row handed over is the picture's bottom.
    for (std::size_t f : {std::size_t(0), std::size_t(9)}) {
        EXPECT_TRUE(nearColour(movie.rgb(f, 160, 200), 220, 30, 30)) << f;
        EXPECT_TRUE(nearColour(movie.rgb(f, 160, 40), 30, 30, 220)) << f;
    }
}

TEST(AVWriter, AToneComesBackAsAacAtItsRateAndLoudness) {
    TempFolder folder("avwriter");
    const std::string path = (folder.path / "tone.mp4").string();
    kelp::AVWriter writer;
    writer.SetSize(64, 48);
    writer.SetFPS(25);
    writer.SetAudioBitrate(192000);
    writer.SetAudioSampleRate(44100);
    writer.SetAudioChannels(2);
    ASSERT_TRUE(writer.Open(path, true)) << writer.GetError();
    EXPECT_EQ(writer.GetAudioFrameSize(), 1024u);

    // One second of a 440 Hz tone at half scale in both channels, in
    // pieces that do not fall on the encoder's frames.
    const double amplitude = 0.5;
    std::vector<std::int16_t> tone(2 * 44100);
    for (std::size_t i = 0; i < 44100; ++i) {
        const auto s = static_cast<std::int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * M_PI * 440 * i / 44100.0)));
        tone[2 * i] = tone[2 * i + 1] = s;
    }
    for (std::size_t at = 0; at < tone.size(); at += 2 * 700) {
        const std::size_t count = std::min<std::size_t>(2 * 700, tone.size() - at);
        ASSERT_TRUE(writer.AddAudio(tone.data() + at, count)) << writer.GetError();
    }
    // Half a sample frame is refused.
    EXPECT_FALSE(writer.AddAudio(tone.data(), 3));
    const std::uint8_t grey[3] = {128, 128, 128};
    const auto frame = twoBandFrame(64, 48, grey, grey);
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(writer.AddFrame(frame.data(), 64, 48, 4));
    ASSERT_TRUE(writer.Close()) << writer.GetError();

    const movietest::Movie movie = movietest::readMovie(path, false);
    ASSERT_EQ(movie.error, "");
    EXPECT_EQ(movie.audioCodec, "aac");
    EXPECT_EQ(movie.audioRate, 44100);
    EXPECT_EQ(movie.audioChannels, 2);
    // AAC adds at most a frame of priming and pads the last frame.
    EXPECT_NEAR(movie.audioSamples, 44100, 2 * 1024);
    EXPECT_NEAR(movie.audioRms, amplitude / std::sqrt(2.0), 0.05);
    EXPECT_EQ(movie.videoFrames, 25);
}

TEST(AVWriter, RefusedSettingsAndPathsLeaveNoFile) {
    TempFolder folder("avwriter");
    struct Case {
        const char* name;
        int width, height, fps;
        std::string path;
        const char* error;
    } cases[] = {
        {"odd width", 321, 240, 25, "a.mp4", "movie size 321 x 240 is not even"},
        {"zero height", 320, 0, 25, "a.mp4", "movie size 320 x 0 is not even"},
        {"huge", 32768, 240, 25, "a.mp4", "movie size 32768 x 240"},
        {"no rate", 320, 240, 0, "a.mp4", "movie frame rate 0"},
        {"unknown extension", 320, 240, 25, "a.notamovie", "unknown movie extension"},
        {"no extension", 320, 240, 25, "movie", "unknown movie extension"},
        {"image sequence", 320, 240, 25, "a.png", "not a movie container"},
        // Containers outside the list, which say which ones are written.
        {"animated picture", 320, 240, 25, "a.gif", "movies are written as .mp4, "},
        {"raw stream", 320, 240, 25, "a.h264", "unknown movie extension"},
        {"MPEG-1 at 10 fps", 320, 240, 10, "a.mpg", "take 24, 25, 30, 50 or 60 frames"},
        {"missing folder", 320, 240, 25, "no/such/folder/a.mp4", "cannot write"},
        // A folder at the name could never be replaced by the movie.
        {"folder", 320, 240, 25, "folder.mp4", "folder.mp4: it is a folder"},
        {"read-only place", 320, 240, 25, "/proc/a.mp4", "cannot write"},
    };
    fs::create_directory(folder.path / "folder.mp4");
    for (const Case& c : cases) {
        kelp::AVWriter writer;
        writer.SetSize(c.width, c.height);
        writer.SetFPS(c.fps);
        EXPECT_FALSE(writer.Open((folder.path / c.path).string(), false)) << c.name;
        EXPECT_NE(writer.GetError().find(c.error), std::string::npos)
            << c.name << ": " << writer.GetError();
        EXPECT_FALSE(writer.IsOpen()) << c.name;
    }
    EXPECT_EQ(writerFolderNames(folder.path), std::vector<std::string>{"folder.mp4"});
}

// Theora codes a repeated frame as an empty packet, which the muxer drops:
// a still picture must still give a movie of every frame, as long as it
// was recorded.
TEST(AVWriter, AStillPictureKeepsEveryFrameInEveryContainer) {
    TempFolder folder("avwriter");
    const std::uint8_t grey[3] = {100, 110, 120};
    const auto frame = twoBandFrame(64, 48, grey, grey);
    for (const char* extension : {"ogv", "ogg", "mp4", "webm", "mpg"}) {
        const std::string path = (folder.path / (std::string("still.") + extension)).string();
        kelp::AVWriter writer;
        writer.SetSize(64, 48);
        writer.SetFPS(25);
        ASSERT_TRUE(writer.Open(path, false)) << extension << ": " << writer.GetError();
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(writer.AddFrame(frame.data(), 64, 48, 4)) << extension;
        ASSERT_TRUE(writer.Close()) << extension << ": " << writer.GetError();
        const movietest::Movie movie = movietest::readMovie(path, false);
        EXPECT_EQ(movie.error, "") << extension;
        EXPECT_EQ(movie.videoFrames, 30) << extension;
    }
}

// A movie whose name was taken by a folder while it was recorded is kept,
// whole, under the name it was written to; the error says where.
TEST(AVWriter, AFinishedMovieThatCannotTakeItsNameIsKeptWhereTheErrorSays) {
    TempFolder folder("avwriter");
    const std::string path = (folder.path / "taken.mp4").string();
    kelp::AVWriter writer;
    writer.SetSize(64, 48);
    writer.SetFPS(25);
    ASSERT_TRUE(writer.Open(path, false)) << writer.GetError();
    const std::uint8_t grey[3] = {90, 90, 90};
    const auto frame = twoBandFrame(64, 48, grey, grey);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(writer.AddFrame(frame.data(), 64, 48, 4));
    fs::create_directory(path);
    folder.write("taken.mp4/inside", "x");
    EXPECT_FALSE(writer.Close());
    const std::string error = writer.GetError();
    const std::string marker = "; it is kept as ";
    const std::size_t at = error.find(marker);
    ASSERT_NE(at, std::string::npos) << error;
    EXPECT_NE(error.find(path + ": Is a directory"), std::string::npos) << error;
    const std::string kept = error.substr(at + marker.size());
    EXPECT_EQ(fs::path(kept).parent_path(), folder.path);
    const movietest::Movie movie = movietest::readMovie(kept, false);
    EXPECT_EQ(movie.error, "");
    EXPECT_EQ(movie.videoFrames, 12);
}

TEST(AVWriter, WrongFramesAreRefusedAndAnAbandonedMovieLeavesNothing) {
    TempFolder folder("avwriter");
    const std::string path = (folder.path / "left.mp4").string();
    {
        kelp::AVWriter writer;
        writer.SetSize(64, 48);
        writer.SetFPS(10);
        EXPECT_FALSE(writer.Close());  // nothing open
        const std::uint8_t grey[3] = {90, 90, 90};
        const auto frame = twoBandFrame(64, 48, grey, grey);
        EXPECT_FALSE(writer.AddFrame(frame.data(), 64, 48, 4));  // not open
        ASSERT_TRUE(writer.Open(path, false)) << writer.GetError();
        EXPECT_FALSE(writer.AddFrame(frame.data(), 62, 48, 4));
        EXPECT_FALSE(writer.AddFrame(frame.data(), 64, 48, 3));
        EXPECT_FALSE(writer.AddFrame(nullptr, 64, 48, 4));
        EXPECT_FALSE(writer.AddAudio(nullptr, 0));  // no sound stream
        EXPECT_TRUE(writer.AddFrame(frame.data(), 64, 48, 4));
        EXPECT_TRUE(writer.IsOpen());
        EXPECT_EQ(writerFolderNames(folder.path).size(), 1u);  // the temporary file
    }
    EXPECT_TRUE(writerFolderNames(folder.path).empty());
}

// Movies are written as every file of ours is.
TEST(AVWriter, MoviesWriteAsAnOrdinaryOpenWould) {
    const std::uint8_t red[3] = {220, 30, 30}, blue[3] = {30, 30, 220};
    const auto frame = twoBandFrame(64, 48, red, blue);
    expectWritesAsAnOrdinaryOpen("kelp::AVWriter", ".mp4", [&frame](const std::string& path) {
        kelp::AVWriter writer;
        writer.SetSize(64, 48);
        writer.SetFPS(25);
        writer.SetVideoBitrate(200000);
        if (!writer.Open(path, false))
            return false;
        for (int i = 0; i < 3; ++i)
            writer.AddFrame(frame.data(), 64, 48, 4);
        return writer.Close();
    });
}

// Opus takes 48 kHz but not the 44.1 kHz handed to the writer: the sound
// is converted, as long and as loud as it was.
TEST(AVWriter, SoundAtARateTheEncoderDoesNotTakeIsConvertedToOneItTakes) {
    TempFolder folder("avwriter");
    const std::string path = (folder.path / "tone.webm").string();
    kelp::AVWriter writer;
    writer.SetSize(64, 48);
    writer.SetFPS(25);
    writer.SetAudioSampleRate(44100);
    writer.SetAudioChannels(2);
    ASSERT_TRUE(writer.Open(path, true)) << writer.GetError();
    const double amplitude = 0.5;
    std::vector<std::int16_t> tone(2 * 44100);
    for (std::size_t i = 0; i < 44100; ++i) {
        const auto s = static_cast<std::int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * M_PI * 440 * i / 44100.0)));
        tone[2 * i] = tone[2 * i + 1] = s;
    }
    for (std::size_t at = 0; at < tone.size(); at += 2 * 700) {
        const std::size_t count = std::min<std::size_t>(2 * 700, tone.size() - at);
        ASSERT_TRUE(writer.AddAudio(tone.data() + at, count)) << writer.GetError();
    }
    const std::uint8_t grey[3] = {128, 128, 128};
    const auto frame = twoBandFrame(64, 48, grey, grey);
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(writer.AddFrame(frame.data(), 64, 48, 4));
    ASSERT_TRUE(writer.Close()) << writer.GetError();

    const movietest::Movie movie = movietest::readMovie(path, false);
    ASSERT_EQ(movie.error, "");
    EXPECT_EQ(movie.audioCodec, "opus");
    EXPECT_EQ(movie.audioRate, 48000);
    EXPECT_EQ(movie.audioChannels, 2);
    // A second at 48 kHz, within Opus's frames of 960 and its pre-skip.
    EXPECT_NEAR(movie.audioSamples, 48000, 2 * 960);
    EXPECT_NEAR(movie.audioRms, amplitude / std::sqrt(2.0), 0.05);
    EXPECT_EQ(movie.videoFrames, 25);
}

TEST(AVWriter, AContainerThatHoldsNoSoundSaysSoAndNamesThoseThatDo) {
    TempFolder folder("avwriter");
    EXPECT_FALSE(kelp::AVWriter::HoldsSound("a.y4m"));
    for (const char* name : {"a.mp4", "a.webm", "a.wmv", "a.MKV"})
        EXPECT_TRUE(kelp::AVWriter::HoldsSound(name)) << name;
    const std::string containers = kelp::AVWriter::SoundContainers();
    EXPECT_EQ(containers.find(".mp4, .m4v, .mov, .mkv, .avi, .webm"), 0u) << containers;
    EXPECT_EQ(containers.find("y4m"), std::string::npos) << containers;

    kelp::AVWriter writer;
    writer.SetSize(64, 48);
    writer.SetFPS(25);
    EXPECT_FALSE(writer.Open((folder.path / "a.y4m").string(), true));
    EXPECT_EQ(writer.GetError(), ".y4m movies hold no sound (sound goes into " + containers + ")");
    EXPECT_TRUE(writerFolderNames(folder.path).empty());
    // The picture alone is written.
    ASSERT_TRUE(writer.Open((folder.path / "a.y4m").string(), false)) << writer.GetError();
    const std::uint8_t grey[3] = {90, 90, 90};
    const auto frame = twoBandFrame(64, 48, grey, grey);
    ASSERT_TRUE(writer.AddFrame(frame.data(), 64, 48, 4));
    ASSERT_TRUE(writer.Close()) << writer.GetError();
    EXPECT_EQ(movietest::readMovie((folder.path / "a.y4m").string(), false).videoFrames, 1);
}

// A movie given up leaves what the name held before it as it was.
TEST(AVWriter, AnAbandonedMovieLeavesTheFileAtItsNameAsItWas) {
    TempFolder folder("avwriter");
    folder.write("keep.mp4", "an older movie");
    const std::string path = (folder.path / "keep.mp4").string();
    kelp::AVWriter writer;
    writer.SetSize(64, 48);
    writer.SetFPS(25);
    ASSERT_TRUE(writer.Open(path, false)) << writer.GetError();
    const std::uint8_t grey[3] = {90, 90, 90};
    const auto frame = twoBandFrame(64, 48, grey, grey);
    ASSERT_TRUE(writer.AddFrame(frame.data(), 64, 48, 4));
    writer.Abandon();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.Close());
    EXPECT_EQ(writerFolderNames(folder.path), std::vector<std::string>{"keep.mp4"});
    EXPECT_EQ(readAll(folder.path / "keep.mp4"), "an older movie");
}
