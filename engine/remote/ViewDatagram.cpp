#include "engine/remote/ViewDatagram.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

void putLittleEndian(unsigned char* out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

double getLittleEndian(const unsigned char* in) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const char* const valueNames[ViewDatagram::VALUE_COUNT] = {
    "x", "y", "z", "heading", "pitch", "roll", "scale", "height exaggeration", "rate", "offset"};

}  // namespace

void ViewDatagram::encode(unsigned char out[size]) const {
    std::memset(out, 0, firstValue);
    out[0] = tag;
    for (int i = 0; i < VALUE_COUNT; ++i)
        putLittleEndian(out + firstValue + 8 * i, values[i]);
}

std::string ViewDatagram::encode() const {
    unsigned char bytes[size];
    encode(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

bool ViewDatagram::sameAs(const ViewDatagram& other) const {
    return std::memcmp(values, other.values, sizeof values) == 0;
}

SyncMessage SyncMessage::decode(const unsigned char* data, std::size_t length) {
    SyncMessage message;
    if (!data || length == 0)
        return message;
    if (data[0] == ViewDatagram::tag) {
        if (length != ViewDatagram::size)
            return message;
        for (int i = 0; i < ViewDatagram::VALUE_COUNT; ++i) {
            const double value = getLittleEndian(data + ViewDatagram::firstValue + 8 * i);
            // A view that is no place cannot be shown: it would leave the
            // view lost rather than moved.
            if (!std::isfinite(value)) {
                message.kind = Refused;
                message.reason = std::string("view datagram with a ") + valueNames[i] +
                                 " that is not a finite number";
                return message;
            }
            message.view.values[i] = value;
        }
        message.kind = View;
        return message;
    }
    const char* text = reinterpret_cast<const char*>(data);
    if (data[0] == ViewDatagram::projectionTag) {
        // Its text is read as a description, never run.
        if (length == 1)
            return message;
        if (std::memchr(text + 1, '\0', length - 1)) {
            message.kind = Refused;
            message.reason = "projection datagram containing a NUL byte";
            return message;
        }
        message.kind = Projection;
        message.projection.assign(text + 1, length - 1);
        return message;
    }
    if (std::memchr(text, '\0', length)) {
        message.kind = Refused;
        message.reason = "path datagram containing a NUL byte";
        return message;
    }
    message.kind = Path;
    message.path.assign(text, length);
    return message;
}
