// SDL_sound 1.0 (the sound objects' decoder), opened with the first sound
// instead of linked into the program; SDL itself comes first, through
// SdlLibrary. Started (Sound_Init) once, when opened.
#pragma once

#include <SDL/SDL.h>
#include <SDL/SDL_sound.h>

struct SdlSoundLibrary {
    // The opened and started library, or null when it (or SDL) cannot be
    // opened (said once on the standard error stream).
    static const SdlSoundLibrary* get();

    // The entry points the program uses, named after SDL_sound's without
    // "Sound_".
    decltype(&::Sound_Init) Init;
    decltype(&::Sound_GetError) GetError;
    decltype(&::Sound_NewSample) NewSample;
    decltype(&::Sound_NewSampleFromFile) NewSampleFromFile;
    decltype(&::Sound_FreeSample) FreeSample;
    decltype(&::Sound_SetBufferSize) SetBufferSize;
    decltype(&::Sound_Decode) Decode;
    decltype(&::Sound_Rewind) Rewind;
    decltype(&::Sound_Seek) Seek;
    decltype(&::Sound_AvailableDecoders) AvailableDecoders;
};
