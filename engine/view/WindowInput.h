// The words of the window input sub-commands (keyboard, mouse, motion)
// turned into the fields of the event record a window posts. Parsing needs
// no window, so that bad words are refused before anything is built.
#pragma once

#include <string>

class WindowInput {
public:
    // Fills the record from argv[0] (widget path), argv[1] (sub-command)
    // and the sub-command's words:
    //   keyboard x y state keytext release keysym
    //   mouse    x y state button release
    //   motion   x y state crossing
    // Every numeric word must be a decimal integer. On failure answers
    // false with a usage or "expected integer" message in `error`.
    bool parse(int argc, const char* const* argv, std::string& error);

    // Whether the sub-command name is one of the three.
    static bool isInputSubcommand(const char* word);

    int type = 0;          // event code, window bit set
    bool hasData = false;  // motion leaves the key or button field alone
    int data = 0;          // key code or button number
    int state = 0;         // Tk's modifier state, unchanged
    int x = 0;
    int y = 0;

    // Key code of a key event: the key-symbol number when above 256 (so
    // Escape is 0xFF1B), else the key text's first byte as a signed char.
    static int keyCode(const char* keyText, int keysym);
    // Event code of a button press (release false) or release.
    static int buttonType(int button, bool release);
    // Event code of pointer motion with crossing 1 (enter), -1 (leave) or
    // anything else (plain motion).
    static int motionType(int crossing);
    // A decimal integer in int range, blanks around it allowed.
    static bool parseInt(const char* word, int& value);
};
