// Sounds: the one mixer and its hook, the time window, the fills that
// follow the scene time (seeks, drift, recording rate), what the mixer
// really plays (tapped after mixing), Ogg sounds described by their own
// comment, and their conversion to the output format.

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acoustics/Sound.h"
#include "acoustics/SoundOgg.h"
#include "engine/base/SdlLibrary.h"
#include "engine/base/SdlMixerLibrary.h"
#include "kelp/Xml.h"
#include "tests/support/TempFolder.h"

#include "AcousticsTestSupport.h"
#include "SoundTestSupport.h"

namespace {

using acoustics_test::TclScene;
using sound_test::rampSample;

// The movie the tests record: a movie is told by its recorder's address.
const int soundTestMovie = 0;

// Holds SDL's audio lock: the mixer's thread does not fill meanwhile.
class HeldAudio {
public:
    HeldAudio() { SdlLibrary::get()->LockAudio(); }
    ~HeldAudio() { SdlLibrary::get()->UnlockAudio(); }
};

std::int16_t leftAt(const std::vector<unsigned char>& bytes, std::size_t frame) {
    return std::int16_t(bytes[4 * frame] | (bytes[4 * frame + 1] << 8));
}
std::int16_t rightAt(const std::vector<unsigned char>& bytes, std::size_t frame) {
    return std::int16_t(bytes[4 * frame + 2] | (bytes[4 * frame + 3] << 8));
}

// A sound of the ramp file loaded from its scene element.
Sound* rampSound(TempFolder& folder, const std::string& attributes, double seconds = 30.0) {
    sound_test::writeRampWav(folder.path.string() + "/ramp.wav", seconds);
    kelp::Xml xml;
    EXPECT_TRUE(xml.parseText("<Object type=\"Sound\" wavfile=\"ramp.wav\" " + attributes + "/>"));
    testing::internal::CaptureStderr();
    auto* sound = new Sound;
    sound->LoadXML(xml, folder.path.string());
    testing::internal::GetCapturedStderr();
    return sound;
}

// Everything the mixer plays, after mixing.
struct SoundTap {
    std::mutex lock;
    std::vector<unsigned char> bytes;
    static void take(void* user, Uint8* stream, int length) {
        auto* tap = static_cast<SoundTap*>(user);
        std::lock_guard<std::mutex> hold(tap->lock);
        tap->bytes.insert(tap->bytes.end(), stream, stream + length);
    }
    std::vector<unsigned char> drain() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<unsigned char> out;
        out.swap(bytes);
        return out;
    }
    // Waits (5 s at most) until a chunk satisfies the test.
    template <class Test>
    std::vector<unsigned char> await(Test test) {
        for (int i = 0; i < 500; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::vector<unsigned char> seen = drain();
            if (!seen.empty() && test(seen))
                return seen;
        }
        return {};
    }
};

bool soundSilent(const std::vector<unsigned char>& bytes) {
    for (unsigned char b : bytes)
        if (b != 0)
            return false;
    return true;
}

// Decodes a whole Ogg stream with vorbisfile alone.
std::vector<std::int16_t> oggReference(const std::string& path) {
    OggVorbis_File file;
    std::vector<std::int16_t> samples;
    if (ov_fopen(path.c_str(), &file) != 0)
        return samples;
    char chunk[4096];
    int link = 0;
    for (long got; (got = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &link)) > 0;) {
        const std::size_t before = samples.size();
        samples.resize(before + std::size_t(got) / 2);
        std::memcpy(samples.data() + before, chunk, std::size_t(got));
    }
    ov_clear(&file);
    return samples;
}

std::string soundDescription(const std::string& attributes) {
    return "kelp=<TQ><Object type=\"Sound\" " + attributes + "/></TQ>";
}

}  // namespace

// The first of its process: the mixer and hook start here.
TEST(SoundMixer, OpenedPerSoundHookedOnce) {
    const SdlMixerLibrary* mixer = SdlMixerLibrary::get();
    ASSERT_NE(mixer, nullptr);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    const int before = mixer->QuerySpec(&frequency, &format, &channels);
    EXPECT_FALSE(Sound::isHookInstalled());
    testing::internal::CaptureStderr();
    auto* first = new Sound;
    auto* second = new Sound;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "created Sound with id: " + std::to_string(first->getId()) +
                        "\ncreated Sound with id: " + std::to_string(second->getId()) + "\n");
    EXPECT_EQ(mixer->QuerySpec(&frequency, &format, &channels), before + 2);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_TRUE(Sound::isHookInstalled());
    EXPECT_EQ(Sound::getCurrent(), first);
    delete first;
    // The second opened no file: nothing for a movie to hear.
    EXPECT_FALSE(Sound::hasSound());
    // The recorder's call gives silence and moves the time on.
    std::vector<unsigned char> buffer(64, 0xAB);
    double time = 3.0;
    Sound::recordAudio(&soundTestMovie, buffer.data(), buffer.size(), time, 2.0);
    EXPECT_DOUBLE_EQ(time, 3.0 + 2.0 * 16 / 44100.0);
    EXPECT_TRUE(soundSilent(buffer));
    // Silence from the hook itself.
    Sound::musicHook(nullptr, buffer.data(), int(buffer.size()));
    EXPECT_TRUE(soundSilent(buffer));
    delete second;
}

