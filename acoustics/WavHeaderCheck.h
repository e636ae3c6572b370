// A look at a WAV file's format chunk before the sound library decodes it.
// The library's MS ADPCM decoder divides by the samples per block its
// header gives each time it seeks (a header giving none kills the viewer
// with a division by zero), and reads a block of the size the header
// gives.
#pragma once

#include <string>

// Why the file's MS ADPCM format cannot be decoded, as the reason given;
// "" when it can, and for a file that is no WAV, gives another format or
// cannot be read (the library refuses or reads those itself).
std::string wavFormatFault(const std::string& path);
