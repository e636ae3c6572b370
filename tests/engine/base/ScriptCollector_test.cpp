// Whole scripts out of a console client's byte stream, however it is cut.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/ScriptCollector.h"

namespace {

std::vector<std::string> collect(const std::vector<std::string>& pieces, bool closedAtEnd) {
    ScriptCollector collector;
    std::vector<std::string> scripts;
    for (const std::string& piece : pieces) {
        EXPECT_TRUE(collector.append(piece.data(), piece.size()));
        collector.takeScripts(scripts, ScriptCollector::Sending);
    }
    collector.takeScripts(scripts, closedAtEnd ? ScriptCollector::Closed : ScriptCollector::Sending);
    return scripts;
}

TEST(ScriptCollector, ScriptsEndAtNewlinesWhereTheCommandsAreComplete) {
    struct Case {
        const char* label;
        std::string stream;
        std::vector<std::string> scripts;  // with the tail taken at the end
    };
    const std::vector<Case> cases = {
        {"one line", "expr 1+1\n", {"expr 1+1\n"}},
        {"no final newline", "expr 1+1", {"expr 1+1"}},
        {"two lines", "set a 1\nset b 2\n", {"set a 1\n", "set b 2\n"}},
        {"semicolons stay together", "set a 1; set b 2\n", {"set a 1; set b 2\n"}},
        {"braces span lines", "proc f {} {\n  return 3\n}\nf\n", {"proc f {} {\n  return 3\n}\n", "f\n"}},
        {"quotes span lines", "set s \"a\nb\"\n", {"set s \"a\nb\"\n"}},
        {"brackets span lines", "set s [list a\nb]\n", {"set s [list a\nb]\n"}},
        {"comments join the next command", "# note\nexpr 2\n", {"# note\nexpr 2\n"}},
        {"escaped newline continues", "list a \\\nb\n", {"list a \\\nb\n"}},
        {"text after a close brace ends at its line", "set a {x\ny}z\nexpr 1\n",
         {"set a {x\ny}z\n", "expr 1\n"}},
        {"blank lines and crlf", "\r\nexpr 1\r\n\n", {"\r\nexpr 1\r\n", "\n"}},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(collect({item.stream}, true), item.scripts) << item.label;
        // Cut at every point: the same scripts.
        for (std::size_t cut = 1; cut < item.stream.size(); ++cut)
            EXPECT_EQ(collect({item.stream.substr(0, cut), item.stream.substr(cut)}, true), item.scripts)
                << item.label << " cut at " << cut;
    }
}

TEST(ScriptCollector, AnUnfinishedScriptWaitsAndIsEvaluatedOnce) {
    ScriptCollector collector;
    std::vector<std::string> scripts;
    const std::string first = "proc f {} {\n  return [expr {";
    collector.append(first.data(), first.size());
    collector.takeScripts(scripts, ScriptCollector::Sending);
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(collector.pending(), first);
    // Complete, but its line has not ended: it waits for the newline.
    const std::string rest = "1 + 2}]\n}";
    collector.append(rest.data(), rest.size());
    collector.takeScripts(scripts, ScriptCollector::Sending);
    EXPECT_TRUE(scripts.empty());
    collector.append("\n", 1);
    collector.takeScripts(scripts, ScriptCollector::Sending);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], first + rest + "\n");
    EXPECT_TRUE(collector.pending().empty());

    // A complete tail without its newline waits while the client is
    // there, and is a script once it has closed; so is an unfinished one,
    // whose evaluation tells the sender what is missing.
    const std::string tail = "expr 1";
    collector.append(tail.data(), tail.size());
    scripts.clear();
    collector.takeScripts(scripts, ScriptCollector::Sending);
    EXPECT_TRUE(scripts.empty());
    collector.takeScripts(scripts, ScriptCollector::Closed);
    EXPECT_EQ(scripts, std::vector<std::string>{"expr 1"});
    const std::string open = "set y 1; set x {";
    collector.append(open.data(), open.size());
    scripts.clear();
    collector.takeScripts(scripts, ScriptCollector::Sending);
    EXPECT_TRUE(scripts.empty());
    collector.takeScripts(scripts, ScriptCollector::Closed);
    EXPECT_EQ(scripts, std::vector<std::string>{open});
    EXPECT_TRUE(collector.pending().empty());
}

