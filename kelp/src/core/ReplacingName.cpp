#include "ReplacingName.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelp {
namespace replacing {

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string temporaryBeside(const std::string& path) {
    return path + ".part" + std::to_string(::getpid()) + "." + lowerExtension(path);
}

bool putInPlace(const std::string& temporary, const std::string& path, std::string& error,
                bool keepOnFailure) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    error = path + ": " + std::strerror(errno);
    if (!keepOnFailure)
        std::remove(temporary.c_str());
    return false;
}

}  // namespace replacing
}  // namespace kelp