TEST(Sound, TimeWindowStartsAndStops) {
    TempFolder folder;
    Sound* sound = rampSound(folder, "starttime=\"10\" endtime=\"20\" pointsize=\"3\"");
    ASSERT_TRUE(sound->hasSample());
    EXPECT_TRUE(sound->isTimeDriven());
    struct Step {
        double time;
        bool playing;
    };
    const Step steps[] = {{5.0, false}, {10.0, true}, {15.0, true}, {20.0, true},
                          {20.01, false}, {25.0, false}, {12.0, true}};
    for (const Step& step : steps) {
        testing::internal::CaptureStderr();
        sound->Idle(step.time);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(sound->isPlaying(), step.playing) << step.time;
        if (step.time == 10.0)
            EXPECT_EQ(said, "Play: " + std::to_string(sound->getId()) + "\n");
        if (step.time == 25.0)
            EXPECT_EQ(sound->infoText(), "Not playing.\n");
    }
    EXPECT_EQ(sound->infoText(), "Playing: Now at 0 of 10 seconds.\n");
    // Play and stop by command; a pick of kind 4 toggles.
    sound->Stop();
    EXPECT_FALSE(sound->isPlaying());
    testing::internal::CaptureStderr();
    sound->picked(4, nullptr, nullptr, 0);
    EXPECT_TRUE(sound->isPlaying());
    sound->picked(4, nullptr, nullptr, 0);
    EXPECT_FALSE(sound->isPlaying());
    testing::internal::GetCapturedStderr();
    delete sound;

    // A sound without a wavfile never plays; a missing one says why.
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<Object type=\"Sound\" wavfile=\"absent.wav\"/>"));
    testing::internal::CaptureStderr();
    Sound silent;
    silent.LoadXML(xml, folder.path.string());
    silent.Idle(0.0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("\nError loading " + folder.path.string() + "/absent.wav "), std::string::npos)
        << said;
    EXPECT_FALSE(silent.isPlaying());
    EXPECT_FALSE(silent.isTimeDriven());
}

TEST(Sound, FillsFollowTimeJumpsNotDrift) {
    TempFolder folder;
    Sound* sound = rampSound(folder, "starttime=\"10\" endtime=\"20\"");
    std::vector<unsigned char> out(4096);
    {
        HeldAudio held;
        testing::internal::CaptureStderr();
        sound->Idle(12.0);
        testing::internal::GetCapturedStderr();
        struct Step {
            double time;
            std::int64_t firstFrame;
        };
        const Step steps[] = {
            {12.0, 2 * 44100},          // from the start of play: 2 s in
            {18.0, 8 * 44100},          // a jump
            {18.4, 8 * 44100 + 1024},   // a drift of 0.4 s goes on
            {13.0, 3 * 44100},          // back
        };
        for (const Step& step : steps) {
            sound->Idle(step.time);
            sound->fillPlaybackBuffer(out.data(), out.size());
            EXPECT_EQ(leftAt(out, 0), rampSample(step.firstFrame)) << step.time;
            EXPECT_EQ(rightAt(out, 0), -rampSample(step.firstFrame)) << step.time;
            EXPECT_EQ(leftAt(out, 1023), rampSample(step.firstFrame + 1023)) << step.time;
        }
        // Nothing while a movie records.
        Sound::setRecording(&soundTestMovie, true);
        sound->fillPlaybackBuffer(out.data(), out.size());
        EXPECT_TRUE(soundSilent(out));
        Sound::setRecording(&soundTestMovie, false);
    }
    delete sound;
}

// Two sounds whose windows overlap: the one that entered its window last
// plays on (each restarted the other at every step, its play position
// held at 0); the other takes the output back once that one has stopped.
TEST(Sound, OverlappingWindowsDoNotRestartEachOther) {
    TempFolder folder;
    Sound* first = rampSound(folder, "starttime=\"10\" endtime=\"30\"");
    Sound* second = rampSound(folder, "starttime=\"12\" endtime=\"15\"");
    std::vector<unsigned char> out(4096);
    {
        HeldAudio held;
        testing::internal::CaptureStderr();
        const auto step = [&](double time) {
            first->Idle(time);
            second->Idle(time);
            Sound::musicHook(nullptr, out.data(), int(out.size()));
        };
        step(10.0);
        EXPECT_TRUE(first->isPlaying());
        EXPECT_FALSE(second->isPlaying());
        step(12.0);
        EXPECT_EQ(Sound::getCurrent(), second);
        for (double time = 12.0; time < 12.1; time += 0.01)
            step(time);
        EXPECT_TRUE(second->isPlaying());
        EXPECT_FALSE(first->isPlaying());
        EXPECT_EQ(Sound::getCurrent(), second);
        EXPECT_GT(second->getPlayPosition(), 0.0);
        // The second leaves its window: the first plays again at the next
        // step, from where the scene time is in it.
        step(16.0);
        EXPECT_FALSE(second->isPlaying());
        step(16.0);
        EXPECT_TRUE(first->isPlaying());
        EXPECT_EQ(Sound::getCurrent(), first);
        EXPECT_EQ(leftAt(out, 0), rampSample(6 * 44100));
        testing::internal::GetCapturedStderr();
    }
    delete second;
    delete first;
}

