/*
 * Opens netCDF files for reading, closes them with their owner and reads their global text
 * attributes. A file is opened only after its header passes a check of its own. Shared files are
 * also listed by id, so that code holding just the id can join the ownership while another holder
 * remains.
 */
#include "engine/base/NetcdfFile.h"

#include "engine/base/NetcdfLibrary.h"
#include "utilities/NetcdfHeaderCheck.h"

#include <cstring>
#include <map>
#include <utility>

namespace {

// The open shared files by id; an entry leaves with its last holder.
std::map<int, std::weak_ptr<NetcdfFile>>& sharedFiles() {
    static std::map<int, std::weak_ptr<NetcdfFile>> files;
    return files;
}

}  // namespace

NetcdfFile::NetcdfFile(const std::string& path) {
    // The library would allocate whatever a damaged header claims, and
    // read the bytes missing from a file cut short as zeros.
    if (!netcdfFileHeaderPlausible(path, &whyNotOpen))
        return;
    const NetcdfLibrary* opened = NetcdfLibrary::get();
    int id = -1;
    const int status = opened ? opened->open(path.c_str(), NC_NOWRITE, &id) : NC_NOERR;
    if (opened && status == NC_NOERR) {
        lib = opened;
        ncid = id;
        openedPath = path;
    } else if (opened) {
        // The library's own reason, for a file it refuses past our check.
        const char* reason = opened->strerror(status);
        whyNotOpen = "the netCDF file " + path + " cannot be opened: " + (reason ? reason : "unknown error");
    }
}

NetcdfFile::~NetcdfFile() { close(); }

// The source is left with id -1 and no library, so its destructor closes nothing.
NetcdfFile::NetcdfFile(NetcdfFile&& other) noexcept
    : lib(std::exchange(other.lib, nullptr)),
      ncid(std::exchange(other.ncid, -1)),
      openedPath(std::move(other.openedPath)),
      whyNotOpen(std::move(other.whyNotOpen)) {}

NetcdfFile& NetcdfFile::operator=(NetcdfFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed first, or its id would be lost while still open; the test
        // above keeps a self-move from closing the file it should keep.
        close();
        lib = std::exchange(other.lib, nullptr);
        ncid = std::exchange(other.ncid, -1);
        openedPath = std::move(other.openedPath);
        whyNotOpen = std::move(other.whyNotOpen);
    }
    return *this;
}

void NetcdfFile::close() {
    // An id of 0 or more implies that lib is set. Both are reset below, so closing again does
    // nothing.
    if (ncid >= 0)
        lib->close(ncid);
    ncid = -1;
    lib = nullptr;
    openedPath.clear();
}

std::shared_ptr<NetcdfFile> NetcdfFile::openShared(const std::string& path, std::string* failure) {
    auto* file = new NetcdfFile(path);
    if (!file->isOpen()) {
        if (failure)
            *failure = file->failure();
        delete file;
        return nullptr;
    }
    const int id = file->id();
    // The id is captured by value because a holder may have closed the file already, which sets
    // its own id to -1.
    std::shared_ptr<NetcdfFile> shared(file, [id](NetcdfFile* last) {
        auto& files = sharedFiles();
        auto entry = files.find(id);
        // The entry is this file's only if it has expired. If a holder closed file 5 early and
        // another shared file was then opened as 5, the entry is live and must stay. Erasing comes
        // before the delete, which gives the id back to the library.
        if (entry != files.end() && entry->second.expired())
            files.erase(entry);
        delete last;
    });
    // The map holds a weak pointer, so being listed does not keep a file open.
    sharedFiles()[id] = shared;
    return shared;
}

std::shared_ptr<NetcdfFile> NetcdfFile::sharedById(int id) {
    auto& files = sharedFiles();
    auto entry = files.find(id);
    return entry == files.end() ? nullptr : entry->second.lock();
}

// The text counts only when the answer is true. A refusal explains itself in problem; a missing
// attribute or a failed read leaves problem as it was.
bool NetcdfFile::readGlobalText(const char* name, std::string& text, std::size_t maxBytes,
                                std::string* problem) const {
    if (!isOpen())
        return false;
    nc_type type = NC_NAT;
    std::size_t count = 0;
    if (lib->inq_att(ncid, NC_GLOBAL, name, &type, &count) != NC_NOERR)
        return false;
    const auto refuse = [problem](const std::string& why) {
        if (problem)
            *problem = why;
        return false;
    };
    const std::string tooLong = "is longer than " + std::to_string(maxBytes) + " bytes";
    if (type == NC_STRING) {
        // Several strings would have to be joined somehow: refused rather
        // than guessed at.
        if (count != 1)
            return refuse("holds " + std::to_string(count) + " strings, not one");
        char* stored = nullptr;
        if (lib->get_att_string(ncid, NC_GLOBAL, name, &stored) != NC_NOERR)
            return false;
        // Looks one byte past the limit at most: with maxBytes 10, a string of 25 bytes measures
        // 11 and is refused.
        const std::size_t length = stored ? strnlen(stored, maxBytes + 1) : 0;
        if (length > 0 && length <= maxBytes)
            text.assign(stored, length);
        // The library allocated the string; it frees it too.
        lib->free_string(1, &stored);
        if (length > maxBytes)
            return refuse(tooLong);
        return length > 0;
    }
    if (type != NC_CHAR)
        return refuse("is of type " + typeName(type) + ", not text");
    // Tested before the buffer is sized, so an oversized count never causes an allocation.
    if (count > maxBytes)
        return refuse(tooLong);
    if (count == 0)
        return false;
    text.assign(count, '\0');
    if (lib->get_att_text(ncid, NC_GLOBAL, name, &text[0]) != NC_NOERR)
        return false;
    // The stored count may include NULs: five bytes holding "abc" and two NULs become a text of
    // length 3.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return true;
}

std::string NetcdfFile::typeName(int type) const {
    char name[NC_MAX_NAME + 1] = "";
    std::size_t size = 0;
    if (isOpen() && lib->inq_type(ncid, type, name, &size) == NC_NOERR && name[0] != '\0')
        return name;
    return "number " + std::to_string(type);
}
