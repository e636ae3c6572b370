/*
 * Loads the vorbisfile shared library at the first get() and gives callers one shared table of its
 * functions, or null when the library or one of the needed functions cannot be found. A missing
 * library therefore does not stop the program from starting.
 */
#include "engine/base/VorbisFileLibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

template <typename Pointer>
bool resolve(void* handle, const char* name, Pointer& into) {
    into = reinterpret_cast<Pointer>(dlsym(handle, name));
    if (!into)
        std::fprintf(stderr, "vorbisfile: the library has no %s\n", name);
    return into != nullptr;
}

const VorbisFileLibrary* open() {
    // RTLD_NOW has undefined functions bound here, so a broken library fails at opening rather
    // than in a later call. The handle stays open because the table points into the library.
    void* handle = dlopen("libvorbisfile.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "vorbisfile: %s\n", dlerror());
        return nullptr;
    }
    static VorbisFileLibrary library;
    VorbisFileLibrary& l = library;
    const bool complete = resolve(handle, "ov_open_callbacks", l.open_callbacks) &&
                          resolve(handle, "ov_clear", l.clear) &&
                          resolve(handle, "ov_comment", l.comment) &&
                          resolve(handle, "ov_info", l.info) &&
                          resolve(handle, "ov_time_total", l.time_total) &&
                          resolve(handle, "ov_time_seek", l.time_seek) &&
                          resolve(handle, "ov_pcm_seek", l.pcm_seek) &&
                          resolve(handle, "ov_raw_seek", l.raw_seek) &&
                          resolve(handle, "ov_read", l.read);
    return complete ? &library : nullptr;
}

}  // namespace

const VorbisFileLibrary* VorbisFileLibrary::get() {
    static const VorbisFileLibrary* const library = open();
    return library;
}
