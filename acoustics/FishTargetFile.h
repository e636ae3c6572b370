// The fish-school target file: a netCDF file of 20-byte target records
// (dimensions "count", "target" = 20, "time" and "position"; the byte
// variable "targets" of count x target; the scalar variables "baseTime",
// "baseUtmZone", "baseUtmEasting" and "baseUtmNorthing"), each record a
// position and time relative to the base point and time. Read whole or not
// at all: a failed read leaves the reader as it was before. A targets
// variable that was never written (it reads as its fill value throughout)
// is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One target, laid out as in the file (little-endian).
struct FishTarget {
    float x;  // metres east of the base easting
    float y;  // metres north of the base northing
    float z;  // height in scene units
    float t;  // seconds after the base time
    // Red, green, blue (colour format) or a normal as signed bytes, 127
    // meaning 1.0 (normal format).
    std::uint8_t extra[3];
    std::uint8_t sizeCode;  // size attribute; also the colour-table value
};
static_assert(sizeof(FishTarget) == 20, "a target is one 20-byte record");

class FishTargetFile {
public:
    enum class Result {
        NotTargetFile,  // the name does not end in ".nc": nothing is read, nothing said
        Read,
        Failed          // message() says why, as the program reports it
    };

    // The most targets a file may hold: what a school holds.
    static constexpr std::size_t recordLimit = 10000000;

    // Reads the file at path; on Failed the targets and base values are
    // those of the last good read (none at first).
    Result read(const std::string& path);
    // The reason of the last failure, one line without its line end.
    const std::string& message() const { return failure; }

    std::size_t getCount() const { return targets.size(); }
    // Record i (i < getCount()).
    const FishTarget* getTarget(std::size_t i) const { return &targets[i]; }
    const std::vector<FishTarget>& getTargets() const { return targets; }
    // Hands the records over; the reader is left without them.
    std::vector<FishTarget> takeTargets() { return std::move(targets); }
    double getBaseTime() const { return baseTime; }
    int getBaseUtmZone() const { return baseUtmZone; }
    double getBaseEasting() const { return baseUtmEasting; }
    double getBaseNorthing() const { return baseUtmNorthing; }

private:
    std::vector<FishTarget> targets;
    double baseTime = 0.0;
    int baseUtmZone = 0;
    double baseUtmEasting = 0.0;
    double baseUtmNorthing = 0.0;
    std::string failure;
};
