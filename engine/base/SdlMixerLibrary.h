// SDL_mixer 1.2, opened with the first movie instead of linked into the
// program (SDL itself comes first, through SdlLibrary). The mixer counts
// its openings: every successful openAudio is matched by one closeAudio.
#pragma once

#include <SDL/SDL.h>
#include <SDL_mixer.h>

struct SdlMixerLibrary {
    // The opened library, or null when it (or SDL) cannot be opened (said
    // once on the standard error stream).
    static const SdlMixerLibrary* get();

    // The entry points the program uses, named after SDL_mixer's without
    // "Mix_".
    decltype(&::Mix_OpenAudio) OpenAudio;
    decltype(&::Mix_CloseAudio) CloseAudio;
    decltype(&::Mix_QuerySpec) QuerySpec;
    decltype(&::Mix_HookMusic) HookMusic;
    // A tap on the mixed output (tests listen to what is played).
    decltype(&::Mix_SetPostMix) SetPostMix;
};