// A sound without a start time plays from its start when started, also on
// the real-time clock (its seek in milliseconds overflowed 32 bits), and
// then on its own clock: the scene time, whatever its rate or jumps, does
// not move it (at an hour a second it ran past its end at once).
TEST(Sound, WithoutAStartTimeItPlaysFromItsStartAtAnyTime) {
    TempFolder folder;
    Sound* sound = rampSound(folder, "");
    ASSERT_FALSE(sound->isTimeDriven());
    std::vector<unsigned char> out(4096);
    {
        HeldAudio held;
        testing::internal::CaptureStderr();
        sound->Idle(1797357773.0);
        sound->Play();
        testing::internal::GetCapturedStderr();
        sound->Idle(1797357773.0);
        sound->fillPlaybackBuffer(out.data(), out.size());
        EXPECT_EQ(leftAt(out, 0), rampSample(0));
        EXPECT_EQ(leftAt(out, 1023), rampSample(1023));
        const double later[] = {1797357775.0, 1797357773.0 + 3600.0, 1797357700.0};
        std::int64_t frame = 1024;
        for (double time : later) {
            sound->Idle(time);
            sound->fillPlaybackBuffer(out.data(), out.size());
            EXPECT_EQ(leftAt(out, 0), rampSample(frame)) << time;
            frame += 1024;
        }
        EXPECT_TRUE(sound->isPlaying());
        EXPECT_NEAR(sound->getPlayPosition(), 4096.0 / 44100.0, 1e-9);
    }
    delete sound;
}

TEST(Sound, RecordingFollowsTheMoviesTimeThroughTheWindow) {
    TempFolder folder;
    // Eight seconds of sound in a window of ten.
    Sound* sound = rampSound(folder, "starttime=\"10\" endtime=\"20\"", 8.0);
    std::vector<unsigned char> out(176400);
    {
        HeldAudio held;
        testing::internal::CaptureStderr();
        sound->Play();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(Sound::getCurrent(), sound);
        // The scene time stands before the window (the live sound stops)
        // while the movie's time runs through it.
        sound->Idle(5.0);
        ASSERT_FALSE(sound->isPlaying());
        Sound::setRecording(&soundTestMovie, true);
        struct Step {
            double time, rate;
            std::int64_t lead;        // frames of silence first
            std::int64_t firstFrame;  // the sound's frame after them; -1: silence
            std::int64_t frames;      // frames of sound, then silence
        };
        const Step steps[] = {
            {8.0, 1.0, 44100, -1, 0},        // wholly before the window
            {9.5, 1.0, 22050, 0, 22050},     // the window opens halfway
            {9.0, 2.0, 22050, 0, 22050},     // at twice the rate too
            {10.5, 1.0, 0, 22050, 44100},
            {13.0, 2.0, 0, 3 * 44100, 44100},
            {17.5, 1.0, 0, 7 * 44100 + 22050, 22050},  // the sound ends within
            {18.5, 1.0, 0, -1, 0},           // in the window, past the sound
            {21.0, 1.0, 0, -1, 0},           // past the window
            {11.0, 1.0, 0, 44100, 44100},    // back into the sound
        };
        for (const Step& step : steps) {
            double time = step.time;
            Sound::recordAudio(&soundTestMovie, out.data(), out.size(), time, step.rate);
            EXPECT_DOUBLE_EQ(time, step.time + step.rate) << step.time;
            std::int64_t silent = 0, wrong = 0;
            for (std::int64_t i = 0; i < 44100; ++i) {
                const bool sounding = i >= step.lead && i < step.lead + step.frames;
                if (!sounding)
                    silent += leftAt(out, std::size_t(i)) == 0;
                else
                    wrong += leftAt(out, std::size_t(i)) !=
                             rampSample(step.firstFrame + (i - step.lead));
            }
            EXPECT_EQ(silent, 44100 - step.frames) << step.time;
            EXPECT_EQ(wrong, 0) << step.time;
        }
        Sound::setRecording(&soundTestMovie, false);
    }
    delete sound;
}

