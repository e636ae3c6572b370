// A file name split into its parts: volume, folder path, file name and
// extension. Paths use '/'; a volume (a drive) is never split off here, so
// it is always empty. The two-string form joins a folder and a name with
// one '/' between them; the one-string form splits at the last '/'.
//
//   Filename("data/scenes", "box.x3d"): path "data/scenes", file name
//   "box.x3d", extension "x3d", full name "data/scenes/box.x3d".
#pragma once

#include <string>

namespace kelp {

class Filename {
public:
    // The empty name.
    Filename() = default;
    explicit Filename(const std::string& fullName);
    Filename(const std::string& folder, const std::string& name);

    // Re-makes the name from a folder and a name, as the two-string form.
    void init(const std::string& folder, const std::string& name);

    // After the last '.' of the file name, without it; empty without one
    // (and for a name that only starts with '.').
    std::string getExt() const;
    // The folder: everything before the last '/', "/" for a name in the
    // root, empty for a bare name.
    std::string getPath() const;
    std::string getFullFilename() const { return full; }
    // The name after the last '/'.
    std::string getFilename() const;
    std::string getVolume() const { return std::string(); }
    // The part of path after its last '/'.
    std::string getFilenameFromPath(std::string path) const;
    // Characters in the full name.
    unsigned int size() const { return static_cast<unsigned int>(full.size()); }
    bool isEmpty() const { return full.empty(); }

private:
    std::string full;
};

}  // namespace kelp
