// Room in the address space held back while something that may take all
// there is runs (a file's load), so that what comes after it finds some:
// under an address-space limit, a load that ran the process up to the
// limit left nothing for what needs fresh mappings next (a GL driver
// compiling a new kind of drawing, a dialog, the next small file), and the
// process ended there. The room is mapped without access and without
// backing store: it costs address space only, and is given back when the
// holder ends or lets it go.
#pragma once

#include <cstddef>
#include <new>

class SpareRoom {
public:
    // Holds back the bytes wanted when the address space has them, else
    // half as many, and so on down to the least (then none).
    SpareRoom(std::size_t wanted, std::size_t least);
    ~SpareRoom();
    SpareRoom(const SpareRoom&) = delete;
    SpareRoom& operator=(const SpareRoom&) = delete;

    // The bytes held back (0 when there was not the least left).
    std::size_t held() const { return size; }
    // Gives the room back now.
    void release();

    // From now until the holder ends, the room also covers the way back
    // from a failure: once an allocation has failed (the load is refused,
    // or `teardownBegun` says so) or while an exception unwinds, an
    // allocation that fails gets the room back and tries again, so that a
    // destructor that must allocate (a death told to watchers) does not end
    // the process. The first failure throws as ever; so does one after the
    // room has gone.
    void coverTeardown();
    // Said when a failure was caught without an allocation failing here (a
    // large array refused by its own mapping): what follows is teardown.
    static void teardownBegun();

    // Gives the memory freed so far back to the system where the allocator
    // can (the free end of its heap): freed memory otherwise stays mapped,
    // taken from the address space, for the allocator's own reuse only.
    static void giveBackFreed();

private:
    static void allocationFailed();

    void* place = nullptr;
    std::size_t size = 0;
    bool covering = false;
    bool failed = false;
    SpareRoom* coveredBefore = nullptr;
    std::new_handler handlerBefore = nullptr;
};
