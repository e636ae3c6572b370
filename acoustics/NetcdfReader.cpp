/*
 * Gives checked access to an open netCDF file, turning failed lookups and reads into Missing
 * exceptions whose text says what was wrong. The static functions choose and open the file; a
 * reader built on it then looks up names, checks shapes and reads blocks of decoded values.
 * Callers normally take a variable from decoded, pass it to checkShape and use the returned
 * lengths to size the memory they hand to read. The functions that ask whether something exists
 * answer false instead of throwing.
 */
#include "acoustics/NetcdfReader.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfLibrary.h"
#include "engine/scene/Persistence.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/Xml.h"

namespace {

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// Multiplies the counts but stops at maxValues + 1 as soon as the limit would be passed, so a huge
// block cannot wrap round to a small number. Counts of 1, 500 and 1 give 500; an empty list gives
// 1, the size of a scalar.
std::size_t product(const std::vector<std::size_t>& counts) {
    std::size_t values = 1;
    for (std::size_t count : counts) {
        if (count != 0 && values > NetcdfReader::maxValues / count)
            return NetcdfReader::maxValues + 1;
        values *= count;
    }
    return values;
}

}  // namespace

// A negative id means that the scene did not come from a netCDF file, and is refused like a file
// that is not open.
std::shared_ptr<NetcdfFile> NetcdfReader::sceneFile(int sceneNcid, const char* who) {
    std::shared_ptr<NetcdfFile> file = sceneNcid >= 0 ? NetcdfFile::sharedById(sceneNcid) : nullptr;
    if (!file || !file->isOpen())
        throw Missing(std::string(who) + " needs a scene read from a netCDF file");
    return file;
}

std::shared_ptr<NetcdfFile> NetcdfReader::elementFile(const kelp::Xml& xml, const std::string& baseDirectory,
                                                      int sceneNcid, const char* who) {
    std::string name;
    // A scene's own netCDF file takes precedence: the "ncfile" attribute is looked at only when
    // the id is negative. With neither, sceneFile throws the message.
    if (sceneNcid >= 0 || !xml.getFilename(name, "ncfile", baseDirectory) || name.empty())
        return sceneFile(sceneNcid, who);
    const std::string path = Persistence::nativeOf(scenePaths::joined(baseDirectory, name));
    std::string failure;
    std::shared_ptr<NetcdfFile> file = NetcdfFile::openShared(path, &failure);
    // The library's own explanation is used when there is one, and the general message otherwise.
    if (!file || !file->isOpen())
        throw Missing(std::string(who) + ": " +
                      (failure.empty() ? "the netCDF file " + quoted(path.c_str()) + " cannot be opened" : failure));
    return file;
}

bool NetcdfReader::savedOrigin(const kelp::Xml& xml, double at[3]) {
    // Read into a local first, so that the caller's array is left untouched when the triple is
    // missing or holds an infinity or NaN.
    double point[3];
    if (!xml.getDoubleTriple(point, "local_origin") || !std::isfinite(point[0]) || !std::isfinite(point[1]) ||
        !std::isfinite(point[2]))
        return false;
    std::copy(point, point + 3, at);
    return true;
}

// Shares ownership of the file for the reader's lifetime, since ncid is a bare number that means
// something only while the file is open. The parameter has been moved from, so the body must use
// held.
NetcdfReader::NetcdfReader(std::shared_ptr<NetcdfFile> file) : held(std::move(file)) {
    if (!held || !held->isOpen())
        throw Missing("no open netCDF file");
    ncid = held->id();
}

bool NetcdfReader::hasDimension(const char* name) const {
    // Any error counts as absence, so a caller cannot tell a missing name from a failed call.
    int id = -1;
    return held->library().inq_dimid(ncid, name, &id) == NC_NOERR;
}

std::size_t NetcdfReader::dimension(const char* name) const {
    const NetcdfLibrary& nc = held->library();
    int id = -1;
    // A length of 0 is returned like any other; callers that need data have to test for it.
    std::size_t length = 0;
    if (nc.inq_dimid(ncid, name, &id) != NC_NOERR || nc.inq_dimlen(ncid, id, &length) != NC_NOERR)
        throw Missing("no dimension " + quoted(name));
    return length;
}

bool NetcdfReader::hasVariable(const char* name) const {
    int id = -1;
    return held->library().inq_varid(ncid, name, &id) == NC_NOERR;
}

int NetcdfReader::variable(const char* name) const {
    int id = -1;
    if (held->library().inq_varid(ncid, name, &id) != NC_NOERR)
        throw Missing("no variable " + quoted(name));
    return id;
}

