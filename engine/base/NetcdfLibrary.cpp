/*
 * Opens netCDF's shared library at run time and fills one static table with pointers to its
 * functions, looked up by name. The first call of NetcdfLibrary::get() does this work and later
 * calls return the remembered result, a failure included, so a failed opening is not tried again.
 * The table is handed out only when the whole list of entry points was found.
 */
#include "engine/base/NetcdfLibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

// Finds one entry point; false (said) when the library lacks it.
template <typename Pointer>
bool resolve(void* handle, const char* name, Pointer& into) {
    // The field's own type decides the cast, so name and field must belong together: the compiler
    // cannot notice a mismatched pair.
    into = reinterpret_cast<Pointer>(dlsym(handle, name));
    if (!into)
        std::fprintf(stderr, "netCDF: the library has no %s; netCDF files cannot be read\n", name);
    return into != nullptr;
}

const NetcdfLibrary* openLibrary() {
    // RTLD_NOW binds the library's undefined functions here, so that a broken installation fails
    // at this call and not in the middle of a later read.
    void* handle = dlopen("libnetcdf.so.19", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "netCDF: %s; netCDF files cannot be read\n", dlerror());
        return nullptr;
    }
    static NetcdfLibrary library;
    NetcdfLibrary& l = library;
    // The chain stops at the first missing name, so one message is printed, not one for each.
    const bool complete =
        resolve(handle, "nc_open", l.open) && resolve(handle, "nc_close", l.close) &&
        resolve(handle, "nc_inq_att", l.inq_att) &&
        resolve(handle, "nc_get_att_text", l.get_att_text) &&
        resolve(handle, "nc_get_att_string", l.get_att_string) &&
        resolve(handle, "nc_free_string", l.free_string) &&
        resolve(handle, "nc_inq_type", l.inq_type) &&
        resolve(handle, "nc_inq_dimid", l.inq_dimid) &&
        resolve(handle, "nc_inq_dimlen", l.inq_dimlen) &&
        resolve(handle, "nc_inq_varid", l.inq_varid) &&
        resolve(handle, "nc_inq_vartype", l.inq_vartype) &&
        resolve(handle, "nc_inq_varndims", l.inq_varndims) &&
        resolve(handle, "nc_inq_vardimid", l.inq_vardimid) && resolve(handle, "nc_inq", l.inq) &&
        resolve(handle, "nc_inq_dim", l.inq_dim) && resolve(handle, "nc_inq_var", l.inq_var) &&
        resolve(handle, "nc_inq_attname", l.inq_attname) &&
        resolve(handle, "nc_get_att_double", l.get_att_double) &&
        resolve(handle, "nc_inq_format", l.inq_format) &&
        resolve(handle, "nc_inq_var_fill", l.inq_var_fill) &&
        resolve(handle, "nc_get_vara", l.get_vara) &&
        resolve(handle, "nc_inq_var_chunking", l.inq_var_chunking) &&
        resolve(handle, "nc_get_var_chunk_cache", l.get_var_chunk_cache) &&
        resolve(handle, "nc_set_var_chunk_cache", l.set_var_chunk_cache) &&
        resolve(handle, "nc_strerror", l.strerror);
    return complete ? &library : nullptr;
}

}  // namespace

const NetcdfLibrary* NetcdfLibrary::get() {
    static const NetcdfLibrary* const library = openLibrary();
    return library;
}
