// The last saver of each keyword file, and the objects that read the file
// after that save.

#include "engine/scene/FileSavers.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

#include "engine/scene/Object.h"
#include "utilities/Mortal.h"

namespace {

// One file however it is named (relative, through a link).
std::filesystem::path sameFile(const std::filesystem::path& file) {
    std::error_code failed;
    std::filesystem::path key =
        std::filesystem::weakly_canonical(std::filesystem::absolute(file, failed), failed);
    if (failed)
        key = std::filesystem::absolute(file, failed).lexically_normal();
    return key;
}

struct LastSave {
    Watch<Object> saver;
    // Objects that read the file after that save: their saves keep it.
    std::vector<Watch<Object>> readSince;
};

std::map<std::filesystem::path, LastSave>& lastSaves() {
    static auto* saves = new std::map<std::filesystem::path, LastSave>;
    return *saves;
}

}  // namespace

Object* FileSavers::clashing(const Object& saver, const std::filesystem::path& file) {
    auto& saves = lastSaves();
    const std::filesystem::path key = sameFile(file);
    const auto last = saves.find(key);
    if (last == saves.end())
        return nullptr;
    Object* holder = last->second.saver.get();
    // A saver deleted, or saving elsewhere now, keeps no claim on the file.
    if (!holder || holder->isMarkedForDeletion() || sameFile(holder->getFileName()) != key) {
        saves.erase(last);
        return nullptr;
    }
    if (holder == &saver)
        return nullptr;
    const auto& readers = last->second.readSince;
    const bool readSince = std::any_of(readers.begin(), readers.end(),
                                       [&](const Watch<Object>& reader) { return reader.get() == &saver; });
    return readSince ? nullptr : holder;
}

void FileSavers::saved(Object& saver, const std::filesystem::path& file) {
    LastSave& last = lastSaves()[sameFile(file)];
    last.saver = &saver;
    last.readSince.clear();
}

void FileSavers::read(Object& reader) {
    auto& saves = lastSaves();
    if (saves.empty() || reader.getFileName().empty())
        return;
    const auto last = saves.find(sameFile(reader.getFileName()));
    if (last == saves.end())
        return;
    auto& readers = last->second.readSince;
    readers.erase(std::remove_if(readers.begin(), readers.end(),
                                 [](const Watch<Object>& gone) { return !gone.get(); }),
                  readers.end());
    readers.emplace_back(&reader);
}
