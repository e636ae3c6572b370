/*
 * Reads blocks of one numeric netCDF variable and turns the stored numbers into the values the
 * program works with. open() must succeed first: it records type, dimensions and chunk layout, and
 * readDecoding() adds sign, scale, fill values and time units from the attributes. A decoding read
 * then goes through readDecoded(), which has readBlocks() cut the request into pieces, readOnce()
 * fetch each one and a sink decode it into the caller's array. Before each fetch holdChunks() may
 * enlarge the library's chunk cache. Failures return false with a sentence in `problem`.
 */
#include "engine/base/NetcdfVariable.h"

#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfLibrary.h"

namespace {

// A handful at most: a list as long as a file claims decodes nothing.
constexpr std::size_t mostFillValues = 16;

// Falls back to the bare number when the library does not know the type or gives it an empty name,
// so a message can still say something about it.
std::string typeName(const NetcdfLibrary& nc, int ncid, int type) {
    char name[NC_MAX_NAME + 1] = "";
    std::size_t size = 0;
    if (nc.inq_type(ncid, type, name, &size) == NC_NOERR && name[0] != '\0')
        return name;
    return "number " + std::to_string(type);
}

// NC_CHAR is left out on purpose of the cases: it counts as text, and open() refuses it.
bool isInteger(int type) {
    switch (type) {
    case NC_BYTE:
    case NC_UBYTE:
    case NC_SHORT:
    case NC_USHORT:
    case NC_INT:
    case NC_UINT:
    case NC_INT64:
    case NC_UINT64:
        return true;
    default:
        return false;
    }
}

// Together with `_Unsigned` this decides whether stored values must be seen in the other
// signedness.
bool isSigned(int type) { return type == NC_BYTE || type == NC_SHORT || type == NC_INT || type == NC_INT64; }

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A stored value in the signedness `_Unsigned` gives it.
template <typename Stored>
double viewed(Stored raw, bool flip) {
    // With flip, a signed byte of -1 becomes 255 and an unsigned byte of 200 becomes -56. The cast
    // happens at the stored width, before the widening to double; floating-point values ignore
    // flip.
    if constexpr (std::is_integral_v<Stored>) {
        if (flip) {
            if constexpr (std::is_signed_v<Stored>)
                return double(static_cast<std::make_unsigned_t<Stored>>(raw));
            else
                return double(static_cast<std::make_signed_t<Stored>>(raw));
        }
    }
    return double(raw);
}

// Where a decoded value goes: floating point keeps no data as NaN; a
// 16-bit integer has no room for it.
template <typename Out>
bool store(double value, Out& into) {
    // Rounding comes before the range check, so 32767.4 still fits as 32767. The check is written
    // as a negated "inside" because NaN fails both comparisons and is refused along with values
    // out of range.
    if constexpr (std::is_same_v<Out, short>) {
        const double rounded = std::nearbyint(value);
        if (!(rounded >= std::numeric_limits<short>::min() && rounded <= std::numeric_limits<short>::max()))
            return false;
        into = static_cast<short>(rounded);
        return true;
    } else {
        into = static_cast<Out>(value);
        return true;
    }
}

// a * b, or the largest size when that overflows.
std::size_t saturated(std::size_t a, std::size_t b) {
    // The division tests for overflow before the multiplication can wrap; a zero is excluded
    // first, as it would be the divisor. Callers compare the result with a limit, which the
    // largest size exceeds where a wrapped product might not.
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
        return std::numeric_limits<std::size_t>::max();
    return a * b;
}

// A size as people read it, rounded up: "197 kB", "72 MB".
std::string megabytes(std::size_t bytes) {
    // Below 1 MB the unit is 1024 bytes, from there on 1048576. Any remainder adds one: 200000
    // bytes are 195 units and a rest, shown as "196 kB".
    const std::size_t unit = std::size_t(1) << (bytes < (std::size_t(1) << 20) ? 10 : 20);
    return std::to_string(bytes / unit + (bytes % unit != 0)) + (unit == 1024 ? " kB" : " MB");
}

// The library's chunk cache is a table indexed by a chunk's number modulo
// its length, best a prime: chunks whose numbers lie within that length
// of each other never take each other's place.
std::size_t primeFrom(std::size_t n) {
    // Plain trial division, starting no lower than 2: 8, 9 and 10 are passed over and 11 is
    // returned. The numbers asked for stay near mostCacheSlots at most, so this remains quick.
    for (n = std::max<std::size_t>(n, 2);; ++n) {
        bool prime = true;
        for (std::size_t d = 2; prime && d * d <= n; ++d)
            prime = n % d != 0;
        if (prime)
            return n;
    }
}

// More places than this in the cache's table cost more than the chunks
// they could keep apart.
constexpr std::size_t mostCacheSlots = std::size_t(1) << 20;

}  // namespace

