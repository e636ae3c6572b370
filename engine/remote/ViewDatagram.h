// The datagrams that keep several viewers on one view: a master sends its
// main view and time-bar rate whenever they change (and again about once a
// second while they stand still), and the absolute path of every file it
// loads; slaves follow. The time is clock x rate + offset: a held time
// (paused) is rate 0 with the time as the offset.
//
// A view datagram is 88 bytes: the tag 10, seven bytes of padding, then
// ten little-endian IEEE doubles (the order of ViewDatagram::Value). A
// projection datagram is the tag 11 and the master's projection as a saved
// scene describes it (one Projection element), sent before the paths, so
// that a slave places what they load in the master's frame. Any other
// datagram is a file path, its bytes only.
#pragma once

#include <cstddef>
#include <string>

struct ViewDatagram {
    enum Value { X, Y, Z, HEADING, PITCH, ROLL, SCALE, EXAGGERATION, RATE, OFFSET, VALUE_COUNT };
    static constexpr std::size_t size = 88;
    static constexpr unsigned char tag = 10;
    static constexpr unsigned char projectionTag = 11;
    static constexpr std::size_t firstValue = 8;

    double values[VALUE_COUNT] = {};

    // The 88 bytes; the padding is zero.
    void encode(unsigned char out[size]) const;
    std::string encode() const;
    // Same view: the ten doubles equal bit for bit (so a NaN that stays
    // is not sent again and again).
    bool sameAs(const ViewDatagram& other) const;
};

// What a received datagram asks for.
struct SyncMessage {
    enum Kind {
        Nothing,  // empty, tagged 10 with another length, or 11 alone: ignored
        View,     // view holds the ten values
        Path,     // path holds the file to load
        Projection,  // projection holds the description's text
        Refused,  // reason says why (a value that is no number, a NUL byte)
    };
    Kind kind = Nothing;
    ViewDatagram view;
    std::string path;
    std::string projection;
    std::string reason;

    static SyncMessage decode(const unsigned char* data, std::size_t length);
};
