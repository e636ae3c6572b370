// For each file an object saved to: who saved it last, how often this
// viewer saved it, and what the save left. For each object that read or
// saved a keyword file: which file it holds, as it was then.

#include "engine/scene/FileSavers.h"

#include <sys/stat.h>

#include <map>
#include <system_error>
#include <unordered_map>

#include "engine/scene/Object.h"
#include "utilities/Mortal.h"

namespace {

struct LastSave {
    // Kept by name: the claim outlives the object that saved.
    std::string saver;
    // Saves of this viewer to the file: an object that read it before the
    // last of them no longer holds it, however close in time they came
    // (the system's clock may give both the same stamp).
    unsigned long generation = 0;
    // What the save left.
    FileSavers::Stamp left;
};

// What an object holds: the file by the name it read or saved it, as it
// was then.
struct Held {
    Watch<Object> object;
    std::filesystem::path file;
    FileSavers::Stamp stamp;
    unsigned long generation = 0;
};

std::map<FileSavers::Identity, LastSave>& lastSaves() {
    static auto* saves = new std::map<FileSavers::Identity, LastSave>;
    return *saves;
}

std::unordered_map<const Object*, Held>& holdings() {
    static auto* held = new std::unordered_map<const Object*, Held>;
    return *held;
}

// The object's holding; none when it holds no file (or the entry is a
// gone object's whose memory it took).
Held* holdingOf(const Object& object) {
    auto& held = holdings();
    const auto found = held.find(&object);
    return found != held.end() && found->second.object.get() == &object ? &found->second : nullptr;
}

void hold(Object& object, const std::filesystem::path& file, const FileSavers::Stamp& stamp,
          unsigned long generation) {
    auto& held = holdings();
    // The entries of gone objects go now and then, as many as there are.
    static std::size_t sweepAt = 1024;
    if (held.size() >= sweepAt) {
        for (auto entry = held.begin(); entry != held.end();)
            entry = entry->second.object.get() ? std::next(entry) : held.erase(entry);
        sweepAt = std::max<std::size_t>(1024, 2 * held.size());
    }
    std::error_code unknown;
    std::filesystem::path whole = std::filesystem::absolute(file, unknown);
    held[&object] = Held{Watch<Object>(&object), unknown ? file : whole.lexically_normal(), stamp,
                         generation};
}

unsigned long generationOf(const FileSavers::Identity& identity) {
    const auto& saves = lastSaves();
    const auto last = saves.find(identity);
    return last == saves.end() ? 0 : last->second.generation;
}

bool sameName(const std::filesystem::path& held, const std::filesystem::path& file) {
    std::error_code unknown;
    const std::filesystem::path whole = std::filesystem::absolute(file, unknown);
    return !unknown && whole.lexically_normal() == held;
}

std::string nameOf(const Object& object) {
    return object.getName().empty() ? std::string("an unnamed ") + object.className()
                                    : object.getName();
}

}  // namespace

bool FileSavers::Stamp::operator==(const Stamp& other) const {
    return identity == other.identity && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

std::optional<FileSavers::Identity> FileSavers::identify(const std::filesystem::path& file) {
    const std::optional<Stamp> stamp = stampOf(file);
    return stamp ? std::optional<Identity>(stamp->identity) : std::nullopt;
}

std::optional<FileSavers::Stamp> FileSavers::stampOf(const std::filesystem::path& file) {
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    Stamp stamp;
    stamp.identity = Identity{info.st_dev, info.st_ino};
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return stamp;
}

std::string FileSavers::refusal(const Object& saver, const std::filesystem::path& file) {
    const std::optional<Stamp> now = stampOf(file);
    // No file there: nothing is written over.
    if (!now)
        return {};
    const auto& saves = lastSaves();
    const auto found = saves.find(now->identity);
    const LastSave* last = found == saves.end() ? nullptr : &found->second;
    const std::string native = file.string();
    const auto holdsEditsOf = [&](const std::string& holder) {
        return native + " holds the edits of " + holder +
               ", loaded from the same file; the edits of this one are in no file";
    };
    const Held* held = holdingOf(saver);
    const bool itsFile =
        held && (held->stamp.identity == now->identity || sameName(held->file, file));
    if (itsFile) {
        if (held->stamp == *now && held->generation == generationOf(now->identity))
            return {};
        // Another object's save since it read the file is said by name;
        // anything else that changed the file, as such.
        if (last && last->saver != nameOf(saver))
            return holdsEditsOf(last->saver);
        return native + " is no longer the file this object read: it was written, touched, "
                        "replaced or renamed since; the edits of this one are in no file";
    }
    // A file it did not read: another object's saved edits are there
    // while the file is as that save left it.
    if (last && last->left == *now)
        return holdsEditsOf(last->saver);
    return {};
}

void FileSavers::saved(Object& saver, const std::filesystem::path& file,
                       const std::optional<Identity>& before) {
    auto& saves = lastSaves();
    // A file replaced by its save is a new file: the old one's record
    // would only stand for whatever takes its number next.
    const std::optional<Stamp> now = stampOf(file);
    if (before && (!now || !(now->identity == *before)))
        saves.erase(*before);
    if (!now)
        return;
    LastSave& last = saves[now->identity];
    last.saver = nameOf(saver);
    ++last.generation;
    last.left = *now;
    hold(saver, file, *now, last.generation);
}

void FileSavers::read(Object& reader, const std::optional<Stamp>& before) {
    const std::filesystem::path file = reader.getFileName();
    if (file.empty() || !before || !reader.hasKeywordFile()) {
        holdings().erase(&reader);
        return;
    }
    hold(reader, file, *before, generationOf(before->identity));
}

void FileSavers::read(Object& reader) { read(reader, stampOf(reader.getFileName())); }
