// Checked reads from an open netCDF file for the readers of the scene's
// current model and drogue tracks: every missing dimension, variable or
// attribute, every shape that does not match, every variable that cannot
// be decoded and every failed read throws NetcdfReader::Missing with a
// message naming it, so a reader refuses its element instead of reading
// garbage. Values are read decoded (engine/base/NetcdfVariable.h), no data
// as NaN.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/NetcdfVariable.h"

class NetcdfFile;
namespace kelp {
class Xml;
}

class NetcdfReader {
public:
    struct Missing : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Largest number of values one read or one reader's arrays may hold,
    // whatever a header claims.
    static constexpr std::size_t maxValues = std::size_t(1) << 28;

    // The scene file handed to an element by its id; throws when the scene
    // is not a netCDF file (id < 0 or no open shared file).
    static std::shared_ptr<NetcdfFile> sceneFile(int sceneNcid, const char* who);

    // The file an element reads: the netCDF scene's own, else (a plain
    // scene, as `savescene` writes) the file its "ncfile" attribute names,
    // relative to the scene's folder. Throws naming the file when it
    // cannot be opened, and when there is neither.
    static std::shared_ptr<NetcdfFile> elementFile(const kelp::Xml& xml, const std::string& baseDirectory,
                                                   int sceneNcid, const char* who);
    // The place a saved scene gave an element read from a named file (its
    // "local_origin", finite): false without one.
    static bool savedOrigin(const kelp::Xml& xml, double at[3]);

    explicit NetcdfReader(std::shared_ptr<NetcdfFile> file);

    const std::shared_ptr<NetcdfFile>& file() const { return held; }

    std::size_t dimension(const char* name) const;
    bool hasDimension(const char* name) const;
    int variable(const char* name) const;
    bool hasVariable(const char* name) const;
    // The variable opened for decoded reads; throws when it is missing or
    // cannot be decoded.
    NetcdfVariable decoded(const char* name, NetcdfVariable::Kind kind = NetcdfVariable::Kind::Values) const;
    // The variable's dimension lengths; throws unless they are the named
    // dimensions, in that order.
    std::vector<std::size_t> checkShape(int varid, const char* varName,
                                        const std::vector<const char*>& dimensions) const;
    std::vector<std::size_t> checkShape(const NetcdfVariable& variable,
                                        const std::vector<const char*>& dimensions) const;
    // One hyperslab (corner and counts, one per dimension of the variable),
    // decoded; no data as NaN.
    void read(const NetcdfVariable& variable, const std::vector<std::size_t>& corner,
              const std::vector<std::size_t>& counts, float* into) const;
    void read(const NetcdfVariable& variable, const std::vector<std::size_t>& corner,
              const std::vector<std::size_t>& counts, double* into) const;
    // The first value of a numeric attribute (varid NC_GLOBAL = -1 for the
    // file's own), as a double.
    double attribute(int varid, const char* name) const;
    bool hasAttribute(int varid, const char* name) const;
    int attributeCount(int varid) const;
    std::string attributeName(int varid, int index) const;

private:
    std::shared_ptr<NetcdfFile> held;
    int ncid = -1;
};
