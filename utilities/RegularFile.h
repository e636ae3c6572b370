// Opening a data file for reading without ever blocking on something that
// is not a plain file: a FIFO, a device or a folder named by a scene file
// is refused.
#pragma once

#include <cstdio>
#include <string>

// The regular file opened for reading in text mode; null when it cannot be
// opened or is not a regular file.
FILE* openReadRegular(const std::string& path);