// The most one library call of a decoding read normally fetches into the intermediate buffer;
// readBlocks() may go up to eight times beyond it to take a chunk whole.
std::size_t NetcdfVariable::blockBytes = std::size_t(128) << 20;
// Limits both a single chunk, checked in open(), and all chunks a partial read wants kept, checked
// in holdChunks().
std::size_t NetcdfVariable::heldChunkBytes = std::size_t(1) << 30;

std::string NetcdfVariable::quoted() const { return "variable \"" + varName + "\""; }

bool NetcdfVariable::open(const NetcdfFile& file, const std::string& name, Kind wanted, std::string& problem) {
    // Must come before file.library(), which dereferences a pointer that is only valid while a
    // file is open.
    if (!file.isOpen()) {
        problem = "no open netCDF file for variable \"" + name + "\"";
        return false;
    }
    return open(file.library(), file.id(), name, wanted, problem);
}

// Starts from a blank object, so that nothing of a variable opened earlier survives, and fills it
// step by step. The file handle is only borrowed: the file has to stay open for as long as this
// variable is read.
bool NetcdfVariable::open(const NetcdfLibrary& nc, int file, const std::string& name, Kind wanted,
                          std::string& problem) {
    *this = NetcdfVariable();
    // Set before anything can fail, as quoted() puts it into the messages.
    varName = name;
    int id = -1;
    if (nc.inq_varid(file, name.c_str(), &id) != NC_NOERR) {
        problem = "no variable \"" + name + "\"";
        return false;
    }
    lib = &nc;
    ncid = file;
    kind = wanted;
    nc_type stored = NC_NAT;
    int rank = 0;
    // The rank sizes the vectors below, so it is checked before it is used for that.
    if (nc.inq_vartype(file, id, &stored) != NC_NOERR || nc.inq_varndims(file, id, &rank) != NC_NOERR ||
        rank < 0 || rank > NC_MAX_VAR_DIMS) {
        problem = quoted() + " cannot be read";
        return false;
    }
    type = stored;
    const bool numeric = isInteger(stored) || stored == NC_FLOAT || stored == NC_DOUBLE;
    if (!numeric) {
        problem = quoted() + (stored == NC_CHAR || stored == NC_STRING
                                  ? std::string(" holds text, not numbers")
                                  : " is of type " + typeName(nc, file, stored) + ", not numbers");
        return false;
    }
    char unused[NC_MAX_NAME + 1];
    std::size_t size = 0;
    // Asks for the size of one value, which later divides block sizes and so must not be zero. The
    // types accepted above take at most 8 bytes.
    if (nc.inq_type(file, stored, unused, &size) != NC_NOERR || size == 0 || size > 8) {
        problem = quoted() + " cannot be read";
        return false;
    }
    valueBytes = size;
    // A scalar has rank 0: the vectors stay empty and the dimension queries are skipped. A chunk
    // length of 1 stands for "no chunks to align to" in readBlocks().
    dimensions.assign(std::size_t(rank), -1);
    dimensionLengths.assign(std::size_t(rank), 0);
    chunkLengths.assign(std::size_t(rank), 1);
    if (rank > 0 && nc.inq_vardimid(file, id, dimensions.data()) != NC_NOERR) {
        problem = quoted() + ": its dimensions cannot be read";
        return false;
    }
    for (int d = 0; d < rank; ++d)
        if (nc.inq_dimlen(file, dimensions[std::size_t(d)], &dimensionLengths[std::size_t(d)]) != NC_NOERR) {
            problem = quoted() + ": its dimensions cannot be read";
            return false;
        }
    int storage = NC_CONTIGUOUS;
    std::vector<std::size_t> chunks(std::size_t(rank) + 1, 0);
    // When the layout cannot be asked for, the variable is treated like one that is not chunked:
    // reads still work, without alignment or a larger cache.
    if (rank > 0 && nc.inq_var_chunking(file, id, &storage, chunks.data()) == NC_NOERR && storage == NC_CHUNKED) {
        chunkBytes = valueBytes;
        for (int d = 0; d < rank; ++d) {
            // At least 1, because holdChunks() and readBlocks() divide by it. The product is the
            // inflated size of a chunk: 8-byte values in chunks of 100 by 1000 make 800000 bytes.
            chunkLengths[std::size_t(d)] = std::max<std::size_t>(chunks[std::size_t(d)], 1);
            chunkBytes = saturated(chunkBytes, chunkLengths[std::size_t(d)]);
        }
        // Any read inflates a chunk whole.
        if (chunkBytes > heldChunkBytes) {
            problem = quoted() + " is stored in chunks of " + megabytes(chunkBytes) + ", more than the " +
                      megabytes(heldChunkBytes) + " one variable may hold inflated at once";
            return false;
        }
    }
    // Needed before readDecoding(), since text() and numbers() look attributes up by it. It is
    // taken back on failure, so that no variable stays open whose values could not be decoded
    // properly.
    varid = id;
    if (!readDecoding(problem)) {
        varid = -1;
        return false;
    }
    return true;
}

