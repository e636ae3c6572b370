/*
 * Joins a folder and a name into one path and splits a path into folder, file name and extension,
 * working on the text alone without asking the file system.
 */
#include "kelp/Filename.h"

namespace kelp {

Filename::Filename(const std::string& fullName) : full(fullName) {}

Filename::Filename(const std::string& folder, const std::string& name) { init(folder, name); }

void Filename::init(const std::string& folder, const std::string& name)
{
    // The empty cases come first because back() and front() need a non-empty string. "a/" with
    // "/b" gives "a/b".
    if (folder.empty())
        full = name;
    else if (name.empty())
        full = folder;
    else if (folder.back() == '/')
        full = folder + (name.front() == '/' ? name.substr(1) : name);
    else
        full = folder + (name.front() == '/' ? name : "/" + name);
}

std::string Filename::getPath() const
{
    const std::size_t slash = full.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : full.substr(0, slash);
}

std::string Filename::getFilename() const { return getFilenameFromPath(full); }

std::string Filename::getFilenameFromPath(std::string path) const
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Filename::getExt() const
{
    const std::string name = getFilename();
    const std::size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".profile" gives "", while "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0)
        return std::string();
    return name.substr(dot + 1);
}

}  // namespace kelp