// A movie hears every sound whose window holds its time, whichever sound
// is current (none here: the first made is gone); where two windows meet,
// the one that opens last takes over within the buffer; a sound deleted
// is heard no more.
TEST(Sound, RecordingHearsEverySoundInItsWindowWhicheverIsCurrent) {
    TempFolder folder;
    Sound* first = rampSound(folder, "starttime=\"0\" endtime=\"1\"");
    Sound* early = rampSound(folder, "starttime=\"10\" endtime=\"12\"");
    Sound* late = rampSound(folder, "starttime=\"12\" endtime=\"20\"");
    delete first;
    ASSERT_EQ(Sound::getCurrent(), nullptr);
    EXPECT_TRUE(Sound::hasSound());
    std::vector<unsigned char> out(176400);
    // The sound's frame (modulo the ramp's 20000) at the start of each
    // half second of a second of movie from `at`, the rest of the half
    // following on from it; -1: silence. The frames where windows meet
    // (in both) are left out.
    const auto heard = [&](double at) {
        HeldAudio held;
        double time = at;
        Sound::recordAudio(&soundTestMovie, out.data(), out.size(), time, 1.0);
        std::vector<std::int64_t> starts;
        for (std::size_t from : {std::size_t(0), std::size_t(22050)}) {
            const std::int64_t value = leftAt(out, from + 1);
            std::int64_t start = value == 0 ? -1 : (value - 2 + 20000) % 20000;
            for (std::size_t i = 1; i < 22049; ++i) {
                const std::int16_t expected =
                    start < 0 ? 0 : rampSample(start + std::int64_t(i));
                if (leftAt(out, from + i) != expected)
                    start = -2;
            }
            starts.push_back(start);
        }
        return starts;
    };
    using Starts = std::vector<std::int64_t>;
    Sound::setRecording(&soundTestMovie, true);
    // 1.5 s into the early sound, then the late one from its start.
    EXPECT_EQ(heard(11.5), (Starts{66150 % 20000, 0}));
    EXPECT_EQ(heard(15.0), (Starts{(3 * 44100) % 20000, (3 * 44100 + 22050) % 20000}));
    EXPECT_EQ(heard(10.0), (Starts{0, 22050 % 20000}));
    // Deleted by a script while it plays live: silent at once, live and
    // in the movie, though its memory waits for the scene's purge.
    Sound::setRecording(&soundTestMovie, false);
    testing::internal::CaptureStderr();
    late->Idle(13.0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(Sound::getCurrent(), late);
    ASSERT_TRUE(late->isPlaying());
    late->markForDeletion();
    EXPECT_EQ(Sound::getCurrent(), nullptr);
    EXPECT_FALSE(late->isPlaying());
    Sound::setRecording(&soundTestMovie, true);
    EXPECT_TRUE(Sound::hasSound());
    EXPECT_EQ(heard(11.0), (Starts{44100 % 20000, 66150 % 20000}));
    EXPECT_EQ(heard(12.0), (Starts{-1, -1}));
    delete late;
    delete early;
    EXPECT_FALSE(Sound::hasSound());
    EXPECT_EQ(heard(10.0), (Starts{-1, -1}));
    Sound::setRecording(&soundTestMovie, false);
}

TEST(Sound, RecordingOfASoundPlayedOnCommandRunsOnItsOwnClock) {
    TempFolder folder;
    Sound* sound = rampSound(folder, "", 2.5);
    std::vector<unsigned char> out(176400);
    {
        HeldAudio held;
        sound->Idle(1797357773.0);
        testing::internal::CaptureStderr();
        sound->Play();
        testing::internal::GetCapturedStderr();
        Sound::setRecording(&soundTestMovie, true);
        // Whatever the movie's time and rate, each second of movie takes
        // the next second of the sound, to its end.
        double time = 1797357773.0;
        for (std::int64_t second = 0; second < 3; ++second) {
            Sound::recordAudio(&soundTestMovie, out.data(), out.size(), time, 3600.0);
            const std::int64_t frames = second < 2 ? 44100 : 22050;
            EXPECT_EQ(leftAt(out, 0), rampSample(second * 44100)) << second;
            EXPECT_EQ(leftAt(out, std::size_t(frames - 1)), rampSample(second * 44100 + frames - 1))
                << second;
            if (frames < 44100) {
                EXPECT_EQ(leftAt(out, std::size_t(frames)), 0);
            }
        }
        EXPECT_DOUBLE_EQ(time, 1797357773.0 + 3 * 3600.0);
        EXPECT_FALSE(sound->isPlaying());
        Sound::recordAudio(&soundTestMovie, out.data(), out.size(), time, 1.0);
        EXPECT_TRUE(soundSilent(out));
        // Another movie that had not heard it yet hears it whole, as it
        // would alone; until the sound is stopped.
        const int otherMovie = 0;
        Sound::recordAudio(&otherMovie, out.data(), out.size(), time, 1.0);
        EXPECT_EQ(leftAt(out, 0), rampSample(0));
        EXPECT_EQ(leftAt(out, 44099), rampSample(44099));
        sound->Stop();
        const int lateMovie = 0;
        Sound::recordAudio(&lateMovie, out.data(), out.size(), time, 1.0);
        EXPECT_TRUE(soundSilent(out));
        for (const int* movie : {&otherMovie, &lateMovie})
            Sound::setRecording(movie, false);
        Sound::setRecording(&soundTestMovie, false);
    }
    delete sound;
}

// Two movies recorded at once take their buffers in turn, as the main
// window and a sub-window recording in one loop do: each hears the sound
// at its own time, sample for sample as a movie recorded alone, whether
// WAV or Ogg, in its window (the movies at different times) or played on
// command (both from its start, to its end).
TEST(Sound, MoviesRecordedAtOnceEachHearTheSoundAtTheirOwnTime) {
    TempFolder folder;
    const std::string oggPath = folder.path.string() + "/tone.ogg";
    struct Case {
        const char* name;
        bool ogg;
        bool timed;
    };
    const Case cases[] = {{"wav window", false, true},
                          {"wav command", false, false},
                          {"ogg window", true, true},
                          {"ogg command", true, false}};
    for (const Case& c : cases) {
        // Six seconds of sound; a window from 10 on.
        Sound* sound = nullptr;
        std::vector<std::int16_t> source;
        if (c.ogg) {
            {
                std::ofstream out(oggPath, std::ios::binary);
                out << sound_test::encodeOgg(
                    2, 44100, 6.0, 300.0,
                    c.timed ? std::vector<std::string>{soundDescription("starttime=\"10\"")}
                            : std::vector<std::string>{});
            }
            source = oggReference(oggPath);
            std::ifstream in(oggPath, std::ios::binary);
            auto* ogg = new SoundOgg;
            ASSERT_EQ(ogg->loadFromMemory(std::string((std::istreambuf_iterator<char>(in)),
                                                      std::istreambuf_iterator<char>()),
                                          folder.path.string()),
                      0);
            sound = ogg;
        } else {
            sound = rampSound(folder, c.timed ? "starttime=\"10\" endtime=\"40\"" : "", 6.0);
        }
        ASSERT_EQ(sound->isTimeDriven(), c.timed) << c.name;
        const auto expected = [&](std::int64_t frame) -> std::int16_t {
            if (c.ogg)
                return std::size_t(2 * frame) < source.size() ? source[std::size_t(2 * frame)] : 0;
            return frame < 6 * 44100 ? rampSample(frame) : 0;
        };
        const int movieA = 0, movieB = 0;
        std::vector<unsigned char> out(4 * 22050);
        HeldAudio held;
        testing::internal::CaptureStderr();
        sound->Idle(5.0);
        if (!c.timed)
            sound->Play();
        testing::internal::GetCapturedStderr();
        Sound::setRecording(&movieA, true);
        Sound::setRecording(&movieB, true);
        // A window's sound: A from its start, B three seconds in (it ends
        // halfway through B's movie). On command: both from its start.
        double timeA = 10.0, timeB = c.timed ? 13.0 : 10.0;
        const std::int64_t startB = c.timed ? 3 * 44100 : 0;
        for (std::int64_t half = 0; half < 14; ++half) {
            for (const int* movie : {&movieA, &movieB}) {
                double& time = movie == &movieA ? timeA : timeB;
                const std::int64_t first = (movie == &movieA ? 0 : startB) + half * 22050;
                Sound::recordAudio(movie, out.data(), out.size(), time, 1.0);
                std::size_t wrong = 0;
                for (std::size_t i = 0; i < 22050; ++i)
                    wrong += leftAt(out, i) != expected(first + std::int64_t(i));
                EXPECT_EQ(wrong, 0u) << c.name << (movie == &movieA ? " A" : " B") << " at "
                                     << double(first) / 44100.0 << " s";
            }
        }
        // Heard to its end on command: no longer playing.
        EXPECT_EQ(sound->isPlaying(), false) << c.name;
        Sound::setRecording(&movieA, false);
        Sound::setRecording(&movieB, false);
        delete sound;
    }
}

// A WAV file of every rate the recorders and cameras write, mono or
// stereo, 16 or 8 bits, is converted to the output rate by interpolating
// between its own frames: heard at its own pitch, each output frame where
// the time says, in a movie (after seeks to any time, and reading on from
// there) and live.
TEST(Sound, EveryWavRateIsConvertedAtItsOwnPitchAndPlace) {
    TempFolder folder;
    struct Case {
        std::uint32_t rate;
        int channels;
        int bits;
    };
    const Case cases[] = {{8000, 1, 16},  {11025, 2, 16}, {16000, 1, 16}, {22050, 2, 16},
                          {32000, 2, 16}, {44100, 1, 16}, {48000, 2, 16}, {96000, 1, 16},
                          {22050, 2, 8},  {48000, 1, 8}};
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.rate) + " Hz " + std::to_string(c.channels) +
                                  " ch " + std::to_string(c.bits) + " bits";
        const std::string name = "steep" + std::to_string(c.rate) + "_" +
                                 std::to_string(c.channels) + "_" + std::to_string(c.bits) + ".wav";
        sound_test::writeSteepWav(folder.path.string() + "/" + name, 5.0, c.rate, c.channels,
                                  c.bits);
        // The file's frame k as the readers get it.
        const auto fileSample = [&](std::int64_t k, bool right) {
            const std::int16_t left = sound_test::steepSample(k);
            const std::int16_t value = right && c.channels > 1 ? std::int16_t(-left) : left;
            return c.bits == 8 ? std::int16_t((value >> 8) * 256) : value;
        };
        // Output frame j from `seconds` into the sound: between the file's
        // frames by linear interpolation.
        const auto outputSample = [&](double seconds, std::int64_t j, bool right) {
            const double x = seconds * c.rate + double(j * std::int64_t(c.rate)) / 44100.0;
            const std::int64_t k = std::int64_t(x);
            const float f = float(x - double(k));
            return std::int16_t(fileSample(k, right) * (1.0f - f) + fileSample(k + 1, right) * f);
        };
        kelp::Xml xml;
        ASSERT_TRUE(xml.parseText("<Object type=\"Sound\" wavfile=\"" + name +
                                  "\" starttime=\"10\" endtime=\"20\"/>"));
        testing::internal::CaptureStderr();
        Sound timed;
        timed.LoadXML(xml, folder.path.string());
        ASSERT_TRUE(xml.parseText("<Object type=\"Sound\" wavfile=\"" + name + "\"/>"));
        Sound command;
        command.LoadXML(xml, folder.path.string());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(timed.hasSample()) << label;
        std::vector<unsigned char> out(4 * 4410);
        HeldAudio held;
        // A movie's buffers at times out of turn (each a seek), and the next
        // one after each.
        for (double seconds : {0.0, 1.2345, 0.25, 3.0001}) {
            double time = 10.0 + seconds;
            for (int buffer = 0; buffer < 2; ++buffer) {
                timed.fillRecordingBuffer(&soundTestMovie, out.data(), out.size(), time, 1.0);
                std::size_t wrong = 0;
                for (std::size_t j = 0; j < 4410; ++j) {
                    const std::int64_t at = std::int64_t(j) + 4410 * buffer;
                    wrong += std::abs(leftAt(out, j) - outputSample(seconds, at, false)) > 1 ||
                             std::abs(rightAt(out, j) - outputSample(seconds, at, true)) > 1;
                }
                EXPECT_EQ(wrong, 0u) << label << " from " << seconds << " s, buffer " << buffer;
            }
        }
        Sound::setRecording(&soundTestMovie, false);
        // Live, played on command from its start.
        testing::internal::CaptureStderr();
        command.Idle(0.0);
        command.Play();
        testing::internal::GetCapturedStderr();
        std::size_t wrong = 0;
        for (int buffer = 0; buffer < 3; ++buffer) {
            command.fillPlaybackBuffer(out.data(), out.size());
            for (std::size_t j = 0; j < 4410; ++j) {
                const std::int64_t at = std::int64_t(j) + 4410 * buffer;
                wrong += std::abs(leftAt(out, j) - outputSample(0.0, at, false)) > 1;
            }
        }
        EXPECT_EQ(wrong, 0u) << label << " live";
        command.Stop();
    }
}

