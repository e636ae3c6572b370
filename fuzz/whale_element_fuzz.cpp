// The whale path's scene element on arbitrary text: Position children with
// any attributes, counts and numbers, the analysis of what they give, and
// advance by amounts taken from the input, which must stay on the path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "acoustics/WhalePath.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietReaders();
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelp::Xml xml;
    if (!xml.parseText(text))
        return 0;
    WhalePath whale;
    whale.LoadXML(xml, fuzz::ScratchFolder::get().path());
    if (whale.getSampleCount() > WhalePath::maxSamples / 2)
        std::abort();
    for (int step : {10, -10, 597, -100000, 1 << 30, -(1 << 30), int(size)}) {
        whale.advance(step);
        if (whale.getSampleCount() > 0 &&
            (whale.getOffset() < 0 || std::size_t(whale.getOffset()) >= whale.getSampleCount()))
            std::abort();
    }
    return 0;
}
