#include "engine/base/ScriptCollector.h"

#include <tcl.h>

#include <climits>
#include <utility>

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
    finished.clear();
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

void ScriptCollector::takeScripts(std::vector<std::string>& scripts, Sender sender) {
    finishScripts(sender);
    for (std::string& script : finished)
        scripts.push_back(std::move(script));
    finished.clear();
}

// Walks the commands of the pending text with Tcl's parser. A command
// ended by a newline closes a script; one ended by ';' or by the end of
// the text does not, and blank lines and comments belong to the command
// after them. An incomplete command waits for more bytes. A syntax error
// that is not incompleteness (such as text after a close brace) ends its
// script at the next newline after it, where evaluation will report it.
void ScriptCollector::finishScripts(Sender sender) {
    static_assert(maxScriptBytes < static_cast<std::size_t>(INT_MAX), "Tcl lengths are ints");
    std::size_t scriptStart = 0;
    std::size_t position = 0;
    const char* base = text.data();
    const std::size_t size = text.size();
    // What is left after the last script: whether it holds a command, and
    // whether that command is unfinished.
    bool tailHasCommand = false;
    bool tailIncomplete = false;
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
            tailHasCommand = true;
            if (incomplete) {
                tailIncomplete = true;
                break;
            }
            const std::size_t newline = text.find('\n', errorAt);
            if (newline == std::string::npos)
                break;
            position = newline + 1;
            finished.emplace_back(text, scriptStart, position - scriptStart);
            scriptStart = position;
            tailHasCommand = false;
            continue;
        }
        const std::size_t start = static_cast<std::size_t>(parse.commandStart - base);
        const std::size_t length = static_cast<std::size_t>(parse.commandSize);
        Tcl_FreeParse(&parse);
        if (length == 0 || start + length > size)
            break;  // nothing but blanks and comments to the end
        position = start + length;
        tailHasCommand = true;
        if (base[position - 1] == '\n' && !continuesLine(base, position - 1)) {
            finished.emplace_back(text, scriptStart, position - scriptStart);
            scriptStart = position;
            tailHasCommand = false;
        }
    }
    // A last line continued by a backslash (in a command, between commands
    // or in a comment) goes on in what is still to come.
    if (size > 0 && base[size - 1] == '\n' && continuesLine(base, size - 1))
        tailIncomplete = true;
    // What is left counts once the client has paused after complete
    // commands (a script sent without a final newline), or has closed. An
    // unfinished command runs then too, so that its sender hears what is
    // wrong with it rather than nothing. Blanks and comments alone wait
    // for the command they precede.
    const bool paused = sender == Paused && tailHasCommand && !tailIncomplete;
    if ((sender == Closed || paused) && scriptStart < size) {
        finished.emplace_back(text, scriptStart, size - scriptStart);
        scriptStart = size;
    }
    text.erase(0, scriptStart);
}

bool ScriptCollector::nextScript(std::string& script) {
    if (finished.empty())
        return false;
    script = std::move(finished.front());
    finished.pop_front();
    return true;
}
