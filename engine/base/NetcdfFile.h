// A netCDF file open for reading through the library opened on first use
// (engine/NetcdfLibrary.h), closed on every path when it goes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct NetcdfLibrary;

class NetcdfFile {
public:
    NetcdfFile() = default;
    // Opens the file read-only; isOpen() says whether that worked (not
    // when the file is no netCDF file or the library cannot be opened).
    // A file shorter than the data its header places is not opened, and
    // failure() names it with its size and the size it needs.
    explicit NetcdfFile(const std::string& path);
    ~NetcdfFile();
    NetcdfFile(NetcdfFile&& other) noexcept;
    NetcdfFile& operator=(NetcdfFile&& other) noexcept;
    NetcdfFile(const NetcdfFile&) = delete;
    NetcdfFile& operator=(const NetcdfFile&) = delete;

    bool isOpen() const { return ncid >= 0; }
    // The library's handle of the file, -1 when none is open.
    int id() const { return ncid; }
    // The path it was opened by (what a scene names it by again).
    const std::string& path() const { return openedPath; }
    // The library's entry points; only valid while a file is open.
    const NetcdfLibrary& library() const { return *lib; }
    void close();
    // Why the file was not opened, when that is known beyond its not
    // being a readable netCDF file (empty otherwise).
    const std::string& failure() const { return whyNotOpen; }
    // The text of a global attribute of up to maxBytes bytes, stored as
    // characters (cut at a stored terminator) or as one string (netCDF-4);
    // false without one. When the attribute is there but holds no such
    // text, `problem` (when given) says what it holds instead.
    bool readGlobalText(const char* name, std::string& text, std::size_t maxBytes,
                        std::string* problem = nullptr) const;

    // A file that several holders read: the scene loader while it loads,
    // and every object it loaded that reads the file later. The last
    // holder to let go closes it. Null when the file cannot be opened,
    // with `failure` (when given) set as failure() says.
    static std::shared_ptr<NetcdfFile> openShared(const std::string& path, std::string* failure = nullptr);
    // The shared handle of an open shared file by its library id (what a
    // scene element is handed); null when no shared file has that id.
    static std::shared_ptr<NetcdfFile> sharedById(int id);

private:
    // The name netCDF gives a type of this file ("int", "double", a
    // user-defined type's own), or its number.
    std::string typeName(int type) const;

    const NetcdfLibrary* lib = nullptr;
    int ncid = -1;
    std::string openedPath;
    std::string whyNotOpen;
};