std::vector<std::size_t> NetcdfReader::checkShape(int varid, const char* varName,
                                                  const std::vector<const char*>& dimensions) const {
    const NetcdfLibrary& nc = held->library();
    int count = 0;
    // The number of dimensions has to match first, because inq_vardimid writes one id for each
    // dimension of the variable into an array sized by the caller's list.
    if (nc.inq_varndims(ncid, varid, &count) != NC_NOERR || count < 0 ||
        std::size_t(count) != dimensions.size())
        throw Missing("variable " + quoted(varName) + " does not have " +
                      std::to_string(dimensions.size()) + " dimensions");
    std::vector<int> ids(dimensions.size());
    if (count > 0 && nc.inq_vardimid(ncid, varid, ids.data()) != NC_NOERR)
        throw Missing("variable " + quoted(varName) + ": its dimensions cannot be read");
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < dimensions.size(); ++i) {
        int wanted = -1;
        std::size_t length = 0;
        // Compares ids in order, so the right dimensions in another order are refused as well.
        // Asked for Time, Count, Coordinate, a variable stored as Count, Time, Coordinate fails in
        // place 1. Places in the message count from 1.
        if (nc.inq_dimid(ncid, dimensions[i], &wanted) != NC_NOERR || wanted != ids[i] ||
            nc.inq_dimlen(ncid, ids[i], &length) != NC_NOERR)
            throw Missing("variable " + quoted(varName) + " is not shaped by " +
                          quoted(dimensions[i]) + " in place " + std::to_string(i + 1));
        lengths.push_back(length);
    }
    return lengths;
}

NetcdfVariable NetcdfReader::decoded(const char* name, NetcdfVariable::Kind kind) const {
    NetcdfVariable opened;
    std::string problem;
    if (!opened.open(*held, name, kind, problem))
        throw Missing(problem);
    return opened;
}

// The name serves only the error messages; the check itself goes by id.
std::vector<std::size_t> NetcdfReader::checkShape(const NetcdfVariable& variable,
                                                  const std::vector<const char*>& dimensions) const {
    return checkShape(variable.id(), variable.name().c_str(), dimensions);
}

namespace {

template <typename Value>
void readDecoded(const NetcdfVariable& variable, const std::vector<std::size_t>& corner,
                 const std::vector<std::size_t>& counts, Value* into) {
    std::string problem;
    // The vectors are handed on as bare pointers, so one shorter than the variable's number of
    // dimensions would be read past its end.
    if (corner.size() != variable.lengths().size() || counts.size() != corner.size())
        throw NetcdfReader::Missing(variable.quoted() + " is not read with one corner and count a dimension");
    // The destination must have room for the product of the counts, which cannot be checked here.
    // Counts of 1, 500 and 1 need room for 500 values.
    if (product(counts) > NetcdfReader::maxValues)
        throw NetcdfReader::Missing(variable.quoted() + " is read in a block larger than " +
                                    std::to_string(NetcdfReader::maxValues) + " values");
    if (!variable.read(corner.data(), counts.data(), into, problem))
        throw NetcdfReader::Missing(problem);
}

}  // namespace

void NetcdfReader::read(const NetcdfVariable& variable, const std::vector<std::size_t>& corner,
                        const std::vector<std::size_t>& counts, float* into) const {
    readDecoded(variable, corner, counts, into);
}

void NetcdfReader::read(const NetcdfVariable& variable, const std::vector<std::size_t>& corner,
                        const std::vector<std::size_t>& counts, double* into) const {
    readDecoded(variable, corner, counts, into);
}

bool NetcdfReader::hasAttribute(int varid, const char* name) const {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    return held->library().inq_att(ncid, varid, name, &type, &length) == NC_NOERR;
}

// Returns the first value of a numeric attribute, converted to double; further values are ignored,
// so 60, 5 gives 60.
double NetcdfReader::attribute(int varid, const char* name) const {
    const NetcdfLibrary& nc = held->library();
    nc_type type = NC_NAT;
    std::size_t length = 0;
    const std::string where = varid == NC_GLOBAL ? "global attribute " : "attribute ";
    if (nc.inq_att(ncid, varid, name, &type, &length) != NC_NOERR)
        throw Missing("no " + where + quoted(name));
    // Text has no conversion to double in the library, and an empty attribute would leave no first
    // value to return.
    if (type == NC_CHAR || type == NC_STRING || length == 0 || length > maxValues)
        throw Missing(where + quoted(name) + " is not a number");
    // The library reads an attribute whole, so there must be room for all its values even though
    // one is used.
    std::vector<double> values(length);
    if (nc.get_att_double(ncid, varid, name, values.data()) != NC_NOERR)
        throw Missing(where + quoted(name) + " cannot be read");
    // A negative zero is the same place as zero, and a saved scene reads
    // it back as zero.
    return values[0] + 0.0;
}

// The indices that attributeName accepts run from 0 to one less than this count. The null
// arguments are details of the variable that are not wanted.
int NetcdfReader::attributeCount(int varid) const {
    int count = 0;
    if (held->library().inq_var(ncid, varid, nullptr, nullptr, nullptr, nullptr, &count) != NC_NOERR)
        throw Missing("the attributes of a variable cannot be listed");
    return count;
}

std::string NetcdfReader::attributeName(int varid, int index) const {
    // NC_MAX_NAME does not count the terminating zero, hence the extra character.
    char name[NC_MAX_NAME + 1] = {0};
    if (held->library().inq_attname(ncid, varid, index, name) != NC_NOERR)
        throw Missing("an attribute name cannot be read");
    return name;
}
