/*
 * Turns views and held sets into datagram bytes, and received bytes back into a SyncMessage. The
 * put and get helpers mirror each other, so a change to the layout has to be made on both sides.
 * SyncMessage::decode picks the format by the first byte, reads a view itself and hands a held set
 * to decodeHeldSet; input that does not fit comes back as Nothing or as Refused with a reason for
 * the log. No state is kept between calls.
 */
#include "engine/remote/ViewDatagram.h"

#include <cmath>
#include <cstring>

namespace {

// Shifts the bit pattern rather than copying memory, so the bytes come out the same on a host of
// either byte order: 1.0 (0x3FF0000000000000) goes out as six zero bytes, then F0, 3F.
void putLittleEndian(unsigned char* out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The exact inverse of putLittleEndian: every bit pattern survives, NaN and infinities too, so the
// caller has to test for them.
double getLittleEndian(const unsigned char* in) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An unsigned number of that many bytes, least significant first.
void putUnsigned(std::string& out, std::uint64_t value, int bytes) {
    // Only the low bytes are kept, so the value must fit: 65536 put in two bytes would be written
    // as 0.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
}

// The bytes 2C 01 read as 300. The caller checks beforehand that the bytes are there, and asks for
// 8 at most.
std::uint64_t getUnsigned(const unsigned char* in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return value;
}

const char* const valueNames[ViewDatagram::VALUE_COUNT] = {
    "x", "y", "z", "heading", "pitch", "roll", "scale", "height exaggeration", "rate", "offset"};

// The tag an earlier master sent its projection alone with.
constexpr unsigned char projectionAloneTag = 11;

SyncMessage refused(std::string reason) {
    SyncMessage message;
    message.kind = SyncMessage::Refused;
    message.reason = std::move(reason);
    return message;
}

// Reads a held set; every length is checked against the bytes that are
// there before anything is taken.
SyncMessage decodeHeldSet(const unsigned char* data, std::size_t length) {
    // From here on the fixed fields, up to and including the projection's length, can be read
    // without another check.
    if (length < HeldSet::emptySize)
        return refused("held-set datagram of " + std::to_string(length) +
                       " bytes, shorter than its header");
    if (data[1] != HeldSet::version)
        return refused("held-set datagram of version " + std::to_string(data[1]) +
                       " (this slave reads version " + std::to_string(HeldSet::version) + ")");
    if (data[2] != 0 || data[3] != 0)
        return refused("held-set datagram whose reserved bytes are not zero");
    SyncMessage message;
    HeldSet& held = message.held;
    held.run = getUnsigned(data + 4, 8);
    held.clears = static_cast<std::uint32_t>(getUnsigned(data + 12, 4));
    std::size_t at = 16;
    const std::size_t projectionLength = getUnsigned(data + at, 2);
    at += 2;
    // The 2 keeps room for the path count behind the text. In a datagram of 20 bytes, 2 are left
    // at this point: a length of 0 passes, a length of 1 is refused.
    if (projectionLength > HeldSet::maxProjection || projectionLength + 2 > length - at)
        return refused("held-set datagram whose projection of " + std::to_string(projectionLength) +
                       " bytes runs past its end");
    const char* text = reinterpret_cast<const char*>(data);
    if (std::memchr(text + at, '\0', projectionLength))
        return refused("held-set datagram whose projection contains a NUL byte");
    held.projection.assign(text + at, projectionLength);
    at += projectionLength;
    const std::size_t count = getUnsigned(data + at, 2);
    // With 10 bytes left, a claim of 4 paths is refused (10 / 3 = 3), so the reserve below stays
    // in proportion to what really arrived.
    at += 2;
    // Each path takes its length and a byte at least.
    if (count > (length - at) / (HeldSet::perPath + 1))
        return refused("held-set datagram claiming " + std::to_string(count) +
                       " paths, more than its bytes hold");
    held.paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The count check assumed the shortest paths; longer ones may have used up the bytes, so
        // each turn checks again. As at never passes length, the subtraction cannot wrap.
        if (length - at < HeldSet::perPath)
            return refused("held-set datagram that ends inside a path's length");
        const std::size_t pathLength = getUnsigned(data + at, 2);
        at += HeldSet::perPath;
        if (pathLength == 0 || pathLength > HeldSet::maxPath || pathLength > length - at)
            return refused("held-set datagram with a path of " + std::to_string(pathLength) +
                           " bytes (from 1 to " + std::to_string(HeldSet::maxPath) +
                           ", within the datagram)");
        if (std::memchr(text + at, '\0', pathLength))
            return refused("held-set datagram with a path containing a NUL byte");
        // A relative path would name a file by the slave's own folder.
        if (text[at] != '/')
            return refused("held-set datagram with a path that is not absolute");
        held.paths.emplace_back(text + at, pathLength);
        at += pathLength;
    }
    if (at != length)
        return refused("held-set datagram with " + std::to_string(length - at) +
                       " bytes after its last path");
    // Set last: the message counts as a held set only once every byte has been accounted for.
    message.kind = SyncMessage::Held;
    return message;
}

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

// Comparing bits also means that 0.0 and -0.0 differ, so a change of sign alone counts as another
// view.
bool ViewDatagram::sameAs(const ViewDatagram& other) const {
    return std::memcmp(values, other.values, sizeof values) == 0;
}

// A projection of 5 bytes and one path of 10 give 20 + 5 + (2 + 10) = 37. It must agree with
// encode byte for byte, as datagrams are packed by this size.
std::size_t HeldSet::encodedSize() const {
    std::size_t size = emptySize + projection.size();
    for (const std::string& path : paths)
        size += perPath + path.size();
    return size;
}

std::string HeldSet::encode() const {
    std::string out;
    out.reserve(encodedSize());
    out += static_cast<char>(tag);
    out += static_cast<char>(version);
    out.append(2, '\0');
    putUnsigned(out, run, 8);
    putUnsigned(out, clears, 4);
    putUnsigned(out, projection.size(), 2);
    out += projection;
    putUnsigned(out, paths.size(), 2);
    for (const std::string& path : paths) {
        putUnsigned(out, path.size(), 2);
        out += path;
    }
    return out;
}

SyncMessage SyncMessage::decode(const unsigned char* data, std::size_t length) {
    SyncMessage message;
    if (!data || length == 0)
        return message;
    if (data[0] == ViewDatagram::tag) {
        // Another length leaves the kind at Nothing, which is ignored without a reason, unlike the
        // refusals below.
        if (length != ViewDatagram::size)
            return message;
        for (int i = 0; i < ViewDatagram::VALUE_COUNT; ++i) {
            const double value = getLittleEndian(data + ViewDatagram::firstValue + 8 * i);
            // A view that is no place cannot be shown: it would leave the
            // view lost rather than moved.
            if (!std::isfinite(value))
                return refused(std::string("view datagram with a ") + valueNames[i] +
                               " that is not a finite number");
            message.view.values[i] = value;
        }
        // Reached only when all ten values are finite, so a view is taken whole or not at all.
        message.kind = View;
        return message;
    }
    if (data[0] == HeldSet::tag)
        return decodeHeldSet(data, length);
    // What an earlier master sent: its projection, and each path, alone. A
    // path alone may reach a slave without the frame it was loaded in.
    if (data[0] == projectionAloneTag)
        return refused("projection datagram of a master of an earlier version: not taken, as its "
                       "paths would come without it");
    if (data[0] == '/')
        return refused("path datagram of a master of an earlier version: not loaded, as it comes "
                       "without the master's projection");
    return refused("datagram of no kind this slave reads (its first byte is " +
                   std::to_string(data[0]) + ")");
}
