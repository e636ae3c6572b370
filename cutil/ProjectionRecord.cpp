/*
 * Converts between longitude/latitude and easting/northing through GCTP, for UTM, Mercator and
 * polar records. GCTP keeps its set-up globally for each kind and not in the record, so a
 * conversion uses whatever was last set up for that kind, and setUps mirrors this. A new record is
 * set up at once; with several records of one kind, projection_setup must run again before going
 * back to an earlier one, and projection_is_setup tells whether that is needed. Records can also
 * be packed into bytes with a fixed order and rebuilt from them.
 */
#include "cutil/ProjectionRecord.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cutil/ErrorMessage.h"

// gctp's own include folder holds a proj.h of its own that would hide
// PROJ's; the header is therefore named through its folder.
extern "C" {
#include <gctp/proj.h>
// Missing from gctp's header, declared as its siblings are.
long utminv(double x, double y, double* lon, double* lat);
}

namespace {

const char* const prefix = "projection";
const long wgs84Spheroid = 12;
const double utmScaleFactor = 0.9996;
// The stored parameters and the data converted with them were always made
// with pi taken to eight decimals; keeping it keeps their positions.
const double shortPi = 3.14159265;
const double degToRad = shortPi / 180.0;
const double radToDeg = 180.0 / shortPi;

// What GCTP currently holds for each kind, so that a record can tell
// whether converting now would use its own numbers.
struct SetUp {
    bool valid = false;
    double p0 = 0, p1 = 0, p2 = 0, p3 = 0;
};
// Indexed by the kind itself, so a kind must be range-checked before it is used here.
SetUp setUps[4];

// GCTP takes the southern hemisphere as a negative zone. A record with p0 = -69 and p1 = -45 gives
// -19; of the latitude only the sign counts.
long signedZone(const ProjectionRecord* record) {
    long zone = projection_utm_zone(record->p0);
    return record->p1 < 0 ? -zone : zone;
}

// The parameters by which two set-ups of one kind differ.
SetUp setUpOf(const ProjectionRecord* record) {
    SetUp wanted;
    wanted.valid = true;
    // Two UTM records in the same zone and hemisphere count as equal even if their latitudes
    // differ, so switching between them needs no new set-up. The other three numbers stay 0.
    if (record->kind == PROJECTION_UTM) {
        wanted.p0 = static_cast<double>(signedZone(record));
    } else {
        wanted.p0 = record->p0;
        wanted.p1 = record->p1;
        wanted.p2 = record->p2;
        wanted.p3 = record->p3;
    }
    return wanted;
}

// Makes the record one of this kind, converted by these functions with these
// parameters.
void fill(ProjectionRecord* record, int kind, ProjectionConversion forward,
          ProjectionConversion inverse, double p0, double p1, double p2, double p3) {
    record->kind = kind;
    record->forward = forward;
    record->inverse = inverse;
    record->p0 = p0;
    record->p1 = p1;
    record->p2 = p2;
    record->p3 = p3;
}

bool allFinite(const ProjectionRecord* record) {
    return std::isfinite(record->p0) && std::isfinite(record->p1) && std::isfinite(record->p2) &&
           std::isfinite(record->p3);
}

// Comes from calloc to match the std::free in projection_free. Null when memory runs out, which
// setUpOrFree passes on.
ProjectionRecord* allocate() {
    auto* record = static_cast<ProjectionRecord*>(std::calloc(1, sizeof(ProjectionRecord)));
    return record;
}

// A new record is useful only when GCTP accepts it.
ProjectionRecord* setUpOrFree(ProjectionRecord* record) {
    if (record && !projection_setup(record)) {
        projection_free(record);
        return nullptr;
    }
    return record;
}

// Shifting puts the lowest byte first whatever the machine's own byte order: 0x0102 in four bytes
// becomes 02 01 00 00.
void putLittle(unsigned char* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Each byte is widened to 64 bits before the shift, because shifting a plain int by 32 or more
// would be undefined.
uint64_t getLittle(const unsigned char* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

// memcpy takes over the exact bit pattern without breaking the aliasing rules, as a pointer cast
// would.
uint64_t doubleBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double bitsDouble(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Turns a reported success with an infinite or NaN output into a failure, so that a result of 0
// guarantees two finite numbers. A failure code passes through unchanged.
long finished(long result, double* a, double* b) {
    if (result == 0 && !(std::isfinite(*a) && std::isfinite(*b)))
        return PROJECTION_NOT_FINITE;
    return result;
}

}  // namespace

double projection_deg_to_rad(double degrees) { return degrees * degToRad; }

double projection_rad_to_deg(double radians) { return radians * radToDeg; }

long projection_utm_zone(double longitude) {
    // 180 E is the eastern edge of zone 60 (and the western of zone 1):
    // the formula below would give a zone 61, which GCTP refuses.
    if (longitude == 180.0)
        return 60;
    // Zones are six degrees wide and start at 180 W: -69 gives 111 / 6 + 1 = 19.5, cut to 19.
    // Longitudes are not wrapped, so 190 gives 62, which is left for the set-up to refuse.
    const double zone = (longitude + 180.0) / 6.0 + 1.0;
    // Outside this range no zone number exists, and the conversion to an
    // integer would be undefined.
    if (!(zone > -1000.0 && zone < 1000.0))
        return 0;
    return static_cast<long>(zone);
}

ProjectionRecord* projection_new_utm(double longitude, double latitude) {
    ProjectionRecord* record = allocate();
    if (record)
        projection_set_utm(record, longitude, latitude);
    return setUpOrFree(record);
}

ProjectionRecord* projection_new_mercator(double p0, double p1, double p2, double p3) {
    ProjectionRecord* record = allocate();
    if (record)
        projection_set_mercator(record, p0, p1, p2, p3);
    return setUpOrFree(record);
}

ProjectionRecord* projection_new_polar(double p0, double p1, double p2, double p3) {
    ProjectionRecord* record = allocate();
    if (record)
        projection_set_polar(record, p0, p1, p2, p3);
    return setUpOrFree(record);
}

void projection_free(ProjectionRecord* record) { std::free(record); }

// Only fills the record; GCTP learns of it when projection_setup runs.
void projection_set_utm(ProjectionRecord* record, double longitude, double latitude) {
    long zone = projection_utm_zone(longitude);
    if (latitude < 0)
        zone = -zone;
    // The longitude is replaced by the central meridian of its zone: -70.5 lies in zone 19, and 6
    // * 19 - 183 = -69 is stored. The zone's sign is dropped here because the stored latitude
    // already carries the hemisphere.
    fill(record, PROJECTION_UTM, utmfor, utminv, 6.0 * std::labs(zone) - 180.0 - 3.0, latitude,
         0.0, 0.0);
}

void projection_set_mercator(ProjectionRecord* record, double p0, double p1, double p2,
                             double p3) {
    // p0 and p1 are a longitude and a latitude in degrees, turned into radians at set-up; p2 and
    // p3 are handed to GCTP as they are. The same holds for polar records.
    fill(record, PROJECTION_MERCATOR, merfor, merinv, p0, p1, p2, p3);
}

void projection_set_polar(ProjectionRecord* record, double p0, double p1, double p2,
                          double p3) {
    fill(record, PROJECTION_POLAR, psfor, psinv, p0, p1, p2, p3);
}

// On success, conversions with any record of this kind use these parameters until the next set-up
// of the kind.
int projection_setup(const ProjectionRecord* record) {
    // A null record takes the kind -1, so it is reported and refused like an unknown kind.
    const int kind = record ? record->kind : -1;
    if (kind < PROJECTION_UTM || kind > PROJECTION_POLAR) {
        error_printf(prefix, "internal: error: projection type (%d) notknown.\n", kind);
        return 0;
    }
    double parameters[15] = {0};
    double major = 0, minor = 0, radius = 0;
    // Supplies the spheroid's two axes; the radius is demanded by the call but not used
    // afterwards.
    sphdz(wgs84Spheroid, parameters, &major, &minor, &radius);

    long refused = 0;
    // Non-finite parameters are refused before GCTP sees them, through the same failure path as
    // its own refusals.
    if (!allFinite(record)) {
        refused = 5;
    } else if (kind == PROJECTION_UTM) {
        const long zone = signedZone(record);
        // Forward and inverse are initialised separately with the same numbers, and both must be
        // accepted before the record counts as set up.
        refused = utmforint(major, minor, utmScaleFactor, zone);
        if (!refused)
            refused = utminvint(major, minor, utmScaleFactor, zone);
    } else {
        const double lon = record->p0 * degToRad;
        const double lat = record->p1 * degToRad;
        if (kind == PROJECTION_MERCATOR) {
            refused = merforint(major, minor, lon, lat, record->p2, record->p3);
            if (!refused)
                refused = merinvint(major, minor, lon, lat, record->p2, record->p3);
        } else {
            refused = psforint(major, minor, lon, lat, record->p2, record->p3);
            if (!refused)
                refused = psinvint(major, minor, lon, lat, record->p2, record->p3);
        }
    }
    if (refused) {
        // GCTP may have changed part of its state before refusing.
        setUps[kind].valid = false;
        error_printf(prefix, "error: the projection library refused the set-up of a type %d "
                             "projection (code %ld).\n", kind, refused);
        return 0;
    }
    // Noted only after both directions were accepted, so a valid entry means that forward and
    // inverse agree.
    setUps[kind] = setUpOf(record);
    return 1;
}

int projection_is_setup(const ProjectionRecord* record) {
    if (!record || record->kind < PROJECTION_UTM || record->kind > PROJECTION_POLAR)
        return 0;
    const SetUp& held = setUps[record->kind];
    const SetUp wanted = setUpOf(record);
    // Exact comparison is right here, because both sides are derived in the same way from stored
    // parameters and not from converted results.
    return held.valid && held.p0 == wanted.p0 && held.p1 == wanted.p1 && held.p2 == wanted.p2 &&
           held.p3 == wanted.p3;
}

// Does not check the set-up: the caller must make sure that this record's numbers are the ones
// GCTP holds. A result of 0 is success.
long projection_forward_radians(const ProjectionRecord* record, double longitude,
                                double latitude, double* easting, double* northing) {
    if (!record || !record->forward)
        return PROJECTION_NO_CONVERSION;
    return finished(record->forward(longitude, latitude, easting, northing), easting, northing);
}

long projection_forward(const ProjectionRecord* record, double longitude, double latitude,
                        double* easting, double* northing) {
    return projection_forward_radians(record, longitude * degToRad, latitude * degToRad, easting,
                                      northing);
}

long projection_inverse_radians(const ProjectionRecord* record, double easting,
                                double northing, double* longitude, double* latitude) {
    if (!record || !record->inverse)
        return PROJECTION_NO_CONVERSION;
    return finished(record->inverse(easting, northing, longitude, latitude), longitude, latitude);
}

long projection_inverse(const ProjectionRecord* record, double easting, double northing,
                        double* longitude, double* latitude) {
    // The outputs are scaled to degrees whatever the result, so they mean something only when it
    // is 0.
    const long result = projection_inverse_radians(record, easting, northing, longitude, latitude);
    *longitude *= radToDeg;
    *latitude *= radToDeg;
    return result;
}

int projection_get_type(const ProjectionRecord* record) { return record->kind; }

// For a UTM record p0 is the zone's central meridian, not the longitude it was made with.
void projection_get_parameters(const ProjectionRecord* record, double* p0, double* p1,
                               double* p2, double* p3) {
    *p0 = record->p0;
    *p1 = record->p1;
    *p2 = record->p2;
    *p3 = record->p3;
}

int projection_available() { return 1; }

// Fills 36 bytes: the kind in the first four, then p0 to p3 in eight bytes each at offsets 4, 12,
// 20 and 28.
void projection_encode(const ProjectionRecord* record, unsigned char* bytes) {
    putLittle(bytes, static_cast<uint32_t>(record->kind), 4);
    const double parameters[4] = {record->p0, record->p1, record->p2, record->p3};
    for (int i = 0; i < 4; ++i)
        putLittle(bytes + 4 + 8 * i, doubleBits(parameters[i]), 8);
}

// Goes through the constructors, so decoding also changes what GCTP holds for that kind, and a
// record it refuses gives null. A stored UTM meridian such as -69 falls in zone 19 again and comes
// back unchanged.
ProjectionRecord* projection_decode(const unsigned char* bytes) {
    const int32_t kind = static_cast<int32_t>(static_cast<uint32_t>(getLittle(bytes, 4)));
    double p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = bitsDouble(getLittle(bytes + 4 + 8 * i, 8));
    switch (kind) {
    case PROJECTION_UTM:
        return projection_new_utm(p[0], p[1]);
    case PROJECTION_MERCATOR:
        return projection_new_mercator(p[0], p[1], p[2], p[3]);
    case PROJECTION_POLAR:
        return projection_new_polar(p[0], p[1], p[2], p[3]);
    default:
        error_printf(prefix, "projection type %d unknown.\n", kind);
        return nullptr;
    }
}

int projection_write(const ProjectionRecord* record, FILE* file) {
    if (!record || !file)
        return 0;
    unsigned char bytes[PROJECTION_RECORD_BYTES];
    projection_encode(record, bytes);
    // A result of 0 may leave part of a record in the file. A result of 1 means the stream took
    // the bytes, which may still be in its buffer.
    const bool kindWritten = std::fwrite(bytes, 1, 4, file) == 4;
    const bool parametersWritten =
        kindWritten && std::fwrite(bytes + 4, 1, PROJECTION_RECORD_BYTES - 4, file) ==
                           PROJECTION_RECORD_BYTES - 4;
    return kindWritten && parametersWritten ? 1 : 0;
}

ProjectionRecord* projection_read(FILE* file) {
    if (!file)
        return nullptr;
    unsigned char bytes[PROJECTION_RECORD_BYTES];
    // A short read gives null, with the file position already moved past the bytes that were
    // there.
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        return nullptr;
    return projection_decode(bytes);
}
