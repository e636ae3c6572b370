/*
 * Turns the words of a window's keyboard, mouse or motion sub-command into the position, state,
 * event type and data of one input event. The table of forms picks the sub-command and its word
 * count, then every word but the key text must parse as an integer before any event field is
 * written. A failed parse therefore leaves the previous event intact and only sets the error text.
 */
#include "engine/view/WindowInput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>

#include "engine/events/Event.h"

namespace {

struct Form {
    const char* name;
    int words;  // after the sub-command name
    const char* usage;
};

// parse tells the forms apart by position, so keep this order; its number array has six slots, the
// longest form's word count.
const Form forms[] = {
    {"keyboard", 6, "keyboard x y state keytext release keysym"},
    {"mouse", 5, "mouse x y state button release"},
    {"motion", 4, "motion x y state crossing"},
};

const Form* formOf(const char* word) {
    if (!word)
        return nullptr;
    for (const Form& form : forms)
        if (std::strcmp(form.name, word) == 0)
            return &form;
    return nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool WindowInput::isInputSubcommand(const char* word) { return formOf(word) != nullptr; }

// Takes one decimal integer with blanks allowed around it and leaves value alone on failure: " +12
// " gives 12, while "12x", "0x10" and an empty word are refused.
bool WindowInput::parseInt(const char* word, int& value) {
    if (!word)
        return false;
    while (isBlank(*word))
        ++word;
    const char* digits = (*word == '+' || *word == '-') ? word + 1 : word;
    if (*digits < '0' || *digits > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(word, &end, 10);
    // Where long is wider than int, 2147483648 parses without ERANGE, so the int limits are tested
    // as well.
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    while (isBlank(*end))
        ++end;
    if (*end)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// A keysym above 256 is the code itself; otherwise the first byte of the text is, read as signed
// on every platform: byte 0xE9 gives -23, and missing or empty text gives 0.
int WindowInput::keyCode(const char* keyText, int keysym) {
    if (keysym > 256)
        return keysym;
    return static_cast<int>(static_cast<signed char>(keyText ? keyText[0] : '\0'));
}

int WindowInput::buttonType(int button, bool release) {
    int type = EventCode::FromWindow | (release ? EventCode::Up : EventCode::Down);
    // Buttons 1, 2 and 3 add 0x40, 0x80 and 0x100; another number adds no bit, though parse still
    // passes it on in data.
    if (button >= 1 && button <= 3)
        type |= 0x20 << button;
    return type;
}

int WindowInput::motionType(int crossing) {
    int type = EventCode::FromWindow | EventCode::Motion;
    if (crossing == 1)
        type |= EventCode::Enter;
    else if (crossing == -1)
        type |= EventCode::Leave;
    return type;
}

bool WindowInput::parse(int argc, const char* const* argv, std::string& error) {
    const Form* form = (argc >= 2 && argv) ? formOf(argv[1]) : nullptr;
    if (!form) {
        error = "not a window input sub-command";
        return false;
    }
    const char* path = argv[0] ? argv[0] : "";
    // The count includes the window path and the sub-command name, so keyboard needs 8 words.
    if (argc != form->words + 2) {
        error = std::string("wrong # args: should be \"") + path + " " + form->usage + "\"";
        return false;
    }
    // The numeric words of each form, by position after the name.
    const bool keyboard = form == &forms[0];
    const bool mouse = form == &forms[1];
    int numbers[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < form->words; ++i) {
        if (keyboard && i == 3)
            continue;  // the key text
        const char* word = argv[i + 2];
        if (!parseInt(word, numbers[i])) {
            error = std::string("expected integer but got \"") + (word ? word : "") +
                    "\": should be \"" + path + " " + form->usage + "\"";
            return false;
        }
    }
    x = numbers[0];
    y = numbers[1];
    state = numbers[2];
    if (keyboard) {
        // Only a release word of exactly 1 means key up; any other integer counts as a press.
        type = EventCode::FromWindow | (numbers[4] == 1 ? EventCode::KeyUp : EventCode::KeyDown);
        hasData = true;
        data = keyCode(argv[5], numbers[5]);
    } else if (mouse) {
        type = buttonType(numbers[3], numbers[4] == 1);
        hasData = true;
        data = numbers[3];
    } else {
        type = motionType(numbers[3]);
        hasData = false;
    }
    return true;
}
