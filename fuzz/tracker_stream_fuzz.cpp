// Feeds bytes to the head tracker's record reader as the serial port would
// deliver them: the first byte chooses the size of the pieces, the rest is
// the stream. Every record passed on must name station 1 to 4 and hold
// seven finite numbers; a stream of n bytes holds at most n / 53 records;
// the same stream in other pieces gives the same records. The numbers'
// reader is also given the whole input as one record's text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/view/TrackerStream.h"

namespace {

struct TrackerRecord {
    int station;
    float values[7];
};

void keep(void* context, int station, const float values[7]) {
    if (station < 1 || station > 4)
        std::abort();
    TrackerRecord record{station, {}};
    for (int i = 0; i < 7; ++i) {
        if (!std::isfinite(values[i]))
            std::abort();
        record.values[i] = values[i];
    }
    static_cast<std::vector<TrackerRecord>*>(context)->push_back(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    std::vector<TrackerRecord> pieces, whole;
    TrackerStream inPieces, inOne;
    size_t counted = 0;
    for (size_t at = 0; at < length; at += piece) {
        const size_t count = length - at < piece ? length - at : piece;
        counted += inPieces.feed(bytes + at, count, keep, &pieces);
    }
    inOne.feed(bytes, length, keep, &whole);
    if (counted != pieces.size() || pieces.size() > length / TrackerStream::RECORD_SIZE)
        std::abort();
    if (pieces.size() != whole.size() || inPieces.getDropped() != inOne.getDropped())
        std::abort();
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].station != whole[i].station)
            std::abort();
        for (int v = 0; v < 7; ++v)
            if (pieces[i].values[v] != whole[i].values[v])
                std::abort();
    }

    float values[7];
    if (TrackerStream::parseValues(bytes, length, values))
        for (float value : values)
            if (!std::isfinite(value))
                std::abort();
    return 0;
}
