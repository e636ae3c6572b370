// Path text as scene files use it: the extension that chooses a loader,
// and a file name taken relative to the folder of the file naming it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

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

}  // namespace scenePaths