// Past the end of a WAV's sound, a movie (its first look there: the end
// not yet known) and the live output hear silence, also when chunks of
// other data follow the sound in the file.
TEST(Sound, PastTheEndOfTheSoundIsSilentWhateverFollowsIt) {
    TempFolder folder;
    const std::string path = folder.path.string() + "/tail.wav";
    sound_test::writeSteepWav(path, 1.0, 48000, 2, 16);
    {
        // A LIST chunk of loud bytes after the data; the RIFF size grows.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0, std::ios::end);
        const std::string tail = "LIST" + std::string("\x00\x40\x00\x00", 4) + std::string(16384, '\x7f');
        file.write(tail.data(), std::streamsize(tail.size()));
        const std::uint32_t riff = std::uint32_t(file.tellp()) - 8;
        file.seekp(4);
        const char size[4] = {char(riff & 0xff), char((riff >> 8) & 0xff), char((riff >> 16) & 0xff),
                              char(riff >> 24)};
        file.write(size, 4);
    }
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText(
        "<Object type=\"Sound\" wavfile=\"tail.wav\" starttime=\"10\" endtime=\"20\"/>"));
    testing::internal::CaptureStderr();
    Sound sound;
    sound.LoadXML(xml, folder.path.string());
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(sound.hasSample());
    std::vector<unsigned char> out(4 * 4410);
    HeldAudio held;
    for (double at : {11.05, 12.0, 10.999}) {
        double time = at;
        sound.fillRecordingBuffer(&soundTestMovie, out.data(), out.size(), time, 1.0);
        std::size_t loud = 0;
        for (std::size_t i = at < 11.0 ? 100 : 0; i < 4410; ++i)
            loud += leftAt(out, i) != 0;
        EXPECT_EQ(loud, 0u) << at;
    }
    Sound::setRecording(&soundTestMovie, false);
    testing::internal::CaptureStderr();
    sound.Idle(11.5);
    testing::internal::GetCapturedStderr();
    sound.fillPlaybackBuffer(out.data(), out.size());
    EXPECT_TRUE(soundSilent(out));
}