// A missing attribute is no failure: the result is true with `present` false. False means that the
// attribute is there but cannot be used, and `problem` then says why.
bool NetcdfVariable::text(const char* attribute, std::string& into, bool& present, std::string& problem) const {
    const NetcdfLibrary& nc = *lib;
    nc_type kindOf = NC_NAT;
    std::size_t count = 0;
    present = nc.inq_att(ncid, varid, attribute, &kindOf, &count) == NC_NOERR;
    if (!present)
        return true;
    const std::string named = quoted() + ": its " + attribute;
    if (kindOf == NC_STRING) {
        if (count != 1) {
            problem = named + " holds " + std::to_string(count) + " strings, not one";
            return false;
        }
        char* stored = nullptr;
        if (nc.get_att_string(ncid, varid, attribute, &stored) != NC_NOERR) {
            problem = named + " cannot be read";
            return false;
        }
        // The library allocated this string, so it is copied, at most 4096 characters of it, and
        // then given back through the library's own function. A null string reads as empty text.
        into = stored ? std::string(stored, strnlen(stored, 4096)) : std::string();
        nc.free_string(1, &stored);
        return true;
    }
    if (kindOf != NC_CHAR) {
        problem = named + " is of type " + typeName(nc, ncid, kindOf) + ", not text";
        return false;
    }
    // The count comes from the file, so it is limited before memory is set aside for it.
    if (count > 4096) {
        problem = named + " is longer than 4096 characters";
        return false;
    }
    into.assign(count, '\0');
    if (count > 0 && nc.get_att_text(ncid, varid, attribute, &into[0]) != NC_NOERR) {
        problem = named + " cannot be read";
        return false;
    }
    // Some writers store the terminating zero as part of the text: "true" with a count of 5 would
    // otherwise not equal "true" in readDecoding().
    const std::size_t nul = into.find('\0');
    if (nul != std::string::npos)
        into.resize(nul);
    return true;
}

