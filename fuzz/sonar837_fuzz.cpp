// Multibeam sonar files ("837" records) from untrusted bytes: loaded as
// tq loadobject loads them, indexed records selected in the idle step
// (the first six forward, the last three back, and at odd times), then
// the beams formed again under other settings. The first byte chooses what the rest is:
//   0: the file itself, byte for byte;
//   1: compact records: each 132-byte chunk is a 100-byte header and 32
//      bytes of samples, written as a record of the length its own header
//      claims (the samples repeated over its data block), so that short,
//      long and mixed records are reached without 8 KB inputs.
// Drawing needs GL and is left to the tests.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "acoustics/DeltaT.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "ledgerline/Logger.h"

namespace {

struct Harness : fuzz::Interpreter {
    Harness() {
        fuzz::quietReaders();
        theLog().setVerbosity(0);
    }
};

std::string expandCompact(const uint8_t* data, size_t size) {
    std::string file;
    constexpr size_t chunk = 132;
    // At most 64 records: a claimed length is at most 65535 bytes.
    for (size_t at = 0; at + 100 <= size && at / chunk < 64; at += chunk) {
        file.append(reinterpret_cast<const char*>(data + at), 100);
        const size_t length = (size_t(data[at + 4]) << 8) | data[at + 5];
        const size_t samples = std::min(chunk - 100, size - at - 100);
        for (size_t k = 0; length > 100 && k < length - 100; ++k)
            file.push_back(samples ? char(data[at + 100 + k % samples]) : '\x7f');
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size < 1)
        return 0;
    fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
    std::string path;
    if (data[0] % 2 == 0) {
        path = scratch.write("in.837", data + 1, size - 1);
    } else {
        const std::string file = expandCompact(data + 1, size - 1);
        path = scratch.write("in.837", reinterpret_cast<const uint8_t*>(file.data()), file.size());
    }
    {
        DeltaT sonar;
        sonar.setFileName(path);
        if (sonar.Load() == 0) {
            const std::vector<double> times = sonar.getTimes();
            // A few records forward, then back: each read forms beams.
            sonar.Idle(-1e300);
            for (size_t k = 0; k < times.size() && k < 6; ++k)
                sonar.Idle(times[k]);
            for (size_t k = times.size(), back = 0; k-- > 0 && back < 3; ++back)
                sonar.Idle(times[k] - 0.25);
            sonar.Idle(std::nan(""));
            // The last record again under other settings.
            const char* flip[] = {"flipElements", "1"};
            sonar.perform(2, flip, harness.interp);
            const char* beams[] = {"beamCount", "7"};
            sonar.perform(2, beams, harness.interp);
            const char* off[] = {"elementEnabled", "0", "0"};
            sonar.perform(3, off, harness.interp);
            if (!times.empty())
                sonar.readRecord(times.size() - 1);
            Tcl_ResetResult(harness.interp);
        }
    }
    scratch.empty();
    return 0;
}
