// netCDF files made at test time as netCDF4-python writes them (Debian's
// python3-netcdf4, run by the system's Python), and what reading them
// costs: a compressed chunk is read from its file each time the library
// inflates it, so the bytes a load reads count the chunks it inflated.
#pragma once

#include <netcdf.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace netcdf_fixtures {

// Runs the script with sys, numpy (as np) and netCDF4 imported and the
// arguments in sys.argv[1:]; false with what it printed when it fails.
inline bool runNetcdf4Python(const std::filesystem::path& folder, const std::string& script,
                             const std::vector<std::string>& arguments, std::string& printed) {
    const std::filesystem::path source = folder / "writer.py";
    const std::filesystem::path output = folder / "writer.out";
    std::ofstream(source) << "import sys\nimport numpy as np\nimport netCDF4\n" << script << "\n";
    std::string command = "/usr/bin/python3 '" + source.string() + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " > '" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    printed = text.str();
    return status == 0;
}

// Doubles written by numpy's tofile ('<f8').
inline std::vector<double> readDoubles(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<double> values;
    double value = 0.0;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value))
        values.push_back(value);
    return values;
}

// The bytes this process has read through system calls so far.
inline std::uint64_t bytesReadSoFar() {
    std::ifstream in("/proc/self/io");
    std::string word;
    std::uint64_t value = 0;
    while (in >> word >> value)
        if (word == "rchar:")
            return value;
    return 0;
}

inline std::uint64_t fileBytes(const std::filesystem::path& file) {
    std::error_code ignored;
    return std::filesystem::file_size(file, ignored);
}

// The library's chunk cache for the files opened while this lives made
// small (256 KiB in place of the library's 16 to 64 MB), so that a
// fixture of a few hundred kilobytes in one chunk stands for a series in
// one chunk beyond what the library's own cache holds.
class SmallChunkCache {
public:
    SmallChunkCache() {
        nc_get_chunk_cache(&size, &slots, &preemption);
        nc_set_chunk_cache(std::size_t(256) << 10, 1009, 0.75f);
    }
    ~SmallChunkCache() { nc_set_chunk_cache(size, slots, preemption); }
    SmallChunkCache(const SmallChunkCache&) = delete;
    SmallChunkCache& operator=(const SmallChunkCache&) = delete;

private:
    std::size_t size = 0, slots = 0;
    float preemption = 0.75f;
};

}  // namespace netcdf_fixtures
