// Files kelp writes (images, movies) are written under a temporary name
// beside their path and renamed into place once complete, so that a
// failed or interrupted write never leaves a half-written file there.
#pragma once

#include <string>

namespace kelp {
namespace replacing {

// The path's extension in lower case, "" when the last part has none.
std::string lowerExtension(const std::string& path);
// The temporary name to write the path under: beside it, so the rename
// stays on one file system, with the extension last for writers that
// choose their format by it.
std::string temporaryBeside(const std::string& path);
// Renames the temporary file onto the path; false (the reason in error:
// the path and the system's text) when that fails, and the temporary is
// removed unless keepOnFailure.
bool putInPlace(const std::string& temporary, const std::string& path, std::string& error,
                bool keepOnFailure = false);

}  // namespace replacing
}  // namespace kelp
