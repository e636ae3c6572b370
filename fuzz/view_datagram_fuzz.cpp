// The slave's datagram decoder on any bytes: a view comes only from 88
// bytes tagged 10 and holds finite numbers that encode back to the same
// values; a held set comes only from a datagram tagged 12 whose every
// length lies within it, holds absolute paths of bounded length without
// NUL bytes, encodes back to the very bytes it came from, and its
// projection, when it reads as a description, writes an element that
// reads back as the same; anything else is ignored or refused with a
// reason.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <cmath>

#include "engine/pose/ProjectionDescription.h"
#include "engine/remote/ViewDatagram.h"
#include "fuzz/FuzzSupport.h"

namespace {

void checkProjection(const std::string& text) {
    if (text.empty())
        return;
    ProjectionDescription description;
    std::string problem;
    if (!description.parse(text, problem)) {
        if (problem.empty())
            std::abort();
        return;
    }
    ProjectionDescription again;
    if (description.empty() || !again.parse(description.element(), problem) ||
        again.element() != description.element())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The XML reader says what it refuses.
    fuzz::quietReaders();
    const SyncMessage message = SyncMessage::decode(data, size);
    switch (message.kind) {
    case SyncMessage::View: {
        if (size != ViewDatagram::size || data[0] != ViewDatagram::tag)
            std::abort();
        for (double value : message.view.values)
            if (!std::isfinite(value))
                std::abort();
        const std::string again = message.view.encode();
        if (std::memcmp(again.data() + 8, data + 8, 80) != 0)
            std::abort();
        break;
    }
    case SyncMessage::Held: {
        const HeldSet& held = message.held;
        if (size < HeldSet::emptySize || data[0] != HeldSet::tag ||
            held.projection.size() > HeldSet::maxProjection ||
            held.projection.find('\0') != std::string::npos)
            std::abort();
        for (const std::string& path : held.paths)
            if (path.empty() || path.size() > HeldSet::maxPath || path[0] != '/' ||
                path.find('\0') != std::string::npos)
                std::abort();
        const std::string again = held.encode();
        if (held.encodedSize() != size || again.size() != size ||
            std::memcmp(again.data(), data, size) != 0)
            std::abort();
        checkProjection(held.projection);
        break;
    }
    case SyncMessage::Nothing:
        if (size != 0 && !(data[0] == ViewDatagram::tag && size != ViewDatagram::size))
            std::abort();
        break;
    case SyncMessage::Refused:
        if (message.reason.empty())
            std::abort();
        break;
    }
    return 0;
}
