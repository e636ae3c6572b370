// The mixer's music hook, shared by everything that feeds sound to it
// (movie textures, sound objects): SDL_mixer has one hook, so the last
// source to install is heard and the ones before are silenced. Each
// releases only its own: a release after another source took the hook
// changes nothing. Changes are made under SDL's audio lock, so that once
// release returns the audio thread is not inside the source's fill and
// will not call it again; a source releases before it frees what its fill
// reads.
#pragma once

class MusicHook {
public:
    // Fills `length` bytes of the mixer's output format.
    using Fill = void (*)(void* source, unsigned char* stream, int length);

    // Makes `fill` (with `source`) the mixer's music; a token to release it
    // with, or 0 when the mixer is not open.
    static unsigned install(Fill fill, void* source);
    // Stops the token's fill being called, when it is still the one
    // installed; nothing otherwise (0 included).
    static void release(unsigned token);
    // Whether the token's fill is the one installed.
    static bool isInstalled(unsigned token);
};
