// Live fish targets: the input is cut into datagrams (a length byte, then
// that many bytes) taken by a school, with the scene time moved between
// them by the datagrams' own bytes. The school must keep its targets in
// time order and its drawn range the targets after the window's start up
// to the scene time.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <tcl.h>

#include "acoustics/FishSchool.h"
#include "fuzz/FuzzSupport.h"

namespace {

void checkSchool(const FishSchool& school, double time) {
    const std::size_t count = school.getCount();
    for (std::size_t i = 1; i < count; ++i)
        if (!(school.getTarget(i - 1)->t <= school.getTarget(i)->t))
            std::abort();
    const std::size_t first = school.getFirstVisible(), last = school.getLastVisible();
    if (first > last || last > count)
        std::abort();
    if (count == 0 || std::isnan(time))
        return;
    const float t1 = float(time - school.getBaseTime());
    for (std::size_t i = first; i < last; ++i)
        if (!(school.getTarget(i)->t <= t1))
            std::abort();
    if (last < count && std::isfinite(t1) && school.getTarget(last)->t <= t1)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietReaders();
    static Tcl_Interp* const interp = Tcl_CreateInterp();
    FishSchool school;
    const char* window[] = {"timewindow", "5"};
    if (size > 0 && (data[0] & 1))
        school.perform(2, window, interp);
    std::size_t at = size > 0 ? 1 : 0;
    double time = 0.0;
    while (at < size) {
        const std::size_t length = data[at++];
        const std::size_t take = length < size - at ? length : size - at;
        school.takeDatagram(data + at, take);
        if (take >= 8) {
            std::memcpy(&time, data + at, 8);
            school.Idle(time);
            checkSchool(school, time);
        }
        at += take;
    }
    school.Idle(time + 1.0);
    checkSchool(school, time + 1.0);
    return 0;
}
