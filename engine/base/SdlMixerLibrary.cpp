/*
 * Opens the SDL_mixer shared library the first time get() is called and fills a table of function
 * pointers from it. SDL comes first, then the mixer, then its symbols one by one; a failure at any
 * step leaves get() answering null for the rest of the run.
 */
#include "engine/base/SdlMixerLibrary.h"

#include <dlfcn.h>

#include <cstdio>

#include "engine/base/SdlLibrary.h"

namespace {

template <typename Pointer>
bool resolve(void* handle, const char* name, Pointer& into) {
    into = reinterpret_cast<Pointer>(dlsym(handle, name));
    if (!into)
        std::fprintf(stderr, "SDL_mixer: the library has no %s\n", name);
    return into != nullptr;
}

const SdlMixerLibrary* open() {
    // The mixer stands on SDL, started the program's way.
    if (!SdlLibrary::get())
        return nullptr;
    void* handle = dlopen("libSDL_mixer-1.2.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "SDL_mixer: %s\n", dlerror());
        return nullptr;
    }
    static SdlMixerLibrary library;
    SdlMixerLibrary& l = library;
    // The chain stops at the first symbol not found, so at most one missing name is printed.
    const bool complete = resolve(handle, "Mix_OpenAudio", l.OpenAudio) &&
                          resolve(handle, "Mix_CloseAudio", l.CloseAudio) &&
                          resolve(handle, "Mix_QuerySpec", l.QuerySpec) &&
                          resolve(handle, "Mix_HookMusic", l.HookMusic) &&
                          resolve(handle, "Mix_SetPostMix", l.SetPostMix);
    return complete ? &library : nullptr;
}

}  // namespace

const SdlMixerLibrary* SdlMixerLibrary::get() {
    static const SdlMixerLibrary* const library = open();
    return library;
}
