/*
 * Loads SDL 1.2 at run time and hands out one shared table of its entry points. The first get()
 * opens the library, resolves the functions and starts SDL without any subsystem; a failure at any
 * of these steps is printed to stderr and gives null.
 */
#include "engine/base/SdlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

const SdlLibrary* opened = nullptr;

void quitAtExit() { opened->Quit(); }

// Finds one entry point; false (said) when the library lacks it.
template <typename Pointer>
bool resolve(void* handle, const char* name, Pointer& into) {
    into = reinterpret_cast<Pointer>(dlsym(handle, name));
    if (!into)
        std::fprintf(stderr, "SDL: the library has no %s\n", name);
    return into != nullptr;
}

const SdlLibrary* open() {
    void* handle = dlopen("libSDL-1.2.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "SDL: %s\n", dlerror());
        return nullptr;
    }
    static SdlLibrary library;
    SdlLibrary& l = library;
    // The chain stops at the first missing name, so only that one is reported and the pointers
    // after it are not looked up.
    const bool complete =
        resolve(handle, "SDL_Init", l.Init) && resolve(handle, "SDL_Quit", l.Quit) &&
        resolve(handle, "SDL_InitSubSystem", l.InitSubSystem) &&
        resolve(handle, "SDL_QuitSubSystem", l.QuitSubSystem) &&
        resolve(handle, "SDL_WasInit", l.WasInit) && resolve(handle, "SDL_GetError", l.GetError) &&
        resolve(handle, "SDL_NumJoysticks", l.NumJoysticks) &&
        resolve(handle, "SDL_JoystickName", l.JoystickName) &&
        resolve(handle, "SDL_JoystickOpen", l.JoystickOpen) &&
        resolve(handle, "SDL_JoystickClose", l.JoystickClose) &&
        resolve(handle, "SDL_JoystickNumAxes", l.JoystickNumAxes) &&
        resolve(handle, "SDL_JoystickNumButtons", l.JoystickNumButtons) &&
        resolve(handle, "SDL_JoystickNumHats", l.JoystickNumHats) &&
        resolve(handle, "SDL_JoystickUpdate", l.JoystickUpdate) &&
        resolve(handle, "SDL_JoystickGetAxis", l.JoystickGetAxis) &&
        resolve(handle, "SDL_JoystickGetButton", l.JoystickGetButton) &&
        resolve(handle, "SDL_JoystickGetHat", l.JoystickGetHat) &&
        resolve(handle, "SDL_LockAudio", l.LockAudio) &&
        resolve(handle, "SDL_UnlockAudio", l.UnlockAudio);
    if (!complete)
        return nullptr;
    if (l.Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "SDL: %s\n", l.GetError());
        return nullptr;
    }
    opened = &library;
    // Registered only once `opened` is set, since quitAtExit() calls through it. The handle is not
    // closed here, so SDL's code stays mapped for that call.
    std::atexit(quitAtExit);
    return opened;
}

}  // namespace

const SdlLibrary* SdlLibrary::get() {
    // The result of the first call is kept even when it is null: a failed load is not tried again.
    static const SdlLibrary* const library = open();
    return library;
}
