// Ogg sounds loaded from bytes in memory: the Ogg and Vorbis headers, the
// "kelp=" comments and the scene XML in them, then playing and recording
// buffers of lengths and at times taken from the input, through the
// converter to 44100 Hz stereo. An embedded wavfile is never opened.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acoustics/SoundOgg.h"
#include "engine/base/SdlLibrary.h"
#include "fuzz/FuzzSupport.h"

// Memory that the sound libraries' module player keeps until the process
// ends (as cmake/lsan.supp lists it for the sanitizer build); a leak of
// ours still shows.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmikmod.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietReaders();
    if (size < 2)
        return 0;
    // The first two bytes choose the buffers; the rest is the file.
    const std::size_t length = 4 + (std::size_t(data[0]) << 6) + (data[1] & 3);
    const double jump = double(data[1] >> 2);
    SoundOgg sound;
    if (sound.loadFromMemory(std::string(reinterpret_cast<const char*>(data + 2), size - 2),
                             fuzz::ScratchFolder::get().path()) != 0)
        return 0;
    if (!sound.isStreamOpen() || sound.hasSample())
        std::abort();
    std::vector<unsigned char> out(length);
    sound.Idle(sound.getStartTime());
    sound.Play();
    for (int i = 0; i < 3; ++i) {
        sound.Idle(sound.getStartTime() + jump * i);
        // As the mixer's thread would, under the audio lock.
        const SdlLibrary* sdl = SdlLibrary::get();
        if (sdl)
            sdl->LockAudio();
        Sound::musicHook(nullptr, out.data(), int(out.size()));
        if (sdl)
            sdl->UnlockAudio();
    }
    // Two movies at once, taking their buffers in turn, each with its own
    // reader: both hear the same at the same time. They record as the
    // recorder's do: the live output (the mixer's thread) keeps still.
    std::vector<unsigned char> other(length);
    int movies[2];
    for (int& movie : movies)
        Sound::setRecording(&movie, true);
    double time = sound.getStartTime() - 1.0;
    for (int i = 0; i < 2; ++i) {
        const double before = time;
        double otherTime = time;
        sound.fillRecordingBuffer(&movies[0], out.data(), out.size(), time, 1.5);
        sound.fillRecordingBuffer(&movies[1], other.data(), other.size(), otherTime, 1.5);
        if (!(time > before) || otherTime != time || out != other)
            std::abort();
        time += jump;
    }
    for (int& movie : movies)
        Sound::setRecording(&movie, false);
    return 0;
}