// Leaves `into` empty and returns true when the attribute is missing, which is how callers tell
// "not given" from a value. Text is refused, not parsed, and more than `most` values are refused
// before the vector grows.
bool NetcdfVariable::numbers(const char* attribute, std::vector<double>& into, std::size_t most,
                             std::string& problem) const {
    const NetcdfLibrary& nc = *lib;
    nc_type kindOf = NC_NAT;
    std::size_t count = 0;
    into.clear();
    if (nc.inq_att(ncid, varid, attribute, &kindOf, &count) != NC_NOERR)
        return true;
    const std::string named = quoted() + ": its " + attribute;
    if (kindOf == NC_CHAR || kindOf == NC_STRING) {
        problem = named + " is text, not a number";
        return false;
    }
    if (count < 1 || count > most) {
        problem = named + " holds " + std::to_string(count) + " values, not " +
                  (most == 1 ? std::string("one number") : "1 to " + std::to_string(most));
        return false;
    }
    into.resize(count);
    // The library converts whatever numeric type the attribute has to double, so callers need not
    // care how it was stored.
    if (nc.get_att_double(ncid, varid, attribute, into.data()) != NC_NOERR) {
        problem = named + " cannot be read as a number";
        return false;
    }
    return true;
}

// Works out how stored values become usable ones. `_Unsigned` is handled first because the fill
// values below are brought into the signedness it sets. An attribute that cannot be honoured makes
// the variable fail to open, so that its values are not silently misread.
bool NetcdfVariable::readDecoding(std::string& problem) {
    std::string word;
    bool present = false;
    if (!text("_Unsigned", word, present, problem))
        return false;
    if (present) {
        const std::string answer = lower(word);
        if (answer != "true" && answer != "false") {
            problem = quoted() + ": its _Unsigned \"" + word + "\" is neither \"true\" nor \"false\"";
            return false;
        }
        if (!isInteger(type)) {
            problem = quoted() + ": its _Unsigned is given for floating-point numbers";
            return false;
        }
        // A flip is needed only where the answer contradicts the stored type: "true" on a signed
        // byte flips, "true" on an unsigned byte changes nothing, and "false" on an unsigned byte
        // flips.
        flipSign = (answer == "true") == isSigned(type);
    }
    std::vector<double> value;
    const char* const packing[] = {"scale_factor", "add_offset"};
    for (const char* attribute : packing) {
        if (!numbers(attribute, value, 1, problem))
            return false;
        // Without the attribute, scale or offset keeps the value it started with.
        if (value.empty())
            continue;
        if (!std::isfinite(value[0])) {
            problem = quoted() + ": its " + attribute + " is not a finite number";
            return false;
        }
        // Byte reads copy the stored values without decoding, so a scale or an offset would be
        // lost there without a word.
        if (kind == Kind::Bytes) {
            problem = quoted() + ": its " + attribute + " would scale 8-bit values that are used as stored";
            return false;
        }
        (attribute == packing[0] ? scale : offset) = value[0];
        // Set even for a factor of 1. Time values then no longer take the exact 64-bit path in
        // readDecoded(), which has no place for scaling.
        scaled = true;
    }
    // Values from both attributes go into one list. They are compared with stored values before
    // scaling, so they are kept in the stored, unscaled numbers.
    const char* const noData[] = {"_FillValue", "missing_value"};
    for (const char* attribute : noData) {
        if (!numbers(attribute, value, mostFillValues, problem))
            return false;
        if (!value.empty() && kind == Kind::Bytes) {
            problem = quoted() + ": its " + attribute + " would leave holes in 8-bit values that are used as stored";
            return false;
        }
        for (double fill : value) {
            // NaN is no data in any case.
            if (std::isnan(fill))
                continue;
            if (type == NC_FLOAT) {
                // Rounded to float and widened again, as the stored values are: a fill of 0.1
                // given as a double would never equal a stored float 0.1, which widens to about
                // 0.1000000015.
                fills.push_back(double(float(fill)));
                continue;
            }
            if (type == NC_DOUBLE) {
                fills.push_back(fill);
                continue;
            }
            // An integer fill in the values' signedness; one no stored
            // integer can equal matches nothing.
            if (fill != std::floor(fill))
                continue;
            // The number of different values the type can hold, 256 for one byte. For flipped
            // signed bytes a fill of -1 becomes 255; for flipped unsigned bytes a fill of 255
            // becomes -1. A fill already written in the flipped range stays as it is.
            const double span = std::ldexp(1.0, int(valueBytes) * 8);
            if (flipSign && isSigned(type) && fill < 0)
                fill += span;
            else if (flipSign && !isSigned(type) && fill >= span / 2)
                fill -= span;
            fills.push_back(fill);
        }
    }
    if (kind == Kind::Time) {
        std::string units, calendar;
        bool hasUnits = false, hasCalendar = false;
        if (!text("units", units, hasUnits, problem) || !text("calendar", calendar, hasCalendar, problem))
            return false;
        // Without units an axis counts seconds, as it always did.
        const bool blank = units.find_first_not_of(" \t") == std::string::npos;
        // The calendar only matters along with units, so it is passed to the parser here and
        // otherwise ignored.
        if (hasUnits && !blank && !timeUnits.parse(units, calendar, problem)) {
            problem = quoted() + ": its " + problem;
            return false;
        }
    }
    return true;
}

