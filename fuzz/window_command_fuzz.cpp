// The 3-D window's and the sub-window's sub-command words on arbitrary
// input, without widgets and so without GL: a parent window and a
// sub-window of it (built as the GUI would leave it, but never shown), and
// each line of the input, as words (never as script text), goes to one of
// them by its first word:
//   "m" <words...>   the parent window's Command with <words...>
//   "s" <words...>   the sub-window's Command (a new one when it is gone)
//   "close"          the sub-window goes, as when its widget is destroyed
// createSubwindow and overview reach the GUI's subtogl, which here makes
// no widget: the window they began must go without a trace. Words that
// read or draw pixels (input events, eye and point mapping, recording)
// are left to the GL tests. Nothing may crash, leak or touch a freed
// window; both windows go at the end of the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "main/SubWindow.h"
#include "utilities/Mortal.h"

namespace {

// A sub-window as the GUI leaves it once its widget exists, without one.
class FuzzSubWindow : public SubWindow {
public:
    explicit FuzzSubWindow(Window3D* parent) : SubWindow(parent, false) {}
};

// Words that need a current GL context or post window input.
bool needsGl(const std::string& word) {
    static const char* const words[] = {"getEyepoint", "plotPoint",   "videoRecorder",
                                        "screenShot",  "keyboard",    "mouse",
                                        "motion",      "idleCallBack"};
    for (const char* gl : words)
        if (word == gl)
            return true;
    return word.compare(0, 6, "record") == 0;
}

int command(Window3D* window, const std::vector<std::string>& words) {
    std::vector<const char*> argv = {".fuzzWindow"};
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    Mortal::KeepAlive keep(window);
    return window->Command(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::SceneInterpreter harness;
    static const bool ready = [] {
        fuzz::quietReaders();
        ToglWindow::setMainInterp(harness.interp);
        SubWindow::registerKind();
        // The GUI's procedures, making no widget.
        Tcl_Eval(harness.interp,
                 "proc subtogl {args} {}; proc subwindowMinimize {name} {};"
                 "proc subwindowRestore {name} {}; proc subwindowDestroy {name} {};"
                 "proc postSubToglMenu {args} {}; set toglPath(fuzzParent) .fuzzParent");
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);

    auto* parent = new Window3D("fuzzParent");
    parent->setScene(&harness.scene);
    Watch<Window3D> sub(parent->addSubwindow(new FuzzSubWindow(parent)));

    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line) && ++count < 200) {
        std::istringstream split(line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word && words.size() < 12)
            words.push_back(word);
        if (words.empty())
            continue;
        const std::string first = words[0];
        words.erase(words.begin());
        if (first == "close") {
            delete sub.get();
            continue;
        }
        if (!words.empty() && needsGl(words[0]))
            continue;
        if (first == "m") {
            command(parent, words);
        } else if (first == "s") {
            if (!sub)
                sub = parent->addSubwindow(new FuzzSubWindow(parent));
            command(sub.get(), words);
        }
    }
    // The parent goes first: its sub-windows let go of it.
    Window3D* left = sub.get();
    delete parent;
    delete left;
    Tcl_ResetResult(harness.interp);
    return 0;
}
