// A sounding stream's keyword block and its sounding file: the first byte
// chooses the input type and whether the rest is the keyword file (naming
// a fixed sounding file) or the sounding lines behind a fixed keyword
// block; the stream then reads a few slices into its tree.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "acoustics/XYZStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::setUpQuietObjects(1000);
        fuzz::quietReaders();
        // A last line without its end is taken at once.
        XYZStream::setUnendedSettleSeconds(0.0);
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
    const char* types[] = {"utmxyz", "llxyz", "Remus", "other"};
    std::string keywords;
    if (control & 1) {
        if (!fuzz::staysInScratch(std::string(reinterpret_cast<const char*>(data), size)))
            return 0;
        folder.write("stream.sss", data, size);
        const std::string lines = "1000 2000 -5\n1001 2000 6\n";
        folder.write("soundings.txt", reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    } else {
        keywords = std::string("BEGIN SOUNDING_STREAM\nFNAME soundings.txt\nFTYPE ") + types[(control >> 1) & 3] +
                   "\nRESOLUTION 2\nRADIUS 1\nHANDLER " + ((control & 8) ? "swa" : "s") +
                   "\nPOSITIVE_DEPTH " + ((control & 16) ? "1" : "0") + "\n";
        folder.write("stream.sss", reinterpret_cast<const uint8_t*>(keywords.data()), keywords.size());
        folder.write("soundings.txt", data, size);
    }
    {
        XYZStream stream;
        stream.setFileName(folder.path() + "/stream.sss");
        if (stream.Load() == 0)
            for (int pass = 0; pass < 4; ++pass)
                stream.Idle(0.0);
    }
    folder.empty();
    return 0;
}