// A read of part of some chunks leaves the rest of them to later reads
// (the next step, the next image, the next coordinate): the library keeps
// every chunk the read touches inflated, its cache grown to hold them.
// Its own cache holds 64 MB at most, so that a series in one larger chunk
// had that chunk inflated again for every step.
bool NetcdfVariable::holdChunks(const std::vector<std::size_t>& corner, const std::vector<std::size_t>& counts,
                                std::string& problem) const {
    // Zero marks a variable without chunks, for which there is nothing to keep.
    if (chunkBytes == 0)
        return true;
    std::size_t touched = 1, firstIndex = 0, lastIndex = 0;
    bool partial = false;
    for (std::size_t d = 0; d < counts.size(); ++d) {
        // An empty read touches no chunk, and the `end - 1` below needs at least one value.
        if (counts[d] == 0)
            return true;
        const std::size_t chunk = chunkLengths[d], end = corner[d] + counts[d];
        const std::size_t first = corner[d] / chunk, last = (end - 1) / chunk;
        // A chunk counts as partly read when the read starts inside it or stops inside it before
        // the dimension ends. With length 10 and chunks of 4, reading 8 to 9 uses up the last
        // chunk, while reading 4 to 5 leaves half of one for later.
        partial = partial || corner[d] % chunk != 0 || (end % chunk != 0 && end < dimensionLengths[d]);
        // Six values from index 3 in chunks of 4 end at index 8 and touch chunks 0 to 2, so three.
        // The counts multiply over the dimensions.
        touched = saturated(touched, last - first + 1);
        // The chunks' numbers as the library counts them, row-major over
        // the chunks along each dimension.
        const std::size_t along = std::max<std::size_t>((dimensionLengths[d] + chunk - 1) / chunk, last + 1);
        // With 5 chunks along the second dimension, chunk (1, 2) has number 1 * 5 + 2 = 7 and
        // chunk (2, 3) has number 13.
        firstIndex = saturated(firstIndex, along) + first;
        lastIndex = saturated(lastIndex, along) + last;
    }
    // Chunks that are read whole leave nothing for a later read to pick up, so the cache stays as
    // it is.
    if (!partial)
        return true;
    const std::size_t needed = saturated(touched, chunkBytes);
    if (needed > heldChunkBytes) {
        problem = quoted() + ": a read of part of " + std::to_string(touched) + " of its chunks needs " +
                  megabytes(needed) + " of them held inflated for the reads that follow, more than the " +
                  megabytes(heldChunkBytes) + " one variable may hold";
        return false;
    }
    std::size_t size = 0, slots = 0;
    float preemption = 0.75f;
    // A cache that cannot be queried is no reason to fail: the read goes on with whatever cache
    // there is.
    if (lib->get_var_chunk_cache(ncid, varid, &size, &slots, &preemption) != NC_NOERR)
        return true;
    // The distance between the lowest and highest chunk number, not the number of chunks touched:
    // numbers 7 to 13 span 7 places although only 4 chunks may be read. With that many places no
    // two of them share one.
    const std::size_t span = lastIndex - firstIndex + 1;
    const std::size_t wantedSlots = std::min(std::max(span, touched), mostCacheSlots);
    // The cache only ever grows here, so a small read does not throw away what an earlier, larger
    // one set up.
    if (size >= needed && slots >= wantedSlots)
        return true;
    // A little over what the read needs, so that the chunks of the last
    // read are not all pushed out at once by the next read's.
    const std::size_t room = std::max(size, std::min(needed + needed / 8, heldChunkBytes));
    // The result is not checked, because the cache affects speed and not the values. Preemption is
    // handed back as the library reported it.
    lib->set_var_chunk_cache(ncid, varid, room, std::max(slots, primeFrom(wantedSlots)), preemption);
    return true;
}

