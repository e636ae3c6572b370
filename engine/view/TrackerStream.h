// The serial head tracker's continuous output, cut into records: each
// record is 53 bytes, '0', a station digit '1' to '4', then a status
// character and x, y, z, q0, q1, q2, q3 as text separated by blanks
// (characters after the seventh number are ignored). A record for another
// station or with a garbled station byte is skipped up to the next '0';
// one that does not hold seven finite numbers is dropped whole. Bytes may
// arrive in any pieces.
#pragma once

#include <cstddef>

class TrackerStream {
public:
    static constexpr std::size_t RECORD_SIZE = 53;

    // Called with each whole record: the station (1 to 4) and its seven
    // values in order.
    using RecordFunction = void (*)(void* context, int station, const float values[7]);

    // Feeds bytes; answers how many records they completed and passed on.
    std::size_t feed(const char* bytes, std::size_t count, RecordFunction onRecord, void* context);

    // Reads the text of a record after its station digit (51 bytes: the
    // status character and the seven numbers); false when it does not
    // hold seven finite numbers.
    static bool parseValues(const char* text, std::size_t length, float values[7]);

    // Records dropped because their numbers were short or not finite.
    std::size_t getDropped() const { return dropped; }

private:
    enum class State { Start, Station, Body };

    State state = State::Start;
    int station = 0;
    char body[RECORD_SIZE - 2] = {};
    std::size_t filled = 0;
    std::size_t dropped = 0;
};
