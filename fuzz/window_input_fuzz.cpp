// Feeds words to the parsing of the window input sub-commands (keyboard,
// mouse, motion). The input's lines are the words after the widget path:
// the first line is the sub-command name (any text), the rest its
// arguments. A parse that succeeds must give a window event whose type has
// only the bits of its sub-command's row; a parse that fails must say why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/events/Event.h"
#include "engine/view/WindowInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\0')
            lines.back() += c;
    }
    if (lines.size() > 16)
        return 0;
    std::vector<const char*> argv = {".fuzz"};
    for (const std::string& line : lines)
        argv.push_back(line.c_str());

    WindowInput input;
    std::string error;
    const bool ok = input.parse(static_cast<int>(argv.size()), argv.data(), error);
    if (!ok) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const char* word = argv[1];
    int allowed = EventCode::FromWindow;
    if (std::strcmp(word, "keyboard") == 0)
        allowed |= EventCode::KeyDown | EventCode::KeyUp;
    else if (std::strcmp(word, "mouse") == 0)
        allowed |= EventCode::ButtonMask | EventCode::Down | EventCode::Up;
    else if (std::strcmp(word, "motion") == 0)
        allowed |= EventCode::Motion | EventCode::Enter | EventCode::Leave;
    else
        std::abort();  // only the three names parse
    if ((input.type & ~allowed) != 0 || !(input.type & EventCode::FromWindow))
        std::abort();
    if ((input.type & EventCode::Enter) && (input.type & EventCode::Leave))
        std::abort();
    if ((input.type & EventCode::Down) && (input.type & EventCode::Up))
        std::abort();
    return 0;
}