bool NetcdfVariable::readOnce(const std::vector<std::size_t>& corner, const std::vector<std::size_t>& counts,
                              void* into, std::string& problem) const {
    // Comes before the fetch, as the cache has to be large enough while the chunks are being
    // inflated in order to keep them.
    if (!holdChunks(corner, counts, problem))
        return false;
    if (lib->get_vara(ncid, varid, corner.data(), counts.data(), into) == NC_NOERR)
        return true;
    problem = quoted() + " cannot be read";
    return false;
}

// Reads the block at `corner` with `counts`, whose dimensions before d
// are one value thick, into the buffer and hands it to the sink with its
// place in the whole read. A block too large for one call is cut along
// dimension d into slabs whose edges fall on the variable's chunk edges,
// or, when one value of d is still too large, value by value of d.
template <typename Sink>
bool NetcdfVariable::readBlocks(std::size_t d, std::vector<std::size_t>& corner, std::vector<std::size_t>& counts,
                                std::size_t offset, std::vector<unsigned char>& buffer, Sink& sink,
                                std::string& problem) const {
    // `inner` is the number of values behind one step of d. At d equal to the rank, as for a
    // scalar, the block is a single value.
    const std::size_t rank = counts.size();
    std::size_t inner = 1;
    for (std::size_t i = d + 1; i < rank; ++i)
        inner *= counts[i];
    const std::size_t total = d < rank ? counts[d] * inner : 1;
    if (total == 0)
        return true;
    // The limit in values, at least one: 128 MB of 8-byte values are 16777216.
    const std::size_t most = std::max<std::size_t>(blockBytes / valueBytes, 1);
    // Reads what corner and counts describe at that moment, so both must be set before it is
    // called. The buffer is shared by all blocks, and the sink has to finish with it before the
    // next one.
    auto once = [&](std::size_t at, std::size_t values) {
        buffer.resize(values * valueBytes);
        return readOnce(corner, counts, buffer.data(), problem) && sink(at, values, buffer.data());
    };
    if (total <= most || d >= rank)
        return once(offset, total);
    const std::size_t begin = corner[d], end = begin + counts[d];
    if (inner <= most) {
        // Slabs a whole number of chunks thick, so that each chunk is
        // inflated once; one chunk thick even beyond the block's size, up
        // to eight blocks, as the library holds such a chunk whole anyway.
        const std::size_t chunk = chunkLengths[d];
        // As many steps of d as fit one block, then adjusted to the chunks: 10 steps with chunks
        // of 4 become 8.
        std::size_t step = most / inner;
        bool aligned = false;
        if (chunk > 1 && step >= chunk) {
            step = step / chunk * chunk;
            aligned = true;
        } else if (chunk > 1 && chunk <= 8 * most / inner) {
            step = chunk;
            aligned = true;
        }
        for (std::size_t at = begin; at < end;) {
            // Counting from the chunk's edge makes the first slab shorter where the read begins
            // inside a chunk: from 3 with chunks of 4 and a step of 8, the slabs end at 8, 16 and
            // so on.
            const std::size_t next = std::min(end, aligned ? at / chunk * chunk + step : at + step);
            corner[d] = at;
            counts[d] = next - at;
            // The place is row-major in the whole read: each step of d moves it on by `inner`
            // values.
            if (!once(offset + (at - begin) * inner, counts[d] * inner))
                return false;
            at = next;
        }
    } else {
        // A single step of d is too large already, so d is held at one value and the next
        // dimension is cut, which keeps the rule that dimensions before it are one thick.
        for (std::size_t at = begin; at < end; ++at) {
            corner[d] = at;
            counts[d] = 1;
            if (!readBlocks(d + 1, corner, counts, offset + (at - begin) * inner, buffer, sink, problem))
                return false;
        }
    }
    // Put back because a caller one level up goes on with the same vectors and expects the inner
    // dimensions as it left them.
    corner[d] = begin;
    counts[d] = end - begin;
    return true;
}

