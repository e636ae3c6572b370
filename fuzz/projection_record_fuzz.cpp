// Stored projection records from untrusted bytes: every 36-byte record is
// read through a stream, and what reads back must write and read again to
// the same record and convert without fault.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cutil/ErrorMessage.h"
#include "cutil/ProjectionRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (error_set_output("/dev/null"), true);
    (void)quiet;
    if (size == 0)
        return 0;
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream)
        return 0;
    while (ProjectionRecord* record = projection_read(stream)) {
        unsigned char once[PROJECTION_RECORD_BYTES];
        projection_encode(record, once);
        ProjectionRecord* again = projection_decode(once);
        if (!again)
            __builtin_trap();  // a record that read once must read again
        unsigned char twice[PROJECTION_RECORD_BYTES];
        projection_encode(again, twice);
        if (std::memcmp(once, twice, sizeof once) != 0)
            __builtin_trap();
        double x = 0, y = 0, lon = 0, lat = 0;
        if (projection_forward(record, record->p0, 45.0, &x, &y) == 0 &&
            !(std::isfinite(x) && std::isfinite(y)))
            __builtin_trap();
        if (projection_inverse(again, x, y, &lon, &lat) == 0 &&
            !(std::isfinite(lon) && std::isfinite(lat)))
            __builtin_trap();
        projection_free(again);
        projection_free(record);
    }
    std::fclose(stream);
    return 0;
}
