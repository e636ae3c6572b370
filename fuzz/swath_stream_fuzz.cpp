// A swath stream's description (".sws") and its ASCII stream of swaths: the
// first byte chooses whether the rest is the description (naming a fixed
// stream) or the stream behind a fixed description; the stream is then
// read swath by swath to its end.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "objects/SwathStream.h"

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
    const uint8_t control = data[0];
    ++data;
    --size;
    fuzz::ScratchFolder& folder = fuzz::ScratchFolder::get();
    const char* rules[] = {"s", "sa", "swa", "none"};
    if (control & 1) {
        if (!fuzz::staysInScratch(std::string(reinterpret_cast<const char*>(data), size)))
            return 0;
        folder.write("survey.sws", data, size);
        const std::string swaths =
            "Pos: (easting northing) 10 20\nAttitude: (roll pitch heading heave) 1 2 3 4\n"
            "Soundings: 2\n9 20 -1\n11 20 -2\n";
        folder.write("swaths.txt", reinterpret_cast<const uint8_t*>(swaths.data()), swaths.size());
    } else {
        const std::string description =
            std::string("BEGIN SWATH_STREAM\nFNAME swaths.txt\nFTYPE ascii\nRESOLUTION 1\nRADIUS 1.5\n"
                        "HANDLER ") +
            rules[(control >> 1) & 3] + "\n";
        folder.write("survey.sws", reinterpret_cast<const uint8_t*>(description.data()),
                     description.size());
        folder.write("swaths.txt", data, size);
    }
    // Each stream starts the shared cells anew, so that runs stay alike.
    SwathStream::resetShared();
    {
        SwathStream stream;
        stream.setFileName(folder.path() + "/survey.sws");
        if (stream.Load() == 0) {
            for (size_t step = 0; step <= size + 1 && stream.isStreaming(); ++step)
                stream.Idle(0.0);
            if (stream.isStreaming())
                std::abort();
        }
    }
    SwathStream::resetShared();
    folder.empty();
    return 0;
}