// Shared by the double, float and short reads. `corner` and `counts` need one entry per dimension
// and `into` room for the product of the counts. After a failure part of `into` may already be
// written.
template <typename Out>
bool NetcdfVariable::readDecoded(const std::size_t* corner, const std::size_t* counts, Out* into,
                                 std::string& problem) const {
    if (!isOpen()) {
        problem = quoted() + " is not open";
        return false;
    }
    // Copies, as readBlocks() changes them while it cuts the read.
    std::vector<std::size_t> at(corner, corner + dimensions.size()), count(counts, counts + dimensions.size());
    const bool timeAxis = kind == Kind::Time;
    // Numbers stored as they are read, which nothing decodes (NaN is no
    // data as it is): straight into place, in one call.
    if constexpr (std::is_same_v<Out, float> || std::is_same_v<Out, double>)
        if (!timeAxis && !decodes() && type == (std::is_same_v<Out, float> ? NC_FLOAT : NC_DOUBLE))
            return readOnce(at, count, into, problem);
    std::vector<unsigned char> buffer;
    // A time axis names its steps from the first one asked for.
    const std::size_t firstStep = dimensions.empty() ? 0 : corner[0];
    // The first argument only carries the stored type; its value is not used. `place` is where the
    // block begins in the caller's array.
    auto decode = [&](auto sample, std::size_t place, std::size_t values, const unsigned char* stored) {
        using Stored = decltype(sample);
        Out* out = into + place;
        for (std::size_t i = 0; i < values; ++i) {
            Stored raw;
            // Copied byte by byte because the buffer is a plain run of bytes, not an array of the
            // stored type.
            std::memcpy(&raw, stored + i * sizeof(Stored), sizeof(Stored));
            const double value = viewed(raw, flipSign);
            // The fill test uses the value before scaling, like the list it is compared with. A
            // stored 250 with scale 0.1 and offset 273.15 gives 298.15, unless 250 is a fill
            // value, which gives NaN.
            bool none = std::isnan(value);
            for (std::size_t f = 0; !none && f < fills.size(); ++f)
                none = value == fills[f];
            double decoded = none ? std::numeric_limits<double>::quiet_NaN() : value * scale + offset;
            if (timeAxis) {
                bool counted = false;
                // Whole counts of 64 bits (nanoseconds since a date) are
                // split before a double rounds them.
                if constexpr (std::is_integral_v<Stored> && sizeof(Stored) == 8)
                    if (!none && !scaled && !flipSign &&
                        (std::is_signed_v<Stored> || raw <= Stored(std::numeric_limits<long long>::max()))) {
                        // Only for counts that need no other decoding and fit a signed 64-bit
                        // integer. Doubles hold whole numbers exactly only up to 2^53, so large
                        // nanosecond counts would lose their last digits.
                        decoded = timeUnits.countToSceneSeconds(static_cast<long long>(raw));
                        counted = true;
                    }
                if (!counted)
                    decoded = timeUnits.toSceneSeconds(decoded);
                // A time axis cannot have gaps, so a missing or unplaceable time fails the read
                // here, where other variables pass on NaN.
                if (!std::isfinite(decoded)) {
                    // The step in the whole variable: a read from step 10 that fails at its fourth
                    // value names step 13.
                    const std::size_t step = firstStep + place + i;
                    problem = quoted() + (none ? " holds no time at step " : " holds no time that can be placed at step ") +
                              std::to_string(step);
                    return false;
                }
            }
            // Fails for the 16-bit output alone, which can hold neither NaN nor values outside its
            // range.
            if (!store(decoded, out[i])) {
                problem = quoted() + (none ? " holds no data" : " holds a value beyond 16-bit integers") + " at value " +
                          std::to_string(place + i);
                return false;
            }
        }
        return true;
    };
    auto sink = [&](std::size_t place, std::size_t values, const unsigned char* stored) {
        // Picks the stored type once per block and not once per value. The default is NC_DOUBLE,
        // the one type left among those open() accepts.
        switch (type) {
        case NC_BYTE:
            return decode(static_cast<signed char>(0), place, values, stored);
        case NC_UBYTE:
            return decode(static_cast<unsigned char>(0), place, values, stored);
        case NC_SHORT:
            return decode(static_cast<short>(0), place, values, stored);
        case NC_USHORT:
            return decode(static_cast<unsigned short>(0), place, values, stored);
        case NC_INT:
            return decode(0, place, values, stored);
        case NC_UINT:
            return decode(0u, place, values, stored);
        case NC_INT64:
            return decode(0ll, place, values, stored);
        case NC_UINT64:
            return decode(0ull, place, values, stored);
        case NC_FLOAT:
            return decode(0.0f, place, values, stored);
        default:
            return decode(0.0, place, values, stored);
        }
    };
    return readBlocks(0, at, count, 0, buffer, sink, problem);
}

