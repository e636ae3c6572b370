// The datagrams that keep several viewers on one view: a master sends its
// main view and time-bar rate whenever they change (and again about once a
// second while they stand still), and what it holds: its projection with
// the paths of the files it loaded; slaves follow. The time is clock x
// rate + offset: a held time (paused) is rate 0 with the time as the
// offset.
//
// A view datagram is 88 bytes: the tag 10, seven bytes of padding, then
// ten little-endian IEEE doubles (the order of ViewDatagram::Value).
//
// A held-set datagram (HeldSet) carries the master's projection and some
// of its paths, so that a path never reaches a slave without the frame it
// was loaded in: the tag 12, the format's version (1), two zero bytes, the
// master's run (8 bytes: chosen at random as the master starts), the count
// of its scene's clears in that run (4 bytes), the projection as a saved
// scene describes it (2 bytes of length, then the text; empty: none), the
// count of paths (2 bytes), then each path (2 bytes of length, then its
// bytes, an absolute path). Numbers are little-endian; nothing follows the
// last path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ViewDatagram {
    enum Value { X, Y, Z, HEADING, PITCH, ROLL, SCALE, EXAGGERATION, RATE, OFFSET, VALUE_COUNT };
    static constexpr std::size_t size = 88;
    static constexpr unsigned char tag = 10;
    static constexpr std::size_t firstValue = 8;

    double values[VALUE_COUNT] = {};

    // The 88 bytes; the padding is zero.
    void encode(unsigned char out[size]) const;
    std::string encode() const;
    // Same view: the ten doubles equal bit for bit (so a NaN that stays
    // is not sent again and again).
    bool sameAs(const ViewDatagram& other) const;
};

struct HeldSet {
    static constexpr unsigned char tag = 12;
    static constexpr unsigned char version = 1;
    // The bytes before the projection's text, and those of a set without
    // projection or paths.
    static constexpr std::size_t headerSize = 18;
    static constexpr std::size_t emptySize = headerSize + 2;
    // The bytes a path adds besides its own.
    static constexpr std::size_t perPath = 2;
    // A longer path opens nowhere (PATH_MAX counts its NUL).
    static constexpr std::size_t maxPath = 4095;
    // A description is a line of a hundred bytes or so.
    static constexpr std::size_t maxProjection = 4096;

    std::uint64_t run = 0;
    std::uint32_t clears = 0;
    std::string projection;
    std::vector<std::string> paths;

    // The datagram's bytes; the projection and every path must be within
    // their bounds (the sender checks them as it holds them).
    std::string encode() const;
    std::size_t encodedSize() const;
};

// What a received datagram asks for.
struct SyncMessage {
    enum Kind {
        Nothing,  // empty, or tagged 10 with another length: ignored
        View,     // view holds the ten values
        Held,     // held holds the master's projection and paths
        Refused,  // reason says why (a value that is no number, a length
                  // past the end, a path alone from an earlier master)
    };
    Kind kind = Nothing;
    ViewDatagram view;
    HeldSet held;
    std::string reason;

    static SyncMessage decode(const unsigned char* data, std::size_t length);
};
