// Shared pieces of the fuzz harnesses: a private scratch folder for the
// files that path-taking parsers need, removed when the process ends, and
// the filling of a harness's memory-backed file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

namespace fuzz {

// One folder per process under $TMPDIR (or /tmp), emptied and removed at exit.
class ScratchFolder {
public:
    static ScratchFolder& get() {
        static ScratchFolder folder;
        return folder;
    }
    const std::string& path() const { return dir; }

    // Writes data to a file of this name in the folder; its full path.
    std::string write(const std::string& name, const uint8_t* data, size_t size) {
        const std::string file = dir + "/" + name;
        if (FILE* out = std::fopen(file.c_str(), "wb")) {
            if (size)
                std::fwrite(data, 1, size, out);
            std::fclose(out);
        }
        return file;
    }

    // A link of this name in the folder to the memory file fd, for readers
    // that tell a file's kind by its extension; its full path, or "".
    std::string link(const std::string& name, int fd) {
        const std::string file = dir + "/" + name;
        std::error_code failed;
        std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), file, failed);
        return failed ? std::string() : file;
    }

    // Removes everything in the folder, sub-folders with their contents.
    void empty() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

    ~ScratchFolder() {
        empty();
        rmdir(dir.c_str());
    }

private:
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tethyra_fuzz_XXXXXX";
        if (mkdtemp(pattern.data()))
            dir = pattern;
        else
            std::abort();
    }

    std::string dir;
};

// Sends the readers' own messages (stdio's stderr and std::cerr) to
// /dev/null, once. libFuzzer keeps the error stream it took at start-up,
// and the sanitizers write to the process's file 2 directly: their
// progress lines and reports still show.
inline void quietReaders() {
    static const bool quiet = [] {
        if (FILE* sink = std::fopen("/dev/null", "w"))
            stderr = sink;
        std::cerr.rdbuf(nullptr);
        return true;
    }();
    (void)quiet;
}

// Whether a fuzzed scene element or keyword file names only files in the
// scratch folder and no peer: no absolute path (a quote, '=' or blank
// before '/', or '/' first), no "..", and no network address, port or log
// file. Closing tags ("</", "/>") stay allowed, so XML reaches its readers.
inline bool staysInScratch(const std::string& text) {
    if (text.find("..") != std::string::npos || text.find("address") != std::string::npos ||
        text.find("ADDRESS") != std::string::npos || text.find("port") != std::string::npos ||
        text.find("PORT") != std::string::npos || text.find("log") != std::string::npos ||
        text.find("LOG") != std::string::npos)
        return false;
    for (size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1)) {
        const char before = at > 0 ? text[at - 1] : '\n';
        const char after = at + 1 < text.size() ? text[at + 1] : '\0';
        if (before == '<' || after == '>')
            continue;
        if (before == '"' || before == '\'' || before == '=' || before == ' ' ||
            before == '\t' || before == '\n' || before == '\r')
            return false;
    }
    return true;
}

// Replaces what the memory file fd holds with exactly these bytes; answers
// the path that reopens it from its top, or "" when it cannot be written.
inline std::string fillMemoryFile(int fd, const uint8_t* data, size_t size) {
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return "";
    for (size_t written = 0; written < size;) {
        const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0)
            return "";
        written += static_cast<size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace fuzz
