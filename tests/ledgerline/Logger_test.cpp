/*
 * Pins down the logger's exact output, both what reaches stderr and what remains in a log file.
 * Pieces streamed into a Logger gather in a partial message until `complete` writes them as one
 * entry, labelled with the depth and innermost name of the scopes opened by pushState or LogScope.
 * Stderr is read through gtest's capture, which allows one capture at a time, so each
 * CaptureStderr has to be collected before the next begins, including those inside QuietLogger.
 * File tests put the Logger in an inner block because its destructor writes the closing lines, and
 * read the file only after that.
 */
#include "ledgerline/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ledgerline/LogSafe.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/LogWhere.h"
#include "tests/support/FileText.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A logger writing to stderr only, built with its start line swallowed.
struct QuietLogger {
    // Owned here: made in the constructor and deleted in the destructor, so that both can run
    // under a capture.
    Logger* log;
    QuietLogger() {
        CaptureStderr();
        // The arguments are path, indent for one depth, append, XML and time stamps, as the file
        // tests further down show. The empty path leaves stderr as the sole output.
        log = new Logger("", " ", false, false, false);
        GetCapturedStderr();
    }
    // Shutdown warnings about open scopes or a pending message are swallowed here as well. A test
    // must have collected its own capture by the time this runs, or the two would overlap.
    ~QuietLogger() {
        CaptureStderr();
        delete log;
        GetCapturedStderr();
    }
};

// The process id keeps test processes running side by side apart. Within one process it is the
// same for every call, so each test needs its own stem.
std::string tempPath(const char* stem) {
    return testing::TempDir() + stem + std::to_string(getpid());
}

}  // namespace

TEST(Logger, ConstructionWritesTheStartLine) {
    // The capture has to start before construction, since the constructor itself writes the line.
    CaptureStderr();
    { Logger log("", " ", false, false, false); }
    EXPECT_EQ(" 0: started logging\n", GetCapturedStderr());
}

TEST(Logger, EntryLineShowsDepthIndentAndInnermostScope) {
    QuietLogger q;
    Logger& log = *q.log;
    log.pushState("main");
    log.pushState("Scene3D::LoadObject");
    CaptureStderr();
    log << "loading " << 3 << complete;
    // The depth is padded to two columns, then comes one indent for each open scope: " 2", two
    // blanks, the name. Only the innermost name appears, not "main".
    EXPECT_EQ(" 2  Scene3D::LoadObject: loading 3\n", GetCapturedStderr());

    // Ten scopes or more: the depth is printed without a leading blank.
    for (int i = 0; i < 8; ++i)
        log.pushState("s" + std::to_string(i));
    // Two scopes plus the eight just pushed make depth 10, and the last of them, "s7", labels the
    // entry.
    CaptureStderr();
    log << "deep" << complete;
    EXPECT_EQ("10" + std::string(10, ' ') + "s7: deep\n", GetCapturedStderr());
    while (log.getStateDepth() > 0)
        log.popState();
}

TEST(Logger, CompleteWritesOnlyAPendingMessage) {
    QuietLogger q;
    Logger& log = *q.log;
    CaptureStderr();
    // The answer tells whether a message was pending. With nothing streamed, no empty entry is
    // written.
    EXPECT_FALSE(log.complete());
    log << "once";
    EXPECT_TRUE(log.complete());
    EXPECT_FALSE(log.complete());
    EXPECT_EQ(" 0: once\n", GetCapturedStderr());
    EXPECT_EQ("", log.getPartial());
}

TEST(Logger, PiecesAreKeptOnlyWithinTheVerbosity) {
    // The program entry's start message under verbosity 2 and 1.
    for (int verbosity : {2, 1}) {
        // A new logger for each pass, so that neither level nor verbosity carries over from the
        // one before.
        QuietLogger q;
        Logger& log = *q.log;
        ASSERT_TRUE(log.setVerbosity(verbosity));
        ASSERT_TRUE(log.setLevel(1));
        CaptureStderr();
        // Filtering works piece by piece at the level in force when a piece arrives. At verbosity
        // 1 the opening text (level 1) stays, while " PID: " and 4242 (level 2) are dropped;
        // decLevel then returns to 1 before the entry is completed.
        log << "Starting Tethyra" << incLevel << " PID: " << 4242 << decLevel << complete;
        EXPECT_EQ(verbosity == 2 ? " 0: Starting Tethyra PID: 4242\n" : " 0: Starting Tethyra\n",
                  GetCapturedStderr());
    }
}

