// The process-wide structured log: nested named scopes, level-gated message
// pieces, one entry per completed message on stderr (and optionally a file).
// Pieces may quote anything a file, a datagram or a script holds: every
// line is written through logEntryText (ledgerline/LogSafe.h), so an entry
// is one line whose bytes drive no terminal, and the XML file's entries and
// scope names are escaped as XML.
#pragma once

#include <fstream>
#include <string>
#include <utility>
#include <vector>

class LogWhere;

class Logger {
public:
    // Level names used by `tq log`.
    enum Level { TERSE = 1, TRACE = 2, VERBOSE = 3, BOMBASTIC = 4 };

    Logger(const std::string& fileName, const std::string& indent, bool append,
           bool xml, bool time);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Levels below 0 are refused (return false) instead of aborting.
    bool setVerbosity(int lvl);
    bool setLevel(int lvl);
    int getVerbosity() const { return verbosity; }
    int getLevel() const { return level; }
    int incLevel();
    int decLevel();

    int getStateDepth() const { return static_cast<int>(stateStack.size()); }
    // lvl -1 keeps the current level; any other negative level is refused.
    bool pushState(const std::string& name, int lvl = -1);
    // Answers the closed scope's name, or "" when none was open.
    std::string popState();

    bool complete();
    bool where(const std::string& file, int line, const std::string& function);
    void printStack(bool flat);

    Logger& operator<<(const char* s);
    Logger& operator<<(const std::string& s);
    Logger& operator<<(char c);
    Logger& operator<<(short v);
    Logger& operator<<(unsigned short v);
    Logger& operator<<(int v);
    Logger& operator<<(unsigned int v);
    Logger& operator<<(long v);
    Logger& operator<<(unsigned long v);
    Logger& operator<<(float v);
    Logger& operator<<(double v);
    Logger& operator<<(const LogWhere& w);
    Logger& operator<<(Logger& (*manip)(Logger&)) { return manip(*this); }

    const std::string& getPartial() const { return partial; }

    // What destruction does: warns about and closes open scopes, forces out a
    // pending message, ends and closes the file. The logger stays usable
    // (standard error only) afterwards; theLog() runs this at exit.
    void shutdown();

private:
    // Where an entry holds XML markup of its own (a `where` in an XML log):
    // start and length in the text.
    using Markup = std::vector<std::pair<size_t, size_t>>;

    void append(const std::string& piece);
    void writeEntry(int entryLevel, const std::string& text, const Markup& markup = {});
    std::string indentTimes(size_t n) const;
    void appendWhere(const std::string& file, int line, const std::string& function);

    int verbosity;
    int level;
    std::string partial;
    Markup partialMarkup;
    bool xml;
    bool time;
    std::string indent;
    std::vector<std::string> stateStack;
    std::vector<int> savedLevels;
    std::ofstream logFile;
};

// Stream manipulators.
Logger& complete(Logger& log);
Logger& incLevel(Logger& log);
Logger& decLevel(Logger& log);

// The program's one log: built on first use (so static initialisers in any
// translation unit may log), writes to stderr with a one-blank indent.
Logger& theLog();