// Missing values arrive as NaN, except on a time axis, where they fail the read.
bool NetcdfVariable::read(const std::size_t* corner, const std::size_t* counts, double* into,
                          std::string& problem) const {
    return readDecoded(corner, counts, into, problem);
}

// As for double, but decoding is still done in double and narrowed at the end.
bool NetcdfVariable::read(const std::size_t* corner, const std::size_t* counts, float* into,
                          std::string& problem) const {
    return readDecoded(corner, counts, into, problem);
}

// Values are rounded to whole numbers, and a missing or out-of-range one fails the read, as a
// short has no NaN to stand for it.
bool NetcdfVariable::read(const std::size_t* corner, const std::size_t* counts, short* into,
                          std::string& problem) const {
    return readDecoded(corner, counts, into, problem);
}

// Hands over the stored bytes untouched, fetched in one call. This works because opening as
// Kind::Bytes refuses scaling and fill values; the signedness does not matter, as the bits are the
// same either way.
bool NetcdfVariable::read(const std::size_t* corner, const std::size_t* counts, unsigned char* into,
                          std::string& problem) const {
    if (!isOpen() || kind != Kind::Bytes || (type != NC_BYTE && type != NC_UBYTE)) {
        problem = quoted() + " is not open as bytes";
        return false;
    }
    const std::vector<std::size_t> at(corner, corner + dimensions.size()), count(counts, counts + dimensions.size());
    return readOnce(at, count, into, problem);
}
