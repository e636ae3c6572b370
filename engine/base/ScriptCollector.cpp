#include "engine/base/ScriptCollector.h"

#include <tcl.h>

#include <climits>

bool ScriptCollector::append(const char* data, std::size_t size) {
    if (overflow)
        return false;
    if (size > maxScriptBytes - text.size()) {
        clear();
        overflow = true;
        return false;
    }
    text.append(data, size);
    return true;
}

void ScriptCollector::clear() {
    text.clear();
    text.shrink_to_fit();
    overflow = false;
}

namespace {
// A newline after an odd run of backslashes continues its line; the parser
// reports such a newline at the very end of the text as the command's end.
bool continuesLine(const char* text, std::size_t newline) {
    std::size_t backslashes = 0;
    while (backslashes < newline && text[newline - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}
}  // namespace

// Walks the commands of the pending text with Tcl's parser. A command
// ended by a newline closes a script; one ended by ';' or by the end of
// the text does not, and blank lines and comments belong to the command
// after them. An incomplete command waits for more bytes. A syntax error
// that is not incompleteness (such as text after a close brace) ends its
// script at the next newline after it, where evaluation will report it.
void ScriptCollector::takeScripts(std::vector<std::string>& scripts, bool closed) {
    static_assert(maxScriptBytes < static_cast<std::size_t>(INT_MAX), "Tcl lengths are ints");
    std::size_t scriptStart = 0;
    std::size_t position = 0;
    const char* base = text.data();
    const std::size_t size = text.size();
    while (position < size) {
        Tcl_Parse parse;
        const int code = Tcl_ParseCommand(nullptr, base + position, static_cast<int>(size - position),
                                          0, &parse);
        if (code != TCL_OK) {
            const bool incomplete = parse.incomplete;
            std::size_t errorAt = position;
            if (parse.term >= base + position && parse.term <= base + size)
                errorAt = static_cast<std::size_t>(parse.term - base);
            Tcl_FreeParse(&parse);
            if (incomplete)
                break;
            const std::size_t newline = text.find('\n', errorAt);
            if (newline == std::string::npos)
                break;
            position = newline + 1;
            scripts.emplace_back(text, scriptStart, position - scriptStart);
            scriptStart = position;
            continue;
        }
        const std::size_t start = static_cast<std::size_t>(parse.commandStart - base);
        const std::size_t length = static_cast<std::size_t>(parse.commandSize);
        Tcl_FreeParse(&parse);
        if (length == 0 || start + length > size)
            break;  // nothing but blanks and comments to the end
        position = start + length;
        if (base[position - 1] == '\n' && !continuesLine(base, position - 1)) {
            scripts.emplace_back(text, scriptStart, position - scriptStart);
            scriptStart = position;
        }
    }
    // What is left counts once the client has closed: until then its line
    // may go on in a later segment. An unfinished command runs too, so that
    // its sender hears what is wrong with it rather than nothing.
    if (closed && scriptStart < size) {
        scripts.emplace_back(text, scriptStart, size - scriptStart);
        scriptStart = size;
    }
    text.erase(0, scriptStart);
}
