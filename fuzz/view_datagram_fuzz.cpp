// The slave's datagram decoder on any bytes: a view comes only from 88
// bytes tagged 10 and holds finite numbers that encode back to the same
// values; a projection is the bytes after the tag 11, and a description
// read from it writes an element that reads back as the same; a path is
// the datagram's bytes whole.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/pose/ProjectionDescription.h"
#include "engine/remote/ViewDatagram.h"
#include "fuzz/FuzzSupport.h"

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
    case SyncMessage::Projection: {
        if (size < 2 || data[0] != ViewDatagram::projectionTag ||
            message.projection.size() != size - 1 ||
            std::memcmp(message.projection.data(), data + 1, size - 1) != 0)
            std::abort();
        ProjectionDescription description;
        std::string problem;
        if (!description.parse(message.projection, problem)) {
            if (problem.empty())
                std::abort();
            break;
        }
        ProjectionDescription again;
        if (description.empty() || !again.parse(description.element(), problem) ||
            again.element() != description.element())
            std::abort();
        break;
    }
    case SyncMessage::Path:
        if (size == 0 || data[0] == ViewDatagram::tag || data[0] == ViewDatagram::projectionTag ||
            message.path.size() != size || std::memcmp(message.path.data(), data, size) != 0)
            std::abort();
        break;
    case SyncMessage::Nothing:
        if (size != 0 && !(data[0] == ViewDatagram::tag && size != ViewDatagram::size) &&
            !(data[0] == ViewDatagram::projectionTag && size == 1))
            std::abort();
        break;
    case SyncMessage::Refused:
        if (message.reason.empty())
            std::abort();
        break;
    }
    return 0;
}
