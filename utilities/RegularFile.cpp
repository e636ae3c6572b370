/*
 * Opens first and checks afterwards, on the descriptor itself, so the file examined is the very
 * one returned.
 */
#include "utilities/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* openReadRegular(const std::string& path) {
    if (path.empty())
        return nullptr;
    // Non-blocking, so that a FIFO without a writer cannot hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Non-blocking mode was needed only for the open; readers get ordinary blocking reads.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // On success the stream owns the descriptor, and fclose() closes both.
    FILE* file = fdopen(fd, "r");
    if (!file)
        ::close(fd);
    return file;
}