TEST(Sound, MixerPlaysTheSoundSampleExact) {
    TempFolder folder;
    Sound* sound = rampSound(folder, "starttime=\"10\" endtime=\"20\"");
    const SdlMixerLibrary* mixer = SdlMixerLibrary::get();
    SoundTap tap;
    mixer->SetPostMix(&SoundTap::take, &tap);
    // A current sound that does not play: silence.
    std::vector<unsigned char> heard = tap.await([](const std::vector<unsigned char>& b) {
        return b.size() >= 44100;
    });
    ASSERT_FALSE(heard.empty()) << "the mixer's thread does not run";
    EXPECT_TRUE(soundSilent(heard));
    testing::internal::CaptureStderr();
    sound->Idle(13.0);
    testing::internal::GetCapturedStderr();
    // The first sound heard starts 3 s into the file, exactly.
    std::vector<unsigned char> playing;
    for (int i = 0; i < 500 && playing.size() < 4 * 2048; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<unsigned char> chunk = tap.drain();
        if (playing.empty()) {
            std::size_t first = 0;
            while (first + 4 <= chunk.size() && leftAt(chunk, first / 4) == 0)
                first += 4;
            chunk.erase(chunk.begin(), chunk.begin() + std::ptrdiff_t(first));
        }
        playing.insert(playing.end(), chunk.begin(), chunk.end());
    }
    ASSERT_GE(playing.size(), 4u * 2048);
    for (std::size_t i = 0; i < 2048; ++i) {
        ASSERT_EQ(leftAt(playing, i), rampSample(3 * 44100 + std::int64_t(i))) << i;
        ASSERT_EQ(rightAt(playing, i), -rampSample(3 * 44100 + std::int64_t(i))) << i;
    }
    sound->Stop();
    tap.drain();
    heard = tap.await([](const std::vector<unsigned char>& b) { return soundSilent(b); });
    EXPECT_FALSE(heard.empty());
    mixer->SetPostMix(nullptr, nullptr);
    delete sound;
}