// A client that pauses: complete commands without a final newline are a
// script then; an unfinished command, a line continued by a backslash, or
// blanks and comments alone wait for what follows.
TEST(ScriptCollector, APauseEndsCompleteCommandsOnly) {
    struct Case {
        const char* label;
        std::string sent;
        std::vector<std::string> scripts;  // taken at the pause
        std::string rest;                  // sent after it
        std::vector<std::string> after;    // taken once the rest has come
    };
    const std::vector<Case> cases = {
        {"a command", "expr 1+1", {"expr 1+1"}, "\nexpr 2\n", {"\nexpr 2\n"}},
        {"lines, then one without its newline", "set a 1\nset b 2", {"set a 1\n", "set b 2"}, "", {}},
        {"semicolons", "set a 1; set b 2;", {"set a 1; set b 2;"}, "", {}},
        {"a command and its comment", "set a 1 ;# why", {"set a 1 ;# why"}, "", {}},
        {"a syntax error", "set a {x}y", {"set a {x}y"}, "", {}},
        {"an open brace", "proc f {} {", {}, "return 3}\n", {"proc f {} {return 3}\n"}},
        {"an open bracket", "set s [list a", {}, " b]", {"set s [list a b]"}},
        {"an open quote", "set s \"a", {}, "b\"", {"set s \"ab\""}},
        {"a continued line", "list a \\\n", {}, "b", {"list a \\\nb"}},
        {"a continued line after a command", "list a; \\\n", {}, "list b", {"list a; \\\nlist b"}},
        {"a continued comment", "list a ;# why \\\n", {}, "not\n", {"list a ;# why \\\nnot\n"}},
        {"a comment alone", "# note", {}, "\nexpr 2", {"# note\nexpr 2"}},
        {"blanks alone", "expr 1\n  ", {"expr 1\n"}, "expr 2", {"  expr 2"}},
    };
    for (const Case& item : cases) {
        ScriptCollector collector;
        std::vector<std::string> scripts;
        collector.append(item.sent.data(), item.sent.size());
        collector.takeScripts(scripts, ScriptCollector::Paused);
        EXPECT_EQ(scripts, item.scripts) << item.label;
        // Pausing again changes nothing.
        collector.takeScripts(scripts, ScriptCollector::Paused);
        EXPECT_EQ(scripts, item.scripts) << item.label;
        scripts.clear();
        collector.append(item.rest.data(), item.rest.size());
        collector.takeScripts(scripts, ScriptCollector::Sending);
        collector.takeScripts(scripts, ScriptCollector::Paused);
        EXPECT_EQ(scripts, item.after) << item.label;
        EXPECT_TRUE(collector.pending().empty()) << item.label;
    }
}

TEST(ScriptCollector, ScriptsLongerThanOneReadStayWhole) {
    std::string body = "set x [string length {";
    body += std::string(100000, 'a');
    body += "}]\n";
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < body.size(); at += 2048)
        pieces.push_back(body.substr(at, 2048));
    EXPECT_EQ(collect(pieces, true), std::vector<std::string>{body});
}

// Scripts finished and kept are taken one at a time, in order; a reader
// that stops halfway finds the rest later, ahead of what came after them,
// and a script a pause ended stays apart from the bytes that follow.
TEST(ScriptCollector, FinishedScriptsWaitInOrderForTheirReader) {
    ScriptCollector collector;
    const std::string first = "set a 1\nset b 2\nset c 3";
    collector.append(first.data(), first.size());
    collector.finishScripts(ScriptCollector::Paused);
    EXPECT_EQ(collector.finishedCount(), 3u);
    EXPECT_TRUE(collector.pending().empty());
    std::string script;
    ASSERT_TRUE(collector.nextScript(script));
    EXPECT_EQ(script, "set a 1\n");

    const std::string later = "4\nset d {";
    collector.append(later.data(), later.size());
    collector.finishScripts(ScriptCollector::Sending);
    std::vector<std::string> taken;
    while (collector.nextScript(script))
        taken.push_back(script);
    EXPECT_EQ(taken, (std::vector<std::string>{"set b 2\n", "set c 3", "4\n"}));
    EXPECT_EQ(collector.pending(), "set d {");

    collector.append("}", 1);
    collector.finishScripts(ScriptCollector::Closed);
    std::vector<std::string> rest;
    collector.takeScripts(rest, ScriptCollector::Closed);
    EXPECT_EQ(rest, std::vector<std::string>{"set d {}"});
    EXPECT_EQ(collector.finishedCount(), 0u);
    EXPECT_FALSE(collector.nextScript(script));
}

TEST(ScriptCollector, RefusesAScriptPastTheCap) {
    ScriptCollector collector;
    const std::string open = "set x {";
    ASSERT_TRUE(collector.append(open.data(), open.size()));
    const std::string block(1 << 20, 'b');
    bool accepted = true;
    for (int i = 0; i < 17 && accepted; ++i)
        accepted = collector.append(block.data(), block.size());
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(collector.overflowed());
    EXPECT_TRUE(collector.pending().empty());
    EXPECT_FALSE(collector.append("}\n", 2));
}

}  // namespace
