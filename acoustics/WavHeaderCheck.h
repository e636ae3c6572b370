// A look at a WAV file's chunks before the sound library reads it, walking
// them as the library does. The library takes their sizes as signed
// numbers: a size of 2 GB or more can take it back to a chunk it has read,
// and it then walks for ever. Its MS ADPCM decoder trusts its header and
// blocks: it divides by the samples per block the header gives each time it
// seeks, and reads the coefficient each block names without looking whether
// the header gave it.
#pragma once

#include <string>

// Why the sound library cannot read the WAV file safely, as the reason
// given; "" when it can, and for a file that is no WAV or cannot be read
// (the library refuses or reads those itself).
std::string wavFormatFault(const std::string& path);
// The frames of sound the library decodes from a WAV file (PCM or MS
// ADPCM), found as the library finds its data chunk: what a seek must not
// pass, for the library then takes whatever follows the sound in the file
// for more of it. -1 when the file is no WAV of those, or cannot be read.
long long wavSoundFrames(const std::string& path);