TEST(SoundOgg, CommentDescribesPlaceAndTime) {
    const std::string wav = "wavfile=\"elsewhere.wav\" ";
    struct Case {
        std::vector<std::string> comments;
        bool timeDriven;
        double start, end;
        float pointSize;
    };
    const Case cases[] = {
        {{soundDescription("starttime=\"100\" pointsize=\"4\"")}, true, 100.0, 130.0, 4.0f},
        {{soundDescription("starttime=\"100\" endtime=\"120\"")}, true, 100.0, 120.0, 0.0f},
        {{soundDescription("starttime=\"5\""), soundDescription("starttime=\"50\"")},
         true, 50.0, 80.0, 0.0f},
        {{soundDescription("starttime=\"7\""), "kelp="}, true, 7.0, 37.0, 0.0f},
        {{"kelp="}, false, 0.0, 0.0, 0.0f},
        {{"TITLE=plain"}, false, 0.0, 0.0, 0.0f},
        {{"kelp=<Scene><Object type=\"Sound\" starttime=\"3\"/></Scene>"}, false, 0.0, 0.0, 0.0f},
        {{"kelp=<TQ><Object type=\"Other\" starttime=\"3\"/></TQ>"}, false, 0.0, 0.0, 0.0f},
        {{"kelp=<TQ><Object"}, false, 0.0, 0.0, 0.0f},
        {{soundDescription(wav + "pointsize=\"2\"")}, false, 0.0, 0.0, 2.0f},
    };
    for (const Case& c : cases) {
        const std::string bytes = sound_test::encodeOgg(1, 8000, 30.0, 440.0, c.comments);
        testing::internal::CaptureStderr();
        SoundOgg sound;
        const int loaded = sound.loadFromMemory(bytes, "/nowhere");
        testing::internal::GetCapturedStderr();
        const std::string label = c.comments.front();
        ASSERT_EQ(loaded, 0) << label;
        EXPECT_TRUE(sound.isStreamOpen());
        EXPECT_NEAR(sound.getStreamSeconds(), 30.0, 1e-6) << label;
        EXPECT_EQ(sound.isTimeDriven(), c.timeDriven) << label;
        EXPECT_DOUBLE_EQ(sound.getStartTime(), c.start) << label;
        EXPECT_NEAR(sound.getEndTime(), c.end, 1e-6) << label;
        EXPECT_EQ(sound.getPointSize(), c.pointSize) << label;
        EXPECT_FALSE(sound.hasSample()) << label;
    }
    // Not Ogg Vorbis at all.
    for (const std::string& bytes : {std::string(), std::string("OggS but nothing"),
                                     std::string(4096, 'x')}) {
        SoundOgg sound;
        testing::internal::CaptureStderr();
        EXPECT_EQ(sound.loadFromMemory(bytes, "/nowhere"), 1);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(sound.isStreamOpen());
    }
}

TEST(SoundOgg, LoadsAsAFileTypeAndFollowsTheTime) {
    TempFolder folder;
    const std::string path = folder.path.string() + "/call.ogg";
    {
        std::ofstream out(path, std::ios::binary);
        out << sound_test::encodeOgg(
            2, 44100, 3.0, 440.0,
            {soundDescription("starttime=\"100\" label=\"call\" local_origin=\"5 6 7\"")});
    }
    TclScene tcl;
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject {" + path + "}"), TCL_OK) << tcl.result;
    tcl.eval("tq loadobject {" + folder.path.string() + "/absent.ogg}");
    testing::internal::GetCapturedStderr();
    auto* sound = tcl.find<SoundOgg>("call");
    ASSERT_NE(sound, nullptr);
    EXPECT_DOUBLE_EQ(sound->getPosition()[0], 5.0);
    EXPECT_NEAR(sound->getEndTime(), 103.0, 1e-6);
    EXPECT_DOUBLE_EQ(sound->getBounds().start, 100.0);
    EXPECT_NEAR(sound->getBounds().end, 103.0, 1e-6);
    sound->Idle(50.0);
    EXPECT_FALSE(sound->isPlaying());
    sound->Idle(101.0);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_EQ(Sound::getCurrent(), sound);
    sound->Idle(104.0);
    EXPECT_FALSE(sound->isPlaying());
    ASSERT_EQ(tcl.eval("tq tellObject call play"), TCL_OK);
    EXPECT_TRUE(sound->isPlaying());
    ASSERT_EQ(tcl.eval("tq tellObject call stop"), TCL_OK);
    EXPECT_FALSE(sound->isPlaying());
}

