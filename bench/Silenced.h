// Sends what is written to a standard stream (1 or 2) to /dev/null while it
// lives: the loaders' progress lines would drown a benchmark's figures.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class Silenced {
public:
    explicit Silenced(int stream) : stream_(stream) {
        std::fflush(stream == 1 ? stdout : stderr);
        saved_ = dup(stream);
        const int sink = open("/dev/null", O_WRONLY);
        if (sink >= 0) {
            dup2(sink, stream);
            close(sink);
        }
    }
    ~Silenced() {
        std::fflush(stream_ == 1 ? stdout : stderr);
        if (saved_ >= 0) {
            dup2(saved_, stream_);
            close(saved_);
        }
    }
    Silenced(const Silenced&) = delete;
    Silenced& operator=(const Silenced&) = delete;

private:
    int stream_;
    int saved_;
};
