// The whale path's scene element on arbitrary text: Position children with
// any attributes, counts and numbers, the analysis of what they give,
// advance by amounts taken from the input, which must stay on the path, and
// the element a scene saves, which must read back as the same samples.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acoustics/WhalePath.h"
#include "engine/scene/Object.h"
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
    // Saved and read again: the same path, analysed once more.
    Object::SceneElementParts parts;
    whale.sceneElementState(parts, "");
    std::string saved = "<Object type=\"WhalePath\">";
    for (const std::string& child : parts.children)
        saved += child;
    saved += "</Object>";
    kelp::Xml again;
    if (!again.parseText(saved))
        std::abort();
    WhalePath reloaded;
    reloaded.LoadXML(again, fuzz::ScratchFolder::get().path());
    // Bit for bit, but a NaN is any NaN (its payload is not written).
    auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(std::isnan(a[i]) && std::isnan(b[i])) && std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
                return false;
        return true;
    };
    if (reloaded.getSampleCount() != whale.getSampleCount() || !same(reloaded.getPathX(), whale.getPathX()) ||
        !same(reloaded.getElevation(), whale.getElevation()))
        std::abort();
    for (int step : {10, -10, 597, -100000, 1 << 30, -(1 << 30), int(size)}) {
        whale.advance(step);
        if (whale.getSampleCount() > 0 &&
            (whale.getOffset() < 0 || std::size_t(whale.getOffset()) >= whale.getSampleCount()))
            std::abort();
    }
    return 0;
}