TEST(Logger, PiecesConvertLikeADefaultStringStream) {
    QuietLogger q;
    Logger& log = *q.log;
    // The first three pieces run together as "c", "-3" and "65535": shorts print as numbers, a
    // char as itself. Floating values get the stream's default six significant digits, hence
    // 3.14159 and 1e+10.
    log << 'c' << static_cast<short>(-3) << static_cast<unsigned short>(65535) << ' '
        << 4000000000u << ' ' << -5L << ' ' << 7UL << ' ' << 3.14159265f << ' ' << 1e10 << ' '
        << std::string("s") << LogWhere("f.cpp", 12, "fn");
    EXPECT_EQ("c-365535 4000000000 -5 7 3.14159 1e+10 s(f.cpp:12:fn)", log.getPartial());
    // where() adds to the pending message just as a streamed LogWhere does; it does not complete
    // the entry.
    EXPECT_TRUE(log.where("g.cpp", 7, "gn"));
    EXPECT_EQ("c-365535 4000000000 -5 7 3.14159 1e+10 s(f.cpp:12:fn)(g.cpp:7:gn)",
              log.getPartial());
    CaptureStderr();
    log.complete();
    GetCapturedStderr();
}

TEST(Logger, LevelsAndTheirRefusals) {
    QuietLogger q;
    Logger& log = *q.log;
    EXPECT_EQ(1, log.getLevel());
    EXPECT_EQ(1, log.getVerbosity());
    // decLevel answers the new level. The second call stays at 0 and leaves no debt behind, so a
    // single incLevel gets back to 1.
    EXPECT_EQ(0, log.decLevel());
    EXPECT_EQ(0, log.decLevel());  // never below 0
    EXPECT_EQ(1, log.incLevel());

    // Negative levels are refused with a report; nothing changes.
    CaptureStderr();
    EXPECT_FALSE(log.setVerbosity(-1));
    EXPECT_FALSE(log.setLevel(-3));
    // The level is -2 because -1 is accepted and means "leave the level alone". A refused push
    // opens no scope, so it must not be matched by a popState.
    EXPECT_FALSE(log.pushState("bad", -2));
    std::string err = GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("setVerbosity")) << err;
    EXPECT_NE(std::string::npos, err.find("pushState")) << err;
    EXPECT_EQ(1, log.getVerbosity());
    EXPECT_EQ(1, log.getLevel());
    EXPECT_EQ(0, log.getStateDepth());

    // Popping with no scope open answers "" and reports it.
    CaptureStderr();
    EXPECT_EQ("", log.popState());
    EXPECT_NE(std::string::npos, GetCapturedStderr().find("popState"));
    EXPECT_EQ(0, log.getStateDepth());
}

TEST(Logger, ScopesSaveAndRestoreTheLevel) {
    QuietLogger q;
    Logger& log = *q.log;
    log.setLevel(1);
    log.pushState("keep");  // -1: the level is left alone
    EXPECT_EQ(1, log.getLevel());
    // This scope was pushed without a level, so its pop restores nothing and the 2 set inside it
    // survives.
    log.setLevel(2);
    EXPECT_EQ("keep", log.popState());
    EXPECT_EQ(2, log.getLevel());

    log.setLevel(1);
    // Pushing with a level saves the current 1 and sets 3. "inner" saves nothing, so the 0 set
    // inside it outlives its pop, and only the pop of "outer" brings back the 1.
    log.pushState("outer", 3);
    EXPECT_EQ(3, log.getLevel());
    log.pushState("inner");
    log.setLevel(0);  // changed inside the scope
    log.popState();
    EXPECT_EQ("outer", log.popState());
    EXPECT_EQ(1, log.getLevel());
}

TEST(Logger, PrintStackFlatAndIndented) {
    QuietLogger q;
    Logger& log = *q.log;
    log.pushState("main");
    log.pushState("a");
    log.pushState("b");
    CaptureStderr();
    // The flat form puts a dot before each name on one line; the other form gives each name a
    // line, indented once more per depth starting from none.
    log.printStack(true);
    log.printStack(false);
    EXPECT_EQ(".main.a.b\nmain\n a\n  b\n", GetCapturedStderr());
    log.popState();
    log.popState();
    log.popState();
}

