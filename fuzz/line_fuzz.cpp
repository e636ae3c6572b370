// A Line's scene element from untrusted text: the shared attributes, the
// colours, widths and drawTube, and Node children with and without times
// (kept in file order; the time line orders the times; none that is not
// three finite numbers). The line's page is written and its points
// are removed one by one from the front, the middle and the end, keeping
// the chain and the segments whole.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "lines/Line.h"
#include "lines/Segment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietReaders();
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelp::Xml xml;
    if (!xml.parseText(text) || !xml.hasCurrentNode())
        return 0;
    auto* line = new Line;
    line->LoadXML(xml, fuzz::ScratchFolder::get().path());
    // A node that is not three finite numbers never joins the line.
    for (LinePoint* p = line->getFirstPoint(); p; p = p->next)
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z))
            __builtin_trap();
    std::ostringstream page;
    line->htmlInfo(page, 1);
    // Removals from the front, then the second point, then the last.
    int turn = 0;
    while (LinePoint* first = line->getFirstPoint()) {
        LinePoint* victim = first;
        if (turn % 3 == 1 && first->next)
            victim = first->next;
        else if (turn % 3 == 2)
            while (victim->next)
                victim = victim->next;
        line->removePoint(victim);
        ++turn;
        for (LinePoint* p = line->getFirstPoint(); p; p = p->next)
            if ((p->segment != nullptr) != (p->next != nullptr))
                __builtin_trap();  // a segment joins each point to the next
    }
    line->release();
    return 0;
}
