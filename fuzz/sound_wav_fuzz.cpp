// WAV sounds named by a scene element: the input is the file, which the
// sound opens through SDL_sound once the library reads it as WAV (the
// decoder its name asks for) and the format its header gives (channels,
// sample rate) is one the library's conversion to 44100 Hz stereo takes; a
// sound that opens is then played and recorded in buffers of lengths and
// at times taken from the input, with the seeks they bring.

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
    // Two movies at once, each at its own time.
    int movies[2];
    for (int& movie : movies)
        Sound::setRecording(&movie, true);
    double time = 10.0 + jump;
    for (int i = 0; i < 3; ++i) {
        const double before = time;
        Sound::recordAudio(&movies[i % 2], out.data(), out.size(), time, 1.0);
        // A recording always moves the time on.
        if (!(time > before))
            std::abort();
        time -= jump;
    }
    for (int& movie : movies)
        Sound::setRecording(&movie, false);
    return 0;
}
