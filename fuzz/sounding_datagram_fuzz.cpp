// Sounding datagrams into a stream's terrain tree: the input is cut into
// datagrams (a length byte, then that many bytes, at most 64 of them);
// only those of 32 bytes with finite values may count, and the count the
// stream keeps must follow.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "acoustics/XYZStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::setUpQuietObjects(1000);
        fuzz::quietReaders();
        // The readers' notes on standard output too.
        std::freopen("/dev/null", "w", stdout);
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    XYZStream stream;
    const char* rules[] = {"s", "sa", "min", "swa"};
    stream.initialize(1.0 + (data[0] >> 4), rules[data[0] & 3], (data[0] >> 2) & 3);
    std::size_t at = 1;
    long taken = 0;
    for (int n = 0; n < 64 && at < size; ++n) {
        const std::size_t length = data[at++];
        const std::size_t take = length < size - at ? length : size - at;
        const bool counted = stream.takeDatagram(data + at, take);
        if (counted && take != XYZStream::datagramBytes)
            std::abort();
        taken += counted ? 1 : 0;
        at += take;
    }
    if (stream.getSoundingCount() != taken)
        std::abort();
    return 0;
}