TEST(Logger, XmlFileHoldsScopesEntriesAndWhere) {
    const std::string path = tempPath("ledgerline-xml");
    CaptureStderr();
    {
        Logger log(path, "  ", false, true, false);
        // "inner" raises the level to 2, so its pieces would be dropped at the default verbosity
        // of 1.
        log.setVerbosity(2);
        log.pushState("main");
        log << "hello" << complete;
        log.pushState("inner", 2);
        log << "at " << LogWhere("a.cpp", 3, "f") << complete;
        log.popState();
        log.popState();
        // With both scopes closed the entry stands at depth 0: no indent and no scope attribute.
        log << "done" << complete;
    }
    const std::string err = GetCapturedStderr();
    // Found at position 0: the note about opening the file comes before the start line on stderr.
    // It does not go into the file.
    EXPECT_EQ(0u, err.find("Opening log file: '" + path + "'\n")) << err;
    EXPECT_EQ(
        "<ledgerline>\n"
        "<entry>started logging</entry>\n"
        "<scope name=\"main\">\n"
        "  <entry scope=\"main\">hello</entry>\n"
        "  <scope name=\"inner\">\n"
        "    <entry scope=\"inner\">at <where file=\"a.cpp\" line=\"3\" function=\"f\"/></entry>\n"
        "  </scope> <!-- inner -->\n"
        "</scope> <!-- main -->\n"
        "<entry>done</entry>\n"
        "</ledgerline>\n",
        readAll(path));
    std::remove(path.c_str());
}

