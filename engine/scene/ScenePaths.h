// Path text as scene files use it: the extension that chooses a loader,
// and a file name taken relative to the folder of the file naming it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace scenePaths {

// The extension with its dot; empty when the last path element has none.
inline std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

// The name under the folder; an empty or absolute name as it is.
inline std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty() || name.empty() || name[0] == '/')
        return name;
    return (std::filesystem::path(directory) / name).generic_string();
}

// The name a scene file written for the folder gives a file that the
// program opens by this name (relative to the working folder, or
// absolute): relative to the folder when the file lies below it, so that a
// scene travels with its data, else absolute. Readers join it with the
// scene file's folder (joined above). An empty folder, or an empty name,
// gives the absolute name.
inline std::string nameForScene(const std::filesystem::path& file, const std::string& folder) {
    namespace fs = std::filesystem;
    if (file.empty())
        return {};
    std::error_code error;
    fs::path absolute = fs::weakly_canonical(fs::absolute(file, error), error);
    if (error)
        absolute = fs::absolute(file, error).lexically_normal();
    if (folder.empty())
        return absolute.generic_string();
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, error), error);
    const fs::path relative = absolute.lexically_relative(base);
    if (!error && !relative.empty() && *relative.begin() != "..")
        return relative.generic_string();
    return absolute.generic_string();
}

// The name made absolute against the working folder and normalised by
// its text alone ("a/./b", "a/../b"), its links left unresolved: the name
// by which a machine that mounts the same share at the same place,
// through links of its own, reaches the file. Empty for an empty name.
inline std::string absoluteAsNamed(const std::filesystem::path& file) {
    if (file.empty())
        return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return (error ? file : absolute).lexically_normal().generic_string();
}

}  // namespace scenePaths
