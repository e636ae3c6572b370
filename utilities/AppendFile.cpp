/*
 * Opens a log in three steps: open the path, check what the descriptor refers to, then wrap it in
 * a stream. Each failure returns null with its reason in why.
 */
#include "utilities/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char* const appendRefusal = "not a regular file";

FILE* openAppendRegular(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "no file name";
        return nullptr;
    }
    // Non-blocking, so that a FIFO cannot hold the open; it is refused next.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
               0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    // Testing the descriptor, not the path, ensures that the thing checked is the thing written
    // to, even if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = appendRefusal;
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "a");
    if (!file) {
        // Read before close, which may change errno.
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}