// Pieces quote what files, datagrams and scripts hold: the sink writes each
// entry as one line with no byte that drives a terminal, and leaves what
// logSafe already escaped as it is.
TEST(Logger, EveryEntryIsOneLineOfPrintableText) {
    // Some literals need care: "\x9b" is split from "31m" because a hex escape would swallow the
    // digits after it, and the text with a NUL is given its length of 8, or it would end at "nul".
    struct Case {
        std::string piece;
        std::string written;
    } cases[] = {
        {"layer \x1b[2J\x1b]0;owned\x07red", "layer \\x1b[2J\\x1b]0;owned\\x07red"},
        {"cell\n 1 main: forged entry\r", "cell\\x0a 1 main: forged entry\\x0d"},
        {"\xc2\x9b" "31m C1", "\\xc2\\x9b31m C1"},
        {"bad \xff\xe2\x82 utf-8", "bad \\xff\\xe2\\x82 utf-8"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        // Kept: tab, backslash, letters of any script.
        {"a\tb C:\\x0a Reykjav\xc3\xadk \xe2\x82\xac", "a\tb C:\\x0a Reykjav\xc3\xadk \xe2\x82\xac"},
        // Text a reader already made safe passes unchanged.
        {logSafe("C:\\tile\n\x1b[1m\t\xc2\x85"), "C:\\\\tile\\x0a\\x1b[1m\\x09\\xc2\\x85"},
    };
    QuietLogger q;
    Logger& log = *q.log;
    for (const Case& c : cases) {
        CaptureStderr();
        log << "read " << c.piece << complete;
        EXPECT_EQ(" 0: read " + c.written + "\n", GetCapturedStderr()) << c.written;
        // Called on the piece alone, the function must give the same text as the written entry.
        EXPECT_EQ(c.written, logEntryText(c.piece));
    }
    // A script names the scope (tq log): it is outside text too.
    log.pushState("tcl\n 0: forged\x1b[0m");
    // The name must come out escaped in both places that print it, the entry's label and the stack
    // listing.
    CaptureStderr();
    log << "text" << complete;
    log.printStack(true);
    EXPECT_EQ(" 1 tcl\\x0a 0: forged\\x1b[0m: text\n.tcl\\x0a 0: forged\\x1b[0m\n",
              GetCapturedStderr());
    log.popState();
}

TEST(Logger, XmlFileEscapesWhatEntriesAndScopesQuote) {
    const std::string path = tempPath("ledgerline-xml-quoted");
    CaptureStderr();
    {
        Logger log(path, " ", false, true, false);
        log.pushState("a<b>&--c\"");
        log << "Problem loading /d/<x>&'y'\n\x1b[1m.zelk " << LogWhere("f<.cpp", 2, "g&")
            << " \xff" << complete;
        log.popState();
    }
    GetCapturedStderr();
    // Control bytes and invalid UTF-8 become visible escapes, markup characters become entities.
    // The closing comment needs one thing more: XML forbids a double hyphen inside a comment, so
    // there the second hyphen is written as a character reference, while the attributes keep both.
    EXPECT_EQ(
        "<ledgerline>\n"
        "<entry>started logging</entry>\n"
        "<scope name=\"a&lt;b&gt;&amp;--c&quot;\">\n"
        " <entry scope=\"a&lt;b&gt;&amp;--c&quot;\">Problem loading /d/&lt;x&gt;&amp;&apos;y&apos;"
        "\\x0a\\x1b[1m.zelk <where file=\"f&lt;.cpp\" line=\"2\" function=\"g&amp;\"/> "
        "\\xff</entry>\n"
        "</scope> <!-- a&lt;b&gt;&amp;-&#45;c&quot; -->\n"
        "</ledgerline>\n",
        readAll(path));
    std::remove(path.c_str());
}

TEST(Logger, PlainFileWithTimeStampsAppends) {
    const std::string path = tempPath("ledgerline-plain");
    {
        // The inner block closes the stream, so the old line is on disk before the logger opens
        // the file.
        std::ofstream old(path);
        old << "earlier\n";
    }
    CaptureStderr();
    {
        Logger log(path, " ", true, false, true);
        log.pushState("main");
        log << "text" << complete;
        log.popState();
    }
    GetCapturedStderr();
    // The pattern has to match the whole file. In the plain format the time stamp takes the place
    // of the depth number, and the indent comes before it.
    const std::string text = readAll(path);
    // Appended after the old content; time stamps keep their milliseconds.
    EXPECT_TRUE(testing::Matches(testing::MatchesRegex(
        "earlier\n[0-9]+\\.[0-9]{6} started logging\n [0-9]+\\.[0-9]{6} main: text\n"))(text))
        << text;
    std::remove(path.c_str());
}

TEST(Logger, XmlTimeAttribute) {
    const std::string path = tempPath("ledgerline-xmltime");
    CaptureStderr();
    { Logger log(path, " ", false, true, true); }
    GetCapturedStderr();
    const std::string text = readAll(path);
    // Six decimals are written but the last three are zeros, so the stamp resolves to
    // milliseconds.
    EXPECT_TRUE(testing::Matches(testing::MatchesRegex(
        "<ledgerline>\n<entry time=\"[0-9]+\\.[0-9]{3}000\">started logging</entry>\n"
        "</ledgerline>\n"))(text))
        << text;
    std::remove(path.c_str());
}

TEST(Logger, UnopenableFileIsReportedAndStderrStillWorks) {
    CaptureStderr();
    // A failed open does not stop construction; entries go on to stderr. This logger outlives the
    // capture, so the scope is popped first to leave shutdown nothing to warn about.
    Logger log("/nonexistent-dir/sub/log.xml", " ", false, true, false);
    log.pushState("main");
    log << "still here" << complete;
    log.popState();
    const std::string err = GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("Opening log file: '/nonexistent-dir/sub/log.xml'"));
    EXPECT_NE(std::string::npos, err.find("unable to open log file")) << err;
    EXPECT_NE(std::string::npos, err.find(" 1 main: still here\n")) << err;
}

TEST(Logger, ShutdownWarnsClosesScopesAndForcesThePartialMessage) {
    const std::string path = tempPath("ledgerline-shutdown");
    CaptureStderr();
    {
        Logger log(path, " ", false, true, false);
        log.pushState("main");
        // Level 0 lies within the default verbosity, so the piece streamed next is kept as
        // pending.
        log.pushState("work", 0);
        log << "unfinished";
    }
    const std::string err = GetCapturedStderr();
    const size_t scopes = err.find(
        "WARNING: shutting down the logger with open scopes.\n  I hope you know what you are "
        "doing\n");
    const size_t partial = err.find(
        "WARNING: shutting down with uncompleted partial log message!\n  FORCING COMPLETE\n"
        " 0: unfinished\n");
    ASSERT_NE(std::string::npos, scopes) << err;
    ASSERT_NE(std::string::npos, partial) << err;
    // Scopes close before the message is forced out. That is why it shows depth 0 on stderr, and
    // why its entry follows both closing scope tags in the file.
    EXPECT_LT(scopes, partial);
    EXPECT_EQ(
        "<ledgerline>\n<entry>started logging</entry>\n<scope name=\"main\">\n"
        " <scope name=\"work\">\n </scope> <!-- work -->\n</scope> <!-- main -->\n"
        "<entry>unfinished</entry>\n</ledgerline>\n",
        readAll(path));
    std::remove(path.c_str());
}

