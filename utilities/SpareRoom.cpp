/*
 * Reserves address space with an inaccessible mapping and unmaps it on request, when the holder
 * ends, or inside operator new's failure handler. Each covering holder saves the room and handler
 * in force before it and restores both in its destructor, so covering holders must end in the
 * reverse order of their coverTeardown calls. One mutex guards this chain and the giving back.
 */
#include "utilities/SpareRoom.h"

#include <sys/mman.h>

#include <exception>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The holder whose room covers a teardown now; the mutex keeps another
// thread's failing allocation from letting the room go twice.
SpareRoom* coveringRoom = nullptr;
std::mutex& roomMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

SpareRoom::SpareRoom(std::size_t wanted, std::size_t least) {
    // Wanted 64 and least 10 tries 64, 32 and 16; the test for 0 ends the halving when least is 0.
    for (std::size_t bytes = wanted; bytes >= least && bytes > 0; bytes /= 2) {
        void* mapped =
            mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped != MAP_FAILED) {
            place = mapped;
            size = bytes;
            return;
        }
    }
}

SpareRoom::~SpareRoom() {
    if (covering) {
        // This lock must end before release(), which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(roomMutex());
        std::set_new_handler(handlerBefore);
        coveringRoom = coveredBefore;
    }
    release();
}

void SpareRoom::release() {
    std::lock_guard<std::mutex> lock(roomMutex());
    if (!place)
        return;
    munmap(place, size);
    place = nullptr;
    size = 0;
}

void SpareRoom::coverTeardown() {
    std::lock_guard<std::mutex> lock(roomMutex());
    if (covering)
        return;
    covering = true;
    coveredBefore = coveringRoom;
    coveringRoom = this;
    handlerBefore = std::set_new_handler(&SpareRoom::allocationFailed);
}

void SpareRoom::teardownBegun() {
    std::lock_guard<std::mutex> lock(roomMutex());
    if (coveringRoom)
        coveringRoom->failed = true;
}

// operator new's handler while a room covers: returning makes it try again.
void SpareRoom::allocationFailed() {
    {
        std::lock_guard<std::mutex> lock(roomMutex());
        SpareRoom* room = coveringRoom;
        // With no exception in flight, the first failure only sets failed and throws; the next one
        // gets the room, after which place is null and failures throw again.
        if (room && (room->failed || std::uncaught_exceptions() > 0) && room->place) {
            munmap(room->place, room->size);
            room->place = nullptr;
            room->size = 0;
            return;
        }
        if (room)
            room->failed = true;
    }
    throw std::bad_alloc();
}

void SpareRoom::giveBackFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
