// One map projection's kind and parameters, converted through GCTP:
// kind 1 UTM, 2 Mercator, 3 polar stereographic (WGS 84). GCTP keeps one
// set-up per kind, so a record must be set up again (projection_setup)
// whenever another record of its kind was set up after it.
#pragma once

#include <cstdint>
#include <cstdio>

typedef long (*ProjectionConversion)(double, double, double*, double*);

struct ProjectionRecord {
    int32_t kind;
    ProjectionConversion forward;  // radians in, metres out; 0 on success
    ProjectionConversion inverse;  // metres in, radians out; 0 on success
    // UTM: central meridian (degrees), a latitude whose sign picks the
    // hemisphere, 0, 0. Mercator and polar: centre longitude and latitude
    // (degrees), false easting and northing (metres).
    double p0, p1, p2, p3;
};

enum {
    PROJECTION_UTM = 1,
    PROJECTION_MERCATOR = 2,
    PROJECTION_POLAR = 3,
};

// Size of the stored form: the kind (32-bit) and four doubles, little-endian.
constexpr size_t PROJECTION_RECORD_BYTES = 36;

// Result of a conversion that GCTP reported as done but gave no finite
// numbers for, or of a record without conversions.
constexpr long PROJECTION_NOT_FINITE = -100;
constexpr long PROJECTION_NO_CONVERSION = -101;

// New records, set up at once; null when memory runs out or when GCTP
// refuses the set-up (a zone outside 1..60, parameters that are not finite).
ProjectionRecord* projection_new_utm(double longitude, double latitude);
ProjectionRecord* projection_new_mercator(double p0, double p1, double p2, double p3);
ProjectionRecord* projection_new_polar(double p0, double p1, double p2, double p3);
void projection_free(ProjectionRecord* record);

// Give the record its kind and parameters; nothing is set up yet.
void projection_set_utm(ProjectionRecord* record, double longitude, double latitude);
void projection_set_mercator(ProjectionRecord* record, double p0, double p1, double p2, double p3);
void projection_set_polar(ProjectionRecord* record, double p0, double p1, double p2, double p3);

// GCTP's zone of a longitude in degrees: the integer part of
// (longitude + 180) / 6 + 1, but 60 for 180 E, the edge of zones 60 and 1;
// 0 for a longitude that gives no zone number.
long projection_utm_zone(double longitude);

// Sets GCTP up for the record's kind: 1, or 0 (with a message) for an
// unknown kind or a set-up that GCTP refuses.
int projection_setup(const ProjectionRecord* record);
// Whether GCTP's set-up of the record's kind is the one this record made
// (same parameters), so that converting now uses this record's numbers.
int projection_is_setup(const ProjectionRecord* record);

// Conversions through GCTP's set-up of the record's kind: 0 on success,
// else GCTP's code or one of the two codes above.
long projection_forward(const ProjectionRecord* record, double longitude, double latitude,
                        double* easting, double* northing);
long projection_forward_radians(const ProjectionRecord* record, double longitude,
                                double latitude, double* easting, double* northing);
long projection_inverse(const ProjectionRecord* record, double easting, double northing,
                        double* longitude, double* latitude);
long projection_inverse_radians(const ProjectionRecord* record, double easting,
                                double northing, double* longitude, double* latitude);

int projection_get_type(const ProjectionRecord* record);
void projection_get_parameters(const ProjectionRecord* record, double* p0, double* p1,
                               double* p2, double* p3);
int projection_available();

// The stored form: 1 when all of it was written, else 0.
int projection_write(const ProjectionRecord* record, FILE* file);
// Reads a stored record and builds it anew (set up); null when the read
// fails, the kind is unknown or the set-up is refused.
ProjectionRecord* projection_read(FILE* file);
// The same two on a byte buffer of PROJECTION_RECORD_BYTES.
void projection_encode(const ProjectionRecord* record, unsigned char* bytes);
ProjectionRecord* projection_decode(const unsigned char* bytes);

// Degrees to radians and back with pi taken as 3.14159265, as the stored
// records and the converted data always were.
double projection_deg_to_rad(double degrees);
double projection_rad_to_deg(double radians);
