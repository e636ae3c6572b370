// The vessel telemetry datagram on any bytes: the bytes as one datagram's
// XML text, taken by a vessel in scene coordinates and by one whose
// positions are longitude and latitude. Every sample it keeps is finite and
// its history never grows beyond the live-history setting.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzScene.h"
#include "objects/BasicVessel.h"
#include "relationships/ObjectHistory.h"

namespace {

constexpr int historyCap = 200;

void check(BasicVessel& vessel, int taken) {
    if (taken < -1)
        std::abort();
    ObjectHistory* history = vessel.getHistory();
    if (!history)
        return;
    if (history->getSampleCount() > static_cast<std::size_t>(historyCap))
        std::abort();
    for (std::size_t i = 0; i < history->getSampleCount(); ++i) {
        const ObjectHistory::Sample& s = history->getSample(i);
        if (!std::isfinite(s.time) || !std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) ||
            !std::isfinite(s.orientation.o1) || !std::isfinite(s.orientation.o2) ||
            !std::isfinite(s.orientation.o3) || !std::isfinite(s.value))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpQuietObjects(historyCap);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static BasicVessel* plain = new BasicVessel;
    static BasicVessel* geographic = [] {
        auto* vessel = new BasicVessel;
        vessel->setGeographicInput(true);
        return vessel;
    }();
    const char* text = reinterpret_cast<const char*>(data);
    check(*plain, plain->takeDatagram(text, size));
    check(*geographic, geographic->takeDatagram(text, size));
    return 0;
}
