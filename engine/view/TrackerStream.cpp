/*
 * Cuts a byte stream into fixed-length records with a three-state machine and hands each one's
 * seven numbers to a callback. State, station and the partly filled body persist in the object
 * between feed calls, so a record may span several. Parsing waits until the body is full.
 */
#include "engine/view/TrackerStream.h"

#include <charconv>
#include <cmath>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::size_t TrackerStream::feed(const char* bytes, std::size_t count, RecordFunction onRecord,
                                void* context) {
    std::size_t records = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        switch (state) {
        case State::Start:
            if (c == '0')
                state = State::Station;
            break;
        case State::Station:
            // Any other byte is dropped and the search for '0' starts over.
            if (c >= '1' && c <= '4') {
                station = c - '0';
                filled = 0;
                state = State::Body;
            } else {
                state = State::Start;
            }
            break;
        case State::Body:
            // Bytes are stored unexamined, so a '0' inside a number cannot start a new record.
            body[filled++] = c;
            if (filled < sizeof body)
                break;
            state = State::Start;
            float values[7];
            if (parseValues(body, sizeof body, values)) {
                ++records;
                // Without a callback the record still counts.
                if (onRecord)
                    onRecord(context, station, values);
            } else {
                ++dropped;
            }
            break;
        }
    }
    return records;
}

bool TrackerStream::parseValues(const char* text, std::size_t length, float values[7]) {
    // The status character, then the numbers as "%f" reads them; the text
    // may hold anything, so it is never read past its length.
    if (length < 1)
        return false;
    const char* at = text + 1;
    const char* end = text + length;
    for (int i = 0; i < 7; ++i) {
        while (at < end && isBlank(*at))
            ++at;
        // from_chars accepts a leading minus but not a plus.
        if (at < end && *at == '+')
            ++at;
        float value = 0.0f;
        const auto [next, problem] = std::from_chars(at, end, value);
        // Text that runs out early fails as invalid; "inf" and "nan" parse successfully, hence the
        // finite check. Earlier values stay written on failure.
        if (problem != std::errc() || !std::isfinite(value))
            return false;
        values[i] = value;
        at = next;
    }
    return true;
}
