// Feeds script words to `tqtime` and `tq time` (the numbers a script may
// send the time bar), interleaved with clock steps and idle updates. Each
// input line is one action:
//   t <words>   tqtime <words>
//   q <words>   tq time <words>
//   u <seconds> the clock moves on; the bar updates as an idle pass does
//   r <a> <b>   the time range becomes a..b
//   f <seconds> the ctime text of that time
// Words reach the commands as list elements, never as script text. After
// every command that succeeded the time, the rate, the offset and the time
// of the next update must still be numbers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/TimeControl.h"
#include "tq/tqCommandInterface.h"
#include "fuzz/FuzzScene.h"
#include "utilities/BBox.h"

namespace {

double fuzzClock = 1.7e9;
double readFuzzClock() { return fuzzClock; }

struct Harness {
    Tcl_Interp* interp;
    Scene3D* scene;
    tqCommandInterface* command;
    TimeControl* bar;
    BBox range;

    Harness() {
        Tcl_FindExecutable("time_fuzz");
        CategoryNodes::attachToRoot();
        interp = Tcl_CreateInterp();
        scene = new Scene3D(0, nullptr);
        command = new tqCommandInterface();
        command->createCommand(interp);
        TimeControl::setClockFunction(&readFuzzClock);
        bar = new TimeControl(interp);
        timeControl = bar;
    }

    // A fresh bar for every input, so that inputs do not depend on each
    // other (a stopped bar stays held).
    void reset() {
        fuzzClock = 1.7e9;
        range = BBox();
        delete bar;
        bar = new TimeControl(interp);
        timeControl = bar;
        scene->setTimeBufferAmount(0.0);
        scene->setTimeBufferMinus(1);
        scene->setTimeBufferPlus(1);
    }

    void run(const std::vector<std::string>& words) {
        const bool timeBar = words.size() > 0 && words[0] == "tqtime";
        const int code = fuzz::evalWords(interp, words);
        Tcl_ResetResult(interp);
        if (timeBar && code == TCL_OK &&
            (!std::isfinite(TimeControl::getTime()) || !std::isfinite(bar->getRate()) ||
             !std::isfinite(bar->getOffset()) ||
             !std::isfinite(fuzzClock * bar->getRate() + bar->getOffset())))
            std::abort();
    }
};

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

double boundedNumber(const std::string& text, double limit) {
    const double value = std::atof(text.c_str());
    return std::isfinite(value) && std::fabs(value) <= limit ? value : 0.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* harness = new Harness();
    harness->reset();
    // Bounded work per input.
    if (size > 4096)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.size() < 1)
            continue;
        const std::string rest = line.size() > 2 ? line.substr(2) : std::string();
        std::vector<std::string> words = splitWords(rest);
        switch (line[0]) {
        case 't':
            words.insert(words.begin(), "tqtime");
            harness->run(words);
            break;
        case 'q':
            words.insert(words.begin(), {"tq", "time"});
            harness->run(words);
            break;
        case 'u':
            // The wall clock moves by at most a year per step.
            fuzzClock += boundedNumber(rest, 3.2e7);
            harness->bar->updateTime(true);
            break;
        case 'r':
            harness->range.start = words.size() > 0 ? boundedNumber(words[0], 1e15) : 0.0;
            harness->range.end = words.size() > 1 ? boundedNumber(words[1], 1e15) : 0.0;
            harness->bar->setTimeRange(&harness->range);
            harness->bar->updateTime(false);
            break;
        case 'f': {
            char text[32];
            TimeControl::formatTime(text, sizeof text, std::atof(rest.c_str()));
            break;
        }
        default:
            break;
        }
    }
    return 0;
}
