#include "ledgerline/EscapedStderr.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include <unistd.h>

#include "ledgerline/LogSafe.h"

namespace {

ssize_t writeEscaped(void*, const char* data, size_t size) {
    const std::string text = logStreamText(std::string_view(data, size));
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t wrote = ::write(STDERR_FILENO, text.data() + sent, text.size() - sent);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        sent += static_cast<size_t>(wrote);
    }
    return static_cast<ssize_t>(size);
}

// std::cerr and std::clog write through stdio's (filtered) stderr, each
// piece whole, so that a letter of several bytes reaches the filter in one.
class ToStdioStderr : public std::streambuf {
protected:
    int overflow(int c) override {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return std::fwrite(&byte, 1, 1, stderr) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        return static_cast<std::streamsize>(
            std::fwrite(data, 1, static_cast<size_t>(size), stderr));
    }
    int sync() override { return std::fflush(stderr) == 0 ? 0 : -1; }
};

}  // namespace

void escapeStandardError() {
    static const bool installed = [] {
        cookie_io_functions_t functions{};
        functions.write = writeEscaped;
        FILE* filtered = fopencookie(nullptr, "w", functions);
        if (!filtered)
            return false;
        // Unbuffered as stderr is: a line is out before a crash can lose it.
        std::setvbuf(filtered, nullptr, _IONBF, 0);
        std::fflush(stderr);
        stderr = filtered;
        // Never destroyed: the streams are flushed at exit after every
        // static object of ours is gone.
        auto* toStdio = new ToStdioStderr;
        std::cerr.flush();
        std::clog.flush();
        std::cerr.rdbuf(toStdio);
        std::clog.rdbuf(toStdio);
        return true;
    }();
    (void)installed;
}
