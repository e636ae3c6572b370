#include "engine/base/NetcdfFile.h"

#include "engine/base/NetcdfLibrary.h"
#include "utilities/NetcdfHeaderCheck.h"

#include <utility>

NetcdfFile::NetcdfFile(const std::string& path) {
    // The library would allocate whatever a damaged header claims.
    if (!netcdfFileHeaderPlausible(path))
        return;
    const NetcdfLibrary* opened = NetcdfLibrary::get();
    int id = -1;
    if (opened && opened->open(path.c_str(), NC_NOWRITE, &id) == NC_NOERR) {
        lib = opened;
        ncid = id;
    }
}

NetcdfFile::~NetcdfFile() { close(); }

NetcdfFile::NetcdfFile(NetcdfFile&& other) noexcept
    : lib(std::exchange(other.lib, nullptr)), ncid(std::exchange(other.ncid, -1)) {}

NetcdfFile& NetcdfFile::operator=(NetcdfFile&& other) noexcept {
    if (this != &other) {
        close();
        lib = std::exchange(other.lib, nullptr);
        ncid = std::exchange(other.ncid, -1);
    }
    return *this;
}

void NetcdfFile::close() {
    if (ncid >= 0)
        lib->close(ncid);
    ncid = -1;
    lib = nullptr;
}
