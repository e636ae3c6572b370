// For each file an object saved to: who saved it last, and the objects
// that hold its contents now (that saver, and those that read the file
// since).

#include "engine/scene/FileSavers.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

#include "engine/scene/Object.h"
#include "utilities/Mortal.h"

namespace {

struct LastSave {
    // Kept by name: the claim outlives the object that saved.
    std::string saver;
    std::vector<Watch<Object>> holders;
    // Where and as what it was written: a file since changed or removed
    // by another program is another file now (its number may even be a new
    // file's), which no claim of ours covers.
    std::filesystem::path written;
    timespec modified{};
    off_t size = 0;

    bool stillTheFile(const FileSavers::Identity& key) const {
        struct stat info {};
        return ::stat(written.c_str(), &info) == 0 && info.st_dev == key.device &&
               info.st_ino == key.inode && info.st_size == size &&
               info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec;
    }

    bool holds(const Object& object) const {
        return std::any_of(holders.begin(), holders.end(),
                           [&](const Watch<Object>& holder) { return holder.get() == &object; });
    }
    void forgetGone() {
        holders.erase(std::remove_if(holders.begin(), holders.end(),
                                     [](const Watch<Object>& gone) { return !gone.get(); }),
                      holders.end());
    }
};

using LastSaves = std::map<FileSavers::Identity, LastSave>;

LastSaves& lastSaves() {
    static auto* saves = new LastSaves;
    return *saves;
}

// The record of the file as it is now; none (and a stale one dropped)
// when the viewer's last save is not what it holds.
LastSaves::iterator recordOf(const std::filesystem::path& file) {
    auto& saves = lastSaves();
    const std::optional<FileSavers::Identity> key = FileSavers::identify(file);
    auto last = key ? saves.find(*key) : saves.end();
    if (last != saves.end() && !last->second.stillTheFile(last->first)) {
        saves.erase(last);
        last = saves.end();
    }
    return last;
}

std::string nameOf(const Object& object) {
    return object.getName().empty() ? std::string("an unnamed ") + object.className()
                                    : object.getName();
}

}  // namespace

std::optional<FileSavers::Identity> FileSavers::identify(const std::filesystem::path& file) {
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

std::string FileSavers::clashing(const Object& saver, const std::filesystem::path& file) {
    if (lastSaves().empty())
        return {};
    const auto last = recordOf(file);
    if (last == lastSaves().end() || last->second.holds(saver))
        return {};
    return last->second.saver;
}

void FileSavers::saved(Object& saver, const std::filesystem::path& file,
                       const std::optional<Identity>& before) {
    auto& saves = lastSaves();
    // A file replaced by its save is a new file: the old one's record
    // would only stand for whatever takes its number next.
    if (before)
        saves.erase(*before);
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0)
        return;
    LastSave& last = saves[Identity{info.st_dev, info.st_ino}];
    last.saver = nameOf(saver);
    last.holders.clear();
    last.holders.emplace_back(&saver);
    std::error_code unknown;
    last.written = std::filesystem::absolute(file, unknown);
    last.modified = info.st_mtim;
    last.size = info.st_size;
}

void FileSavers::read(Object& reader) {
    if (lastSaves().empty() || reader.getFileName().empty())
        return;
    const auto last = recordOf(reader.getFileName());
    if (last == lastSaves().end())
        return;
    last->second.forgetGone();
    if (!last->second.holds(reader))
        last->second.holders.emplace_back(&reader);
}
