// Feeds script words to `tq projection`: the names, types and numbers a
// script may give it (create, apply, invert, longToUTM, set, delete, list).
// Every input line's words (split at blanks) follow "tq projection" as
// list elements, never as script text. An apply or invert that succeeds on
// two finite numbers must answer two finite numbers. The projections an
// input made are deleted again after it, and the scene's projection is
// cleared, so that inputs do not depend on each other.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <tcl.h>

#include "cutil/ErrorMessage.h"
#include "engine/pose/ProjectionSpec.h"
#include "fuzz/FuzzScene.h"

namespace {

struct Harness : fuzz::SceneInterpreter {
    std::vector<std::string> made;  // addresses answered by create

    // The projection library's refusals are expected; they stay out of the log.
    Harness() {
        error_set_output("/dev/null");
        ProjectionSpec::init();
    }

    void reset() {
        scene.setProjection(nullptr, true);
        for (const std::string& address : made)
            fuzz::evalWords(interp, {"tq", "projection", "delete", address});
        made.clear();
        Tcl_ResetResult(interp);
    }
};

bool finiteWord(const std::string& word) {
    return std::isfinite(std::strtod(word.c_str(), nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* harness = new Harness();
    // Bounded work per input.
    if (size > 2048)
        return 0;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    for (int count = 0; count < 32 && std::getline(lines, line); ++count) {
        std::vector<std::string> words{"tq", "projection"};
        std::istringstream split(line);
        std::string word;
        while (split >> word && words.size() < 12)
            words.push_back(word);
        const int code = fuzz::evalWords(harness->interp, words);
        const std::string answer = Tcl_GetStringResult(harness->interp);
        Tcl_ResetResult(harness->interp);
        if (code != TCL_OK || words.size() < 3)
            continue;
        if (words[2] == "create") {
            harness->made.push_back(answer);
        } else if ((words[2] == "apply" || words[2] == "invert") && words.size() == 6 &&
                   finiteWord(words[4]) && finiteWord(words[5])) {
            std::istringstream pair(answer);
            double first = NAN, second = NAN;
            if (!(pair >> first >> second) || !std::isfinite(first) || !std::isfinite(second))
                std::abort();
        }
    }
    harness->reset();
    return 0;
}
