// SDL 1.2, opened when first used instead of linked into the program: the
// library brings the sound servers' and terminal graphics' libraries with
// it, which start-up and a session without a joystick never need. Opening
// it starts SDL as the program always has (without SDL's crash handler) and
// has SDL_Quit run at exit.
#pragma once

#include <SDL/SDL.h>

struct SdlLibrary {
    // The opened and started library, or null when it cannot be opened or
    // started (said once on the standard error stream).
    static const SdlLibrary* get();

    // The entry points the program uses, named after SDL's without "SDL_".
    decltype(&::SDL_Init) Init;
    decltype(&::SDL_Quit) Quit;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_WasInit) WasInit;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_NumJoysticks) NumJoysticks;
    decltype(&::SDL_JoystickName) JoystickName;
    decltype(&::SDL_JoystickOpen) JoystickOpen;
    decltype(&::SDL_JoystickClose) JoystickClose;
    decltype(&::SDL_JoystickNumAxes) JoystickNumAxes;
    decltype(&::SDL_JoystickNumButtons) JoystickNumButtons;
    decltype(&::SDL_JoystickNumHats) JoystickNumHats;
    decltype(&::SDL_JoystickUpdate) JoystickUpdate;
    decltype(&::SDL_JoystickGetAxis) JoystickGetAxis;
    decltype(&::SDL_JoystickGetButton) JoystickGetButton;
    decltype(&::SDL_JoystickGetHat) JoystickGetHat;
    // Held while the audio thread runs its callback: what the callback
    // reads changes only under it.
    decltype(&::SDL_LockAudio) LockAudio;
    decltype(&::SDL_UnlockAudio) UnlockAudio;
};