TEST(LogScope, ClosesItsScopeExactlyOnce) {
    QuietLogger q;
    Logger& log = *q.log;
    log.pushState("outer");
    {
        LogScope scope(&log, "inner", 3);
        EXPECT_EQ(2, log.getStateDepth());
        EXPECT_EQ(3, log.getLevel());
        // end() pops early and answers the name. After that the guard holds nothing, so neither
        // the second end() nor the destructor may pop again; either would close "outer".
        EXPECT_EQ("inner", scope.end());
        EXPECT_EQ("", scope.end());
        EXPECT_EQ(1, log.getStateDepth());
        EXPECT_EQ(1, log.getLevel());
    }
    EXPECT_EQ(1, log.getStateDepth());  // the guard did not close "outer"
    {
        LogScope scope(&log, "guarded");
        EXPECT_EQ(2, log.getStateDepth());
    }
    EXPECT_EQ(1, log.getStateDepth());
    log.popState();
}

TEST(LogScope, RefusedScopesCloseNothing) {
    QuietLogger q;
    Logger& log = *q.log;
    log.pushState("outer");
    CaptureStderr();
    {
        // The push is refused, so the guard must remember that it opened nothing. Otherwise end()
        // or its destructor would pop "outer".
        LogScope bad(&log, "bad", -5);
        EXPECT_EQ(1, log.getStateDepth());
        EXPECT_EQ("", bad.end());
    }
    { LogScope homeless(nullptr, "nobody"); }
    const std::string err = GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("without a logger")) << err;
    EXPECT_EQ(1, log.getStateDepth());
    log.popState();
}

TEST(TheLog, IsOneStderrLoggerWithABlankIndent) {
    Logger& log = theLog();
    EXPECT_EQ(&log, &theLog());
    // This logger is shared by the whole process, so the expected line is built from the depth
    // found here instead of assuming 0.
    const int depth = log.getStateDepth();
    LogScope scope(&log, "Scene3D::LoadObject");
    CaptureStderr();
    log << "object" << complete;
    // The depth is padded to two columns by hand, as the logger does: 1 becomes " 1", while 10
    // stays as it is.
    std::string expected = std::to_string(depth + 1);
    if (expected.size() == 1)
        expected.insert(0, " ");
    expected += std::string(depth + 1, ' ') + "Scene3D::LoadObject: object\n";
    EXPECT_EQ(expected, GetCapturedStderr());
}

namespace {

// Logs from its destructor, which runs after the log's own shutdown when the
// object was built before the log's first use.
struct LogsAtExit {
    ~LogsAtExit() { theLog() << "after shutdown" << complete; }
};

void exitWithOpenScopeAndPartialMessage() {
    // Has to come before the first theLog() call. Static objects are destroyed in reverse order of
    // construction, so the logger shuts down first and this destructor logs afterwards.
    static LogsAtExit late;
    theLog().pushState("main");
    theLog() << "pending";
    // std::exit runs the destructors of static objects, which is where both the warnings and the
    // late entry come from.
    std::exit(0);
}

}  // namespace

TEST(TheLogDeathTest, ExitWarnsAndStaysUsableForLaterDestructors) {
    // The "threadsafe" style starts the test program anew for the child. A plain fork would
    // inherit a log already built by an earlier test, and `late` would then be destroyed before it
    // instead of after.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithOpenScopeAndPartialMessage(), testing::ExitedWithCode(0),
                "WARNING: shutting down the logger with open scopes.\n"
                "  I hope you know what you are doing\n"
                "WARNING: shutting down with uncompleted partial log message!\n"
                "  FORCING COMPLETE\n"
                " 0: pending\n"
                " 0: after shutdown\n");
}
