// One numeric variable of an open netCDF file, read as the netCDF Climate
// and Forecast conventions (and xarray) decode it: `_Unsigned`, then
// `scale_factor` and `add_offset`, with `_FillValue`, `missing_value` and
// NaN as no data (NaN in what a read gives). Every reader of numbers from
// netCDF files reads through it, so that one file reads the same in every
// kind; each kind then gives no data its own meaning. An attribute that
// cannot be decoded refuses the variable, naming both.
//
// Reads go to the library in blocks of at most blockBytes stored bytes
// that follow the variable's chunking, so that a compressed chunk is
// inflated once however the block is cut. A read of part of some chunks
// (one step of a series stored in one chunk, one image of an image
// series) has the library keep those chunks inflated for the reads that
// follow, so that stepping through them inflates each once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "utilities/CfTimeUnits.h"

class NetcdfFile;
struct NetcdfLibrary;

class NetcdfVariable {
public:
    enum class Kind {
        // Numbers as the conventions decode them.
        Values,
        // A time axis: decoded numbers, then its "units" and "calendar"
        // make scene seconds (without units: seconds as they are). A time
        // with no data refuses the read.
        Time,
        // 8-bit values used as stored (pixels, byte records): an attribute
        // that would decode them is refused. Only a variable of bytes
        // (signed or not) reads so.
        Bytes
    };

    // The most stored bytes one call of the library reads (128 MiB; a test
    // may make it small to see blocks cut).
    static std::size_t blockBytes;
    // The most inflated bytes of a variable's chunks held at once (1 GiB;
    // a test may make it small): a variable stored in larger chunks is
    // refused on open, and a read of part of chunks that would need more
    // of them held is refused, both naming the variable.
    static std::size_t heldChunkBytes;

    // Finds the variable by name and reads how its values decode; false
    // with `problem` (naming the variable, and the attribute at fault)
    // when it is missing, holds no numbers or cannot be decoded. The file
    // must stay open while the variable is read.
    bool open(const NetcdfFile& file, const std::string& name, Kind kind, std::string& problem);
    bool open(const NetcdfLibrary& nc, int ncid, const std::string& name, Kind kind, std::string& problem);

    bool isOpen() const { return varid >= 0; }
    const std::string& name() const { return varName; }
    int id() const { return varid; }
    // The netCDF type of the stored values.
    int storedType() const { return type; }
    // Its dimensions, outermost first, and their lengths.
    const std::vector<int>& dimensionIds() const { return dimensions; }
    const std::vector<std::size_t>& lengths() const { return dimensionLengths; }
    // Whether any attribute changes what the stored values mean.
    bool decodes() const { return flipSign || scaled || !fills.empty(); }
    // Whether scale_factor or add_offset turn the stored values into
    // numbers of another unit.
    bool packed() const { return scaled; }

    // The decoded values of the block at corner with counts (one each per
    // dimension), in row-major order; no data as NaN. False with
    // `problem` when the library cannot read them.
    bool read(const std::size_t* corner, const std::size_t* counts, double* into, std::string& problem) const;
    bool read(const std::size_t* corner, const std::size_t* counts, float* into, std::string& problem) const;
    // The same as 16-bit integers (rounded); no data or a value beyond
    // them refuses the read.
    bool read(const std::size_t* corner, const std::size_t* counts, short* into, std::string& problem) const;
    // A Bytes variable's stored bytes (false for another type).
    bool read(const std::size_t* corner, const std::size_t* counts, unsigned char* into, std::string& problem) const;

    // "variable "NAME"", as problems begin.
    std::string quoted() const;

private:
    template <typename Out>
    bool readDecoded(const std::size_t* corner, const std::size_t* counts, Out* into, std::string& problem) const;
    template <typename Sink>
    bool readBlocks(std::size_t d, std::vector<std::size_t>& corner, std::vector<std::size_t>& counts,
                    std::size_t offset, std::vector<unsigned char>& buffer, Sink& sink, std::string& problem) const;
    bool readOnce(const std::vector<std::size_t>& corner, const std::vector<std::size_t>& counts, void* into,
                  std::string& problem) const;
    bool holdChunks(const std::vector<std::size_t>& corner, const std::vector<std::size_t>& counts,
                    std::string& problem) const;
    bool readDecoding(std::string& problem);
    bool numbers(const char* attribute, std::vector<double>& into, std::size_t most, std::string& problem) const;
    bool text(const char* attribute, std::string& into, bool& present, std::string& problem) const;

    const NetcdfLibrary* lib = nullptr;
    int ncid = -1;
    int varid = -1;
    std::string varName;
    Kind kind = Kind::Values;
    int type = 0;
    std::size_t valueBytes = 0;
    std::vector<int> dimensions;
    std::vector<std::size_t> dimensionLengths;
    // Chunk lengths along each dimension (1 when stored contiguously).
    std::vector<std::size_t> chunkLengths;
    // Inflated bytes of one chunk; 0 when not stored in chunks.
    std::size_t chunkBytes = 0;

    // _Unsigned reverses the stored type's sign.
    bool flipSign = false;
    bool scaled = false;
    double scale = 1.0, offset = 0.0;
    // _FillValue and missing_value, as numbers in the signedness the
    // values are read with.
    std::vector<double> fills;
    CfTimeUnits timeUnits;
};
