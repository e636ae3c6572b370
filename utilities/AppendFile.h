// Opening a log for appending without ever blocking on, or writing into,
// something that is not a plain file: a FIFO, a device or a folder named
// by a script or a scene file is refused.
#pragma once

#include <cstdio>
#include <string>

// The reason given for something that is not a regular file.
extern const char* const appendRefusal;

// The file opened for appending (created, mode 0644, when missing); null
// with the reason in why when it cannot be opened or is not a regular file.
FILE* openAppendRegular(const std::string& path, std::string& why);