TEST(SoundOgg, ConvertsByInterpolationAcrossBuffers) {
    TempFolder folder;
    struct Case {
        int channels;
        long rate;
    };
    const Case cases[] = {{1, 22050}, {2, 48000}, {3, 11025}};
    for (const Case& c : cases) {
        const std::string path = folder.path.string() + "/tone" + std::to_string(c.rate) + ".ogg";
        {
            std::ofstream out(path, std::ios::binary);
            out << sound_test::encodeOgg(c.channels, c.rate, 2.0, 300.0, {});
        }
        const std::vector<std::int16_t> source = oggReference(path);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SoundOgg sound;
        ASSERT_EQ(sound.loadFromMemory(bytes, folder.path.string()), 0);
        EXPECT_EQ(sound.getChannels(), c.channels);
        const std::size_t frames = 6000;
        std::vector<unsigned char> whole(4 * frames), parts(4 * frames);
        {
            HeldAudio held;
            sound.Idle(0.0);
            testing::internal::CaptureStderr();
            sound.Play();
            testing::internal::GetCapturedStderr();
            ASSERT_TRUE(sound.isPlaying());
            // Live: three buffers of uneven size, one after another.
            sound.fillPlaybackBuffer(parts.data(), 4 * 1000);
            sound.fillPlaybackBuffer(parts.data() + 4 * 1000, 4 * 2333);
            sound.fillPlaybackBuffer(parts.data() + 4 * 3333, 4 * (frames - 3333));
            // Recorded: played again, one buffer from the start.
            sound.Stop();
            testing::internal::CaptureStderr();
            sound.Play();
            testing::internal::GetCapturedStderr();
            double time = sound.getStartTime();
            sound.fillRecordingBuffer(&soundTestMovie, whole.data(), whole.size(), time, 1.0);
            sound.Stop();
        }
        EXPECT_EQ(parts, whole) << c.rate;
        const std::size_t cs = std::size_t(c.channels);
        for (std::size_t i = 0; i < frames; ++i) {
            const double x = double(std::int64_t(i) * c.rate) / 44100.0;
            const std::size_t k = std::size_t(x);
            const float f = float(x - double(k));
            ASSERT_LT((k + 1) * cs + 1, source.size());
            const std::int16_t left =
                std::int16_t(source[k * cs] * (1.0f - f) + source[(k + 1) * cs] * f);
            const std::int16_t right =
                cs < 2 ? left
                       : std::int16_t(source[k * cs + 1] * (1.0f - f) + source[(k + 1) * cs + 1] * f);
            ASSERT_EQ(leftAt(whole, i), left) << c.rate << " " << i;
            ASSERT_EQ(rightAt(whole, i), right) << c.rate << " " << i;
        }
    }
}

TEST(SoundOgg, RecordingFollowsTheMoviesTimeThroughTheWindow) {
    TempFolder folder;
    const std::string path = folder.path.string() + "/window.ogg";
    {
        std::ofstream out(path, std::ios::binary);
        out << sound_test::encodeOgg(2, 44100, 3.0, 300.0, {soundDescription("starttime=\"100\"")});
    }
    const std::vector<std::int16_t> source = oggReference(path);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SoundOgg sound;
    ASSERT_EQ(sound.loadFromMemory(bytes, folder.path.string()), 0);
    ASSERT_TRUE(sound.isTimeDriven());
    std::vector<unsigned char> out(176400);
    HeldAudio held;
    // The scene time stands before the window: the live sound is silent,
    // while the movie's time opens it halfway through a second.
    sound.Idle(50.0);
    ASSERT_FALSE(sound.isPlaying());
    double time = 99.5;
    sound.fillRecordingBuffer(&soundTestMovie, out.data(), out.size(), time, 1.0);
    EXPECT_DOUBLE_EQ(time, 100.5);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < 44100; ++i)
        wrong += i < 22050 ? leftAt(out, i) != 0 : leftAt(out, i) != source[2 * (i - 22050)];
    EXPECT_EQ(wrong, 0u);
    // Past the window (its end is the stream's), silence.
    time = 103.5;
    sound.fillRecordingBuffer(&soundTestMovie, out.data(), out.size(), time, 1.0);
    EXPECT_TRUE(soundSilent(out));
}

TEST(SoundOgg, SilencePastTheEndWhileTimeGoesOn) {
    SoundOgg sound;
    const std::string bytes = sound_test::encodeOgg(1, 22050, 0.5, 300.0, {});
    ASSERT_EQ(sound.loadFromMemory(bytes, "/nowhere"), 0);
    std::vector<unsigned char> out(17640);
    HeldAudio held;
    sound.Idle(0.0);
    sound.Play();
    for (int i = 0; i < 8; ++i) {
        sound.Idle(0.1 * i);
        sound.fillPlaybackBuffer(out.data(), out.size());
    }
    EXPECT_NEAR(sound.getPlayPosition(), 0.8, 1e-9);
    EXPECT_TRUE(soundSilent(out));
    EXPECT_TRUE(sound.isPlaying());
    double time = 0.9;
    sound.fillRecordingBuffer(&soundTestMovie, out.data(), out.size(), time, 3.0);
    EXPECT_DOUBLE_EQ(time, 1.2);
    EXPECT_TRUE(soundSilent(out));
    sound.Stop();
}
