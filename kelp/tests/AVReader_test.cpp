// The movie reader on movies written here through FFmpeg's own libraries:
// what it says of a movie, frames upright and in order, the clock, looping
// and the end, sound converted for an output, movies from memory, and what
// it refuses.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kelp/AVReader.h"
#include "tests/support/MovieWriter.h"

namespace {

using kelp::AVReader;

class AVReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::filesystem::temp_directory_path() /
                 ("kelp-avreader-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        movietest::MovieSpec spec;
        spec.path = (folder / "quadrants.mpg").string();
        spec.frames = 12;
        spec.fps = 25;
        spec.toneHz = 1000;
        ASSERT_EQ(movietest::writeMovie(spec), "");
        quadrants = spec.path;
        spec.path = (folder / "frames.mpg").string();
        spec.pattern = movietest::Pattern::Frames;
        spec.width = 64;
        spec.height = 48;
        spec.frames = 10;
        spec.toneHz = 0;
        ASSERT_EQ(movietest::writeMovie(spec), "");
        frames = spec.path;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }

    // The colour of pixel (x, y from the top) of the frame handed over.
    static std::array<int, 3> pixel(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
        const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2]};
    }
    static bool take(AVReader& reader, std::uint64_t& serial, std::vector<std::uint8_t>& rgba,
                     int& width, int& height) {
        return reader.TakeFrame(serial, [&](const std::uint8_t* data, int w, int h) {
            rgba.assign(data, data + std::size_t(w) * h * 4);
            width = w;
            height = h;
        });
    }

    static inline std::filesystem::path folder;
    static inline std::string quadrants, frames;
};

// Near the colour, within MPEG-1's losses.
::testing::AssertionResult near(const std::array<int, 3>& got, std::array<int, 3> wanted) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - wanted[i]) > 40)
            return ::testing::AssertionFailure()
                   << "(" << got[0] << ", " << got[1] << ", " << got[2] << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(AVReaderTest, TellsTheMovieAndHandsOverUprightRgbaFrames) {
    AVReader reader;
    ASSERT_TRUE(reader.Open(quadrants)) << reader.GetError();
    const AVReader::Info& info = reader.GetInfo();
    EXPECT_TRUE(info.hasVideo);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_EQ(info.width, 352);
    EXPECT_EQ(info.height, 240);
    EXPECT_NEAR(info.frameRate, 25.0, 0.01);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);

    ASSERT_TRUE(reader.DecodeNextFrame());
    std::uint64_t serial = 0;
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(take(reader, serial, rgba, w, h));
    EXPECT_EQ(serial, 1u);
    ASSERT_EQ(w, 352);
    ASSERT_EQ(h, 240);
    // Rows from the top: the top left quadrant is red.
    EXPECT_TRUE(near(pixel(rgba, w, 40, 30), {230, 20, 20}));
    EXPECT_TRUE(near(pixel(rgba, w, 300, 30), {20, 230, 20}));
    EXPECT_TRUE(near(pixel(rgba, w, 40, 200), {20, 20, 230}));
    EXPECT_TRUE(near(pixel(rgba, w, 300, 200), {235, 235, 235}));
    EXPECT_FALSE(take(reader, serial, rgba, w, h));  // nothing newer

    // Handed over at the size asked for.
    reader.SetOutputSize(176, 120);
    ASSERT_TRUE(reader.DecodeNextFrame());
    ASSERT_TRUE(take(reader, serial, rgba, w, h));
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 120);
    EXPECT_TRUE(near(pixel(rgba, w, 150, 100), {235, 235, 235}));
}

