// WAV sounds named by a scene element: the input is the file, which the
// sound opens through SDL_sound once the library reads it as WAV (the
// decoder its name asks for) and the format its header gives (channels,
// sample rate) is one the library's conversion to 16-bit samples and the
// readers' to 44100 Hz stereo take; a sound that opens is then played and
// recorded by two movies at once in buffers of lengths and at times taken
// from the input, with the seeks they bring.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "acoustics/Sound.h"
#include "engine/base/SdlLibrary.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"

// Memory that the sound libraries' module player keeps until the process
// ends (as cmake/lsan.supp lists it for the sanitizer build), and the
// frames SDL_sound's MP3 decoder keeps of a file it tries and gives up on
// (a file that is no WAV goes to every decoder): theirs, named by the
// decoder's own function, so that a sample of ours left unfreed still
// shows.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libmikmod.so\nleak:decodeMP3\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietReaders();
    if (size < 2)
        return 0;
    // The first two bytes choose the buffers; the rest is the file.
    const std::size_t length = 4 + (std::size_t(data[0]) << 6) + (data[1] & 3);
    const double jump = double(data[1] >> 2) / 8.0;
    fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
    scratch.write("sound.wav", data + 2, size - 2);
    kelp::Xml xml;
    if (!xml.parseText("<Object type=\"Sound\" wavfile=\"sound.wav\" starttime=\"10\" "
                       "endtime=\"100\"/>"))
        std::abort();
    Sound sound;
    sound.LoadXML(xml, scratch.path());
    if (!sound.hasSample())
        return 0;
    std::vector<unsigned char> out(length);
    const SdlLibrary* sdl = SdlLibrary::get();
    for (int i = 0; i < 4; ++i) {
        sound.Idle(10.0 + jump * i);
        // As the mixer's thread would, under the audio lock.
        if (sdl)
            sdl->LockAudio();
        Sound::musicHook(nullptr, out.data(), int(out.size()));
        if (sdl)
            sdl->UnlockAudio();
    }
    // Two movies at once, taking their buffers in turn: each has its own
    // reader, so that both hear the same at the same time, wherever the
    // other read last.
    int movies[2];
    for (int& movie : movies)
        Sound::setRecording(&movie, true);
    std::vector<unsigned char> other(length);
    double time = 10.0 + jump;
    for (int i = 0; i < 3; ++i) {
        const double before = time;
        double otherTime = time;
        Sound::recordAudio(&movies[0], out.data(), out.size(), time, 1.0);
        Sound::recordAudio(&movies[1], other.data(), other.size(), otherTime, 1.0);
        // A recording always moves the time on.
        if (!(time > before) || otherTime != time || out != other)
            std::abort();
        time -= jump;
    }
    for (int& movie : movies)
        Sound::setRecording(&movie, false);
    return 0;
}
