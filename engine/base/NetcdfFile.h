// A netCDF file open for reading through the library opened on first use
// (engine/NetcdfLibrary.h), closed on every path when it goes.
#pragma once

#include <string>

struct NetcdfLibrary;

class NetcdfFile {
public:
    NetcdfFile() = default;
    // Opens the file read-only; isOpen() says whether that worked (not
    // when the file is no netCDF file or the library cannot be opened).
    explicit NetcdfFile(const std::string& path);
    ~NetcdfFile();
    NetcdfFile(NetcdfFile&& other) noexcept;
    NetcdfFile& operator=(NetcdfFile&& other) noexcept;
    NetcdfFile(const NetcdfFile&) = delete;
    NetcdfFile& operator=(const NetcdfFile&) = delete;

    bool isOpen() const { return ncid >= 0; }
    // The library's handle of the file, -1 when none is open.
    int id() const { return ncid; }
    // The library's entry points; only valid while a file is open.
    const NetcdfLibrary& library() const { return *lib; }
    void close();

private:
    const NetcdfLibrary* lib = nullptr;
    int ncid = -1;
};