TEST_F(AVReaderTest, UnthrottledPlayHandsOverEveryFrameInOrderAndEndsWithoutLoop) {
    AVReader reader;
    ASSERT_TRUE(reader.Open(frames)) << reader.GetError();
    reader.SetUnthrottled(true);
    reader.SetLoop(false);
    reader.Play();
    EXPECT_TRUE(reader.IsPlaying());
    std::vector<int> greys;
    std::uint64_t serial = 0;
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    for (int i = 0; i < 5000 && (reader.IsPlaying() || reader.GetFrameSerial() != serial); ++i) {
        if (take(reader, serial, rgba, w, h))
            greys.push_back(pixel(rgba, w, 32, 24)[1]);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(reader.IsPlaying());
    ASSERT_EQ(greys.size(), 10u);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(greys[std::size_t(k)], k * 8, 12) << k;

    // Played again after its end, it starts from the first frame.
    reader.Play();
    for (int i = 0; i < 5000 && !take(reader, serial, rgba, w, h); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NEAR(pixel(rgba, w, 32, 24)[1], 0, 12);
    reader.Stop();
    EXPECT_FALSE(reader.IsPlaying());
}

TEST_F(AVReaderTest, OnTheClockFramesFollowTheirTimesAndALoopKeepsPlaying) {
    AVReader reader;
    ASSERT_TRUE(reader.Open(frames)) << reader.GetError();
    reader.SetLoop(true);
    const auto start = std::chrono::steady_clock::now();
    reader.Play();
    // Ten frames at 25 a second last 0.4 s; a loop plays past them.
    while (reader.GetFrameSerial() < 15 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(reader.IsPlaying());
    EXPECT_GE(reader.GetFrameSerial(), 15u);
    EXPECT_GT(took, 0.4);  // frame 15 is due at 0.56 s
    reader.Stop();
    const std::uint64_t stopped = reader.GetFrameSerial();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(reader.GetFrameSerial(), stopped);
    reader.Rewind();
    EXPECT_FALSE(reader.IsPlaying());
}

TEST_F(AVReaderTest, SoundIsConvertedToTheOutputsFormatAndSilenceFillsTheRest) {
    AVReader reader;
    ASSERT_TRUE(reader.Open(quadrants)) << reader.GetError();
    reader.SetAudioOutput(22050, 1, AVReader::SampleFormat::S16);
    reader.SetUnthrottled(true);
    reader.Play();
    // One frame taken lets the decoder on; the sound before it waits.
    std::vector<std::int16_t> samples(2048);
    std::uint64_t serial = 0;
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    long crossings = 0, loud = 0;
    std::int16_t previous = 0;
    long read = 0;
    for (int i = 0; i < 5000 && read < 22050 / 4; ++i) {
        take(reader, serial, rgba, w, h);
        std::fill(samples.begin(), samples.end(), 0);
        reader.ReadAudio(reinterpret_cast<std::uint8_t*>(samples.data()), samples.size() * 2);
        for (std::int16_t s : samples) {
            if (s == 0)
                continue;  // silence where nothing was decoded yet
            ++read;
            if (std::abs(s) > 2000)
                ++loud;
            if ((s > 0) != (previous > 0))
                ++crossings;
            previous = s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.Stop();
    ASSERT_GT(read, 22050 / 8);
    EXPECT_GT(loud, read / 2);
    // A 1 kHz tone crosses zero twice a millisecond.
    const double hz = double(crossings) / 2.0 / (double(read) / 22050.0);
    EXPECT_NEAR(hz, 1000.0, 60.0);
}

namespace {

// The tone of one stretch of stereo sound: its frequency from the zero
// crossings of the left channel, its loudness, and how far the right
// channel strays from the left.
struct Stretch {
    double hz = 0, loudness = 0, apart = 0;
};

Stretch toneOf(const std::vector<std::int16_t>& stereo, std::size_t first, std::size_t count,
               int rate) {
    Stretch s;
    long crossings = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        const int left = stereo[2 * i], right = stereo[2 * i + 1];
        if (i > first && (left > 0) != (stereo[2 * (i - 1)] > 0))
            ++crossings;
        s.loudness += std::abs(left);
        s.apart += std::abs(left - right);
    }
    s.hz = double(crossings) / 2.0 / (double(count) / rate);
    s.loudness /= double(count);
    s.apart /= double(count);
    return s;
}

}  // namespace

// Joined movies (or a damaged stream, or a broadcast that switches
// channels) change their sound's layout and rate, and their frames' size,
// midway: each part is read in its own form to the movie's end.
TEST_F(AVReaderTest, AMovieWhoseSoundAndFramesChangeMidwayReadsEachPartInItsOwnForm) {
    struct Part {
        int channels, rate, width, height;
        double hz;
        movietest::Pattern pattern;
    };
    // Stereo to mono and back again; 44100 Hz, then 32000 Hz; 64 x 48,
    // then 32 x 24. Each part lasts 0.6 s.
    const Part parts[] = {{2, 44100, 64, 48, 1000, movietest::Pattern::Frames},
                          {1, 32000, 32, 24, 500, movietest::Pattern::Quadrants},
                          {2, 44100, 64, 48, 1000, movietest::Pattern::Frames}};
    const std::string joined = (folder / "joined.mpg").string();
    {
        std::ofstream out(joined, std::ios::binary);
        int k = 0;
        for (const Part& part : parts) {
            movietest::MovieSpec spec;
            spec.path = (folder / ("part" + std::to_string(k++) + ".mpg")).string();
            spec.width = part.width;
            spec.height = part.height;
            spec.frames = 15;
            spec.fps = 25;
            spec.pattern = part.pattern;
            spec.toneHz = part.hz;
            spec.soundChannels = part.channels;
            spec.sampleRate = part.rate;
            ASSERT_EQ(movietest::writeMovie(spec), "");
            std::ifstream in(spec.path, std::ios::binary);
            out << in.rdbuf();
        }
    }

    AVReader reader;
    ASSERT_TRUE(reader.Open(joined)) << reader.GetError();
    ASSERT_EQ(reader.GetInfo().channels, 2);
    reader.SetAudioOutput(44100, 2, AVReader::SampleFormat::S16);
    std::vector<std::int16_t> sound, chunk(2 * 44100);
    auto readSound = [&] {
        std::fill(chunk.begin(), chunk.end(), 0);
        reader.ReadAudio(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size() * 2);
        // What was decoded, then silence.
        for (std::size_t i = 0; i < chunk.size(); i += 2)
            if (chunk[i] != 0 || chunk[i + 1] != 0)
                sound.insert(sound.end(), {chunk[i], chunk[i + 1]});
    };
    std::uint64_t serial = 0;
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0, frameCount = 0, badSizes = 0;
    std::vector<std::array<int, 3>> quadrantFrame;
    while (reader.DecodeNextFrame()) {
        ASSERT_TRUE(take(reader, serial, rgba, w, h));
        if (w != 64 || h != 48)
            ++badSizes;
        else if (++frameCount == 23)  // amid the second part
            quadrantFrame = {pixel(rgba, w, 16, 12), pixel(rgba, w, 48, 12),
                             pixel(rgba, w, 16, 36), pixel(rgba, w, 48, 36)};
        readSound();
    }
    readSound();

    // Every frame at the size of the first, the second part's upright.
    EXPECT_EQ(badSizes, 0);
    EXPECT_GE(frameCount, 40);  // of 45
    ASSERT_EQ(quadrantFrame.size(), 4u);
    EXPECT_TRUE(near(quadrantFrame[0], {230, 20, 20}));
    EXPECT_TRUE(near(quadrantFrame[1], {20, 230, 20}));
    EXPECT_TRUE(near(quadrantFrame[2], {20, 20, 230}));
    EXPECT_TRUE(near(quadrantFrame[3], {235, 235, 235}));

    // The sound in 50 ms stretches: each part's tone at its own pitch, in
    // both channels alike, for about its length; the stretches across a
    // change are passed over.
    constexpr std::size_t kStretch = 2205;
    const std::size_t samples = sound.size() / 2;
    EXPECT_NEAR(double(samples) / 44100, 1.8, 0.15);
    std::vector<std::pair<int, int>> tones;  // pitch, stretches
    for (std::size_t first = 0; first + kStretch <= samples; first += kStretch) {
        const Stretch s = toneOf(sound, first, kStretch, 44100);
        int pitch = 0;
        for (int wanted : {1000, 500})
            if (std::abs(s.hz - wanted) < wanted * 0.05 && s.loudness > 2000 &&
                s.apart < s.loudness / 10)
                pitch = wanted;
        if (pitch == 0)
            continue;
        if (tones.empty() || tones.back().first != pitch)
            tones.emplace_back(pitch, 0);
        ++tones.back().second;
    }
    ASSERT_EQ(tones.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tones[k].first, int(parts[k].hz)) << k;
        EXPECT_GE(tones[k].second, 9) << k;  // of 12
    }
}

TEST_F(AVReaderTest, OpensMoviesFromMemoryAndRefusesWhatIsNone) {
    std::ifstream in(frames, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    AVReader reader;
    ASSERT_TRUE(reader.OpenMemory(bytes.data(), bytes.size())) << reader.GetError();
    EXPECT_EQ(reader.GetInfo().width, 64);
    EXPECT_TRUE(reader.DecodeNextFrame());

    const std::string text = "BEGIN SCREEN 1.0\nnot a movie at all\n";
    EXPECT_FALSE(reader.OpenMemory(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_FALSE(reader.GetError().empty());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.Open((folder / "missing.mpg").string()));
    EXPECT_FALSE(reader.Open(""));
}

TEST_F(AVReaderTest, ANameThatLooksLikeAnotherProtocolIsOnlyALocalFile) {
    // A server on the loopback that the name points at hears nothing.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t length = sizeof where;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&where), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(where.sin_port)) + "/m.mpg";
    AVReader reader;
    EXPECT_FALSE(reader.Open(url));
    EXPECT_NE(reader.GetError().find("No such file"), std::string::npos) << reader.GetError();
    EXPECT_LT(::accept(server, nullptr, nullptr), 0);
    ::close(server);
}

TEST_F(AVReaderTest, RefusesFramesLargerThanItsCap) {
    movietest::MovieSpec spec;
    spec.path = (folder / "wide.nut").string();
    spec.codec = "png";
    spec.width = AVReader::kMaxSide + 2;
    spec.height = 2;
    spec.frames = 1;
    ASSERT_EQ(movietest::writeMovie(spec), "");
    AVReader reader;
    EXPECT_FALSE(reader.Open(spec.path));
    EXPECT_NE(reader.GetError().find("larger than 8192"), std::string::npos) << reader.GetError();
}
