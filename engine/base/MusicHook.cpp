#include "engine/base/MusicHook.h"

#include "engine/base/SdlLibrary.h"
#include "engine/base/SdlMixerLibrary.h"

namespace {

struct Installed {
    MusicHook::Fill fill = nullptr;
    void* source = nullptr;
    unsigned token = 0;
};

// Read by the audio thread under SDL's audio lock; written under it.
Installed current;
unsigned nextToken = 1;

// The mixer's one hook: passes the buffer to the installed fill, or leaves
// it silent.
void mixMusic(void*, Uint8* stream, int length) {
    if (current.fill)
        current.fill(current.source, stream, length);
}

}  // namespace

unsigned MusicHook::install(Fill fill, void* source) {
    const SdlMixerLibrary* mixer = SdlMixerLibrary::get();
    const SdlLibrary* sdl = SdlLibrary::get();
    if (!mixer || !sdl || !fill)
        return 0;
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (mixer->QuerySpec(&frequency, &format, &channels) == 0)
        return 0;
    sdl->LockAudio();
    const unsigned token = nextToken++;
    current = Installed{fill, source, token};
    sdl->UnlockAudio();
    // The mixer forgets its hook when it is closed and opened again.
    mixer->HookMusic(&mixMusic, nullptr);
    return token;
}

void MusicHook::release(unsigned token) {
    if (token == 0)
        return;
    const SdlLibrary* sdl = SdlLibrary::get();
    if (!sdl)
        return;
    sdl->LockAudio();
    if (current.token == token)
        current = Installed{};
    sdl->UnlockAudio();
}

bool MusicHook::isInstalled(unsigned token) { return token != 0 && current.token == token; }
