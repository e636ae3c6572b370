// netCDF's C library, opened when first used instead of linked into the
// program: it brings HDF5, curl, TLS and Kerberos with it, some 45 shared
// libraries that start-up and a session without netCDF files never need.
#pragma once

#include <netcdf.h>

struct NetcdfLibrary {
    // The opened library, or null when it cannot be opened (said once on
    // the standard error stream); callers then fail as for a file they
    // cannot read.
    static const NetcdfLibrary* get();

    // The entry points the program uses, named after the library's
    // without "nc_". Variables are read in their stored type alone
    // (get_vara), through the one decoder (engine/base/NetcdfVariable.h).
    decltype(&::nc_open) open;
    decltype(&::nc_close) close;
    decltype(&::nc_inq_att) inq_att;
    decltype(&::nc_get_att_text) get_att_text;
    decltype(&::nc_get_att_string) get_att_string;
    decltype(&::nc_free_string) free_string;
    decltype(&::nc_inq_type) inq_type;
    decltype(&::nc_inq_dimid) inq_dimid;
    decltype(&::nc_inq_dimlen) inq_dimlen;
    decltype(&::nc_inq_varid) inq_varid;
    decltype(&::nc_inq_vartype) inq_vartype;
    decltype(&::nc_inq_varndims) inq_varndims;
    decltype(&::nc_inq_vardimid) inq_vardimid;
    decltype(&::nc_inq) inq;
    decltype(&::nc_inq_dim) inq_dim;
    decltype(&::nc_inq_var) inq_var;
    decltype(&::nc_inq_attname) inq_attname;
    decltype(&::nc_get_att_double) get_att_double;
    decltype(&::nc_inq_format) inq_format;
    decltype(&::nc_inq_var_fill) inq_var_fill;
    decltype(&::nc_get_vara) get_vara;
    decltype(&::nc_inq_var_chunking) inq_var_chunking;
    decltype(&::nc_get_var_chunk_cache) get_var_chunk_cache;
    decltype(&::nc_set_var_chunk_cache) set_var_chunk_cache;
    decltype(&::nc_strerror) strerror;
};
