// Path text as loads and scene files use it: the extension that chooses a
// loader; a loaded file's name made absolute as the user names it, so that
// it names that file whatever the working folder is later; a file name
// taken relative to the folder of the file naming it; and the name a scene
// file's attribute gives a file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kelp/XmlEscape.h"

namespace scenePaths {

// The working folder as the user's shell names it: $PWD, when it names the
// same folder as the system's (a shell started inside a linked share keeps
// the link there, where the system gives the link's target); else the
// system's.
inline std::filesystem::path workingFolderAsNamed() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path system = fs::current_path(error);
    const char* shell = std::getenv("PWD");
    if (shell && shell[0] == '/') {
        const fs::path named(shell);
        bool plain = true;
        for (const fs::path& part : named)
            plain = plain && part != "." && part != "..";
        struct stat there {}, here {};
        if (plain && ::stat(shell, &there) == 0 && ::stat(".", &here) == 0 &&
            there.st_dev == here.st_dev && there.st_ino == here.st_ino)
            return named;
    }
    return system;
}

// The name made absolute against the working folder as the user names it
// (workingFolderAsNamed), and cleaned only where that changes nothing the
// system opens: "." and repeated separators go, and "folder/.." goes where
// folder is a plain folder. After a link ".." stays: the system takes it
// from the link's target (cur/.. with cur -> deep/a/b is deep/a), which the
// text alone cannot tell, and a machine that mounts the same share through
// links of its own resolves it as this one did. The links themselves stay
// as named. Empty for an empty name.
inline std::string absoluteAsNamed(const std::filesystem::path& file) {
    if (file.empty())
        return {};
    const std::string text = file.generic_string();
    std::string whole = text;
    if (text[0] != '/') {
        const std::string folder = workingFolderAsNamed().generic_string();
        // Without a working folder (one removed) the name stays as given.
        if (folder.empty())
            return text;
        whole = folder + "/" + text;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    const auto rebuild = [&] {
        std::string path;
        for (const std::string& part : parts)
            path += "/" + part;
        return path;
    };
    while (start <= whole.size()) {
        std::size_t end = whole.find('/', start);
        if (end == std::string::npos)
            end = whole.size();
        const std::string part = whole.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                continue;  // "/.." is "/"
            // The last part, as the system reaches it through what comes
            // before it (a kept ".." too), is a plain folder: its ".." is
            // the folder before it.
            struct stat entry {};
            if (parts.back() != ".." && ::lstat(rebuild().c_str(), &entry) == 0 && S_ISDIR(entry.st_mode)) {
                parts.pop_back();
                continue;
            }
            parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string path = rebuild();
    if (path.empty())
        path = "/";
    // A name that ends in a separator names a folder: kept so.
    if (text.back() == '/' && path != "/")
        path += "/";
    return path;
}

// The extension with its dot; empty when the last path element has none.
inline std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

// The name under the folder, made absolute as absoluteAsNamed makes it: a
// file a scene names is the one it named when read, whatever the working
// folder is later. An empty name as it is.
inline std::string joined(const std::string& directory, const std::string& name) {
    if (name.empty())
        return name;
    if (directory.empty() || name[0] == '/')
        return absoluteAsNamed(name);
    return absoluteAsNamed(std::filesystem::path(directory) / name);
}

// The name a file written for the folder gives a file that the program
// opens by this name (relative to the working folder, or absolute):
// relative to the folder when the file lies below it, so that a scene
// travels with its data, else absolute, its links resolved. An empty
// folder, or an empty name, gives the absolute name.
inline std::string relativeName(const std::filesystem::path& file, const std::string& folder) {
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

// The name a scene file's attribute gives the file (relativeName), in
// the form kelp::Xml::getFilename reads back to the same bytes, however
// the name is spelled: readers join it with the scene file's folder
// (joined above).
inline std::string nameForScene(const std::filesystem::path& file, const std::string& folder) {
    return kelp::fileNameForXml(relativeName(file, folder));
}

}  // namespace scenePaths
