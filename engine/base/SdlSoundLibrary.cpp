/*
 * Opens the SDL_sound shared library at the first get(), looks up its functions and starts it, in
 * that order, after SDL itself has been opened. Callers share one table of function pointers,
 * which they get only when every step has succeeded.
 */
#include "engine/base/SdlSoundLibrary.h"

#include <dlfcn.h>

#include <cstdio>

#include "engine/base/SdlLibrary.h"

namespace {

template <typename Pointer>
bool resolve(void* handle, const char* name, Pointer& into) {
    into = reinterpret_cast<Pointer>(dlsym(handle, name));
    if (!into)
        std::fprintf(stderr, "SDL_sound: the library has no %s\n", name);
    return into != nullptr;
}

const SdlSoundLibrary* open() {
    if (!SdlLibrary::get())
        return nullptr;
    void* handle = dlopen("libSDL_sound-1.0.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "SDL_sound: %s\n", dlerror());
        return nullptr;
    }
    static SdlSoundLibrary library;
    SdlSoundLibrary& l = library;
    const bool complete = resolve(handle, "Sound_Init", l.Init) &&
                          resolve(handle, "Sound_GetError", l.GetError) &&
                          resolve(handle, "Sound_NewSample", l.NewSample) &&
                          resolve(handle, "Sound_NewSampleFromFile", l.NewSampleFromFile) &&
                          resolve(handle, "Sound_FreeSample", l.FreeSample) &&
                          resolve(handle, "Sound_SetBufferSize", l.SetBufferSize) &&
                          resolve(handle, "Sound_Decode", l.Decode) &&
                          resolve(handle, "Sound_Rewind", l.Rewind) &&
                          resolve(handle, "Sound_Seek", l.Seek) &&
                          resolve(handle, "Sound_AvailableDecoders", l.AvailableDecoders);
    if (!complete)
        return nullptr;
    // Sound_Init answers zero on failure. It can be called, and its error text fetched, only now
    // that both pointers are known to be set.
    if (!l.Init()) {
        std::fprintf(stderr, "SDL_sound: %s\n", l.GetError());
        return nullptr;
    }
    return &library;
}

}  // namespace

const SdlSoundLibrary* SdlSoundLibrary::get() {
    // The static keeps a null answer as well, so a failed opening is neither tried nor reported
    // again.
    static const SdlSoundLibrary* const library = open();
    return library;
}
