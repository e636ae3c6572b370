/*
 * Gathers message pieces in one pending string and writes it as a single entry when the message is
 * completed, to stderr and, if one is open, to a log file in plain text or XML. The current level
 * is compared with the verbosity as each piece arrives; completion then writes whatever was kept.
 * Two parallel stacks hold the open scopes and the levels to restore, and their depth sets the
 * indentation. Shutdown closes the scopes, then forces out the pending message, then closes the
 * file.
 */
#include "ledgerline/Logger.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string_view>

#include "kelp/XmlEscape.h"
#include "ledgerline/LogSafe.h"
#include "ledgerline/LogWhere.h"

namespace {

// Forced entries (the start line, a completed message, the message flushed at
// shutdown) are written at the lowest level so that no verbosity hides them.
const int kForcedLevel = INT_MIN;

void writeStderr(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Outside text in an XML file's attribute or entry: one line, then XML.
std::string xmlSafe(std::string_view text) { return kelp::xmlEscape(logEntryText(text)); }

// A scope's name in the comment after its closing tag, where "--" may not
// stand.
std::string xmlComment(const std::string& text) {
    // The search resumes at the hyphen that was kept, which now has '&' after it, so runs are
    // broken up too: "a---b" becomes "a-&#45;-b".
    std::string out = xmlSafe(text);
    for (size_t at = out.find("--"); at != std::string::npos; at = out.find("--", at))
        out.replace(at + 1, 1, "&#45;");
    return out;
}

// A fresh stream has the default number format, whatever is set on the log file: a double of
// 1234567 gives "1.23457e+06".
template <typename T>
std::string toText(T value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Wall-clock seconds since 1970 with the milliseconds as the fraction.
double wallClockSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The integer division drops what is below a millisecond: 123456789 ns adds 0.123.
    return static_cast<double>(now.tv_sec) + (now.tv_nsec / 1000000) / 1000.0;
}

}  // namespace

Logger::Logger(const std::string& fileName, const std::string& indent, bool append,
               bool xml, bool time)
    : verbosity(1), level(1), xml(xml), time(time), indent(indent) {
    if (!fileName.empty()) {
        writeStderr("Opening log file: '" + logEntryText(fileName) + "'\n");
        logFile.open(fileName, append ? std::ios::out | std::ios::app
                                      : std::ios::out | std::ios::trunc);
        if (!logFile.is_open()) {
            // Logging must never stop the program: carry on with stderr only.
            writeStderr("ERROR: unable to open log file '" + logEntryText(fileName) +
                        "'; logging to the standard error stream only\n");
        } else {
            // Fixed notation keeps the millisecond stamps readable in both
            // modes (the default notation would show 1.7e+09).
            logFile.setf(std::ios::fixed, std::ios::floatfield);
            if (xml)
                logFile << "<ledgerline>" << std::endl;
        }
    }
    // Comes after the file is opened, so that the start line reaches both outputs.
    writeEntry(kForcedLevel, "started logging");
}

Logger::~Logger() { shutdown(); }

// The order matters: popping scopes writes their closing XML tags, which needs the file still
// open, and the root's end tag must follow everything else. A pending message is written after the
// scopes are gone, so it carries no scope name. With no logging in between, a second call finds
// nothing to do.
void Logger::shutdown() {
    if (!stateStack.empty()) {
        writeStderr("WARNING: shutting down the logger with open scopes.\n"
                    "  I hope you know what you are doing\n");
        while (!stateStack.empty())
            popState();
    }
    if (!partial.empty()) {
        writeStderr("WARNING: shutting down with uncompleted partial log message!\n"
                    "  FORCING COMPLETE\n");
        writeEntry(kForcedLevel, partial, partialMarkup);
        partial.clear();
        partialMarkup.clear();
    }
    if (logFile.is_open()) {
        if (xml)
            logFile << "</ledgerline>" << std::endl;
        logFile.flush();
        logFile.close();
    }
}

bool Logger::setVerbosity(int lvl) {
    if (lvl < 0) {
        writeStderr("ERROR: Logger::setVerbosity refused level " + toText(lvl) + "\n");
        return false;
    }
    // Affects pieces still to come; those already in the pending message stay and are written on
    // completion.
    verbosity = lvl;
    return true;
}

bool Logger::setLevel(int lvl) {
    if (lvl < 0) {
        writeStderr("ERROR: Logger::setLevel refused level " + toText(lvl) + "\n");
        return false;
    }
    level = lvl;
    return true;
}

int Logger::incLevel() { return ++level; }

// Stops at 0, so that lowering never leaves the range setLevel accepts.
int Logger::decLevel() {
    if (level > 0)
        --level;
    return level;
}

// Each scope adds one element to both stacks, and popState removes one from both; they must stay
// equally long. A refused scope changes neither.
bool Logger::pushState(const std::string& name, int lvl) {
    if (lvl < -1) {
        writeStderr("ERROR: Logger::pushState refused scope '" + logEntryText(name) +
                    "' with level " + toText(lvl) + "\n");
        return false;
    }
    // Written before the push, while popState writes the closing tag after its pop, so both tags
    // of a scope have the same indentation.
    if (xml && logFile.is_open())
        logFile << indentTimes(stateStack.size()) << "<scope name=\"" << xmlSafe(name) << "\">"
                << std::endl;
    stateStack.push_back(name);
    if (lvl == -1) {
        // Marks that there is no level to restore: a level changed inside such a scope stays
        // changed after it closes. With a level given, say 1 while the current one is 2, the 2 is
        // saved and comes back on popState.
        savedLevels.push_back(-1);
    } else {
        savedLevels.push_back(level);
        level = lvl;
    }
    return true;
}

std::string Logger::popState() {
    if (stateStack.empty()) {
        writeStderr("ERROR: Logger::popState with no scope open\n");
        return "";
    }
    // Copied before the pop, as the name is needed for the closing comment and the return value.
    std::string name = stateStack.back();
    int saved = savedLevels.back();
    if (saved >= 0)
        level = saved;
    stateStack.pop_back();
    savedLevels.pop_back();
    if (xml && logFile.is_open())
        logFile << indentTimes(stateStack.size()) << "</scope> <!-- " << xmlComment(name) << " -->"
                << std::endl;
    return name;
}

// False when nothing is pending, which is also the case when the level held back the whole
// message. The forced level keeps the message from being judged a second time, should level or
// verbosity have changed since its pieces came.
bool Logger::complete() {
    if (partial.empty())
        return false;
    std::string text;
    Markup markup;
    // Emptied before writing, text and markup together, since the offsets are good for this text
    // alone.
    text.swap(partial);
    markup.swap(partialMarkup);
    writeEntry(kForcedLevel, text, markup);
    return true;
}

// Answers true even when the level keeps the location out.
bool Logger::where(const std::string& file, int line, const std::string& function) {
    appendWhere(file, line, function);
    return true;
}

// Ignores level and verbosity and leaves the pending message alone. Scopes a and b give ".a.b"
// when flat, otherwise one line each, indented by depth.
void Logger::printStack(bool flat) {
    std::string text;
    if (flat) {
        for (const std::string& name : stateStack)
            text += "." + logEntryText(name);
        text += "\n";
    } else {
        for (size_t i = 0; i < stateStack.size(); ++i)
            text += indentTimes(i) + logEntryText(stateStack[i]) + "\n";
    }
    writeStderr(text);
    if (logFile.is_open())
        logFile << text << std::flush;
}

// Each piece is built only when it will be kept: log lines below the
// verbosity cost no formatting.
Logger& Logger::operator<<(const char* s) {
    if (level > verbosity)
        return *this;
    // A null pointer adds nothing; building a std::string from it would be undefined.
    append(s ? s : "");
    return *this;
}
Logger& Logger::operator<<(const std::string& s) {
    if (level > verbosity)
        return *this;
    append(s);
    return *this;
}
Logger& Logger::operator<<(char c) {
    if (level > verbosity)
        return *this;
    append(std::string(1, c));
    return *this;
}
Logger& Logger::operator<<(short v) {
    if (level > verbosity)
        return *this;
    append(toText(v));
    return *this;
}
Logger& Logger::operator<<(unsigned short v) {
    if (level > verbosity)
        return *this;
    append(toText(v));
    return *this;
}
Logger& Logger::operator<<(int v) {
    if (level > verbosity)
        return *this;
    append(toText(v));
    return *this;
}
Logger& Logger::operator<<(unsigned int v) {
    if (level > verbosity)
        return *this;
    append(toText(v));
    return *this;
}
Logger& Logger::operator<<(long v) {
    if (level > verbosity)
        return *this;
    append(toText(v));
    return *this;
}
Logger& Logger::operator<<(unsigned long v) {
    if (level > verbosity)
        return *this;
    append(toText(v));
    return *this;
}
Logger& Logger::operator<<(float v) {
    if (level > verbosity)
        return *this;
    append(toText(v));
    return *this;
}
Logger& Logger::operator<<(double v) {
    if (level > verbosity)
        return *this;
    append(toText(v));
    return *this;
}
Logger& Logger::operator<<(const LogWhere& w) {
    if (level > verbosity)
        return *this;
    appendWhere(w.getFile(), w.getLine(), w.getFunction());
    return *this;
}

// The check is repeated here because where() reaches this point without passing through an
// operator's own test.
void Logger::append(const std::string& piece) {
    if (level <= verbosity)
        partial += piece;
}

// Writes one entry to stderr and then to the file. Markup spans must be in ascending order and not
// overlap, which holds because they are recorded as the text grows.
void Logger::writeEntry(int entryLevel, const std::string& text, const Markup& markup) {
    if (entryLevel > verbosity)
        return;
    const size_t depth = stateStack.size();
    const std::string scope = stateStack.empty() ? std::string() : stateStack.back();
    const std::string pad = indentTimes(depth);

    // Padded to two characters so that entries line up: depth 3 gives " 3", depth 12 gives "12".
    std::string depthText = toText(depth);
    if (depthText.size() == 1)
        depthText.insert(0, " ");
    // The one way out of every entry: scope names come from scripts (tq log)
    // and pieces quote files and datagrams.
    writeStderr(depthText + pad + logEntryText(scope) + ": " + logEntryText(text) + "\n");

    if (!logFile.is_open())
        return;
    logFile << pad;
    if (xml) {
        logFile << "<entry";
        if (time)
            logFile << " time=\"" << wallClockSeconds() << '"';
        if (!stateStack.empty())
            logFile << " scope=\"" << xmlSafe(scope) << '"';
        logFile << ">";
        // Text between the spans is escaped, the spans go out untouched, since their attributes
        // were escaped when built and a second pass would turn their '<' into text. With "at "
        // before a location, the span starts at 3: "at " is escaped, the element copied, and the
        // rest escaped after the loop. Without spans the whole text is escaped.
        size_t at = 0;
        for (const auto& [start, length] : markup) {
            logFile << xmlSafe(std::string_view(text).substr(at, start - at))
                    << text.substr(start, length);
            at = start + length;
        }
        logFile << xmlSafe(std::string_view(text).substr(at)) << "</entry>";
    } else {
        if (time)
            logFile << wallClockSeconds() << ' ';
        if (!stateStack.empty())
            logFile << logEntryText(scope) << ": ";
        logFile << logEntryText(text);
    }
    // endl also flushes, so an entry has left the stream's buffer before the program goes on.
    logFile << std::endl;
}

std::string Logger::indentTimes(size_t n) const {
    std::string out;
    out.reserve(indent.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += indent;
    return out;
}

// A plain log gets text such as (a.cpp:12:run); an XML log gets an element whose place must be
// remembered.
void Logger::appendWhere(const std::string& file, int line, const std::string& function) {
    if (!xml) {
        append("(" + file + ":" + toText(line) + ":" + function + ")");
        return;
    }
    // Tested here because this path adds to the pending text without append(); a span recorded
    // without its text would point at the wrong characters.
    if (level > verbosity)
        return;
    // The stderr line shows the same markup.
    const std::string markup = "<where file=\"" + xmlSafe(file) + "\" line=\"" + toText(line) +
                               "\" function=\"" + xmlSafe(function) + "\"/>";
    // Must precede the addition: the size before it is where the element starts.
    partialMarkup.emplace_back(partial.size(), markup.size());
    partial += markup;
}

// Made for the operator<< that takes a function: log << "x" << complete ends the message there.
Logger& complete(Logger& log) {
    log.complete();
    return log;
}

Logger& incLevel(Logger& log) {
    log.incLevel();
    return log;
}

Logger& decLevel(Logger& log) {
    log.decLevel();
    return log;
}

namespace {

// Runs the logger's shutdown at exit (open-scope and partial-message warnings)
// while leaving the object itself alive, so that static objects destroyed
// later may still log without touching a destroyed logger.
struct LogShutdown {
    // Not owned; the logger lives on after this is destroyed.
    Logger* log;
    ~LogShutdown() { log->shutdown(); }
};

}  // namespace

Logger& theLog() {
    static Logger* log = new Logger("", " ", false, false, false);
    static LogShutdown atExit{log};
    return *log;
}
