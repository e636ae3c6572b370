// Commands made of words, in a real interpreter: every word reaches the
// command as itself whatever it holds, at global level, and a call made in
// the background reports its failure through bgerror and leaves the result
// as asked.

#include "engine/base/TclWordList.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <vector>

namespace {

// Each test gets a new interpreter with three helper procedures: record keeps its arguments in the
// global got, broken fails with a message giving its argument count, and bgerror adds the message
// and errorInfo to reports, so one background failure adds two elements.
class TclWordListTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = Tcl_CreateInterp();
        eval("proc record {args} {set ::got $args; return recorded}\n"
             "proc broken {args} {error \"broken [llength $args]\"}\n"
             "set reports {}\n"
             "proc bgerror {message} {lappend ::reports $message $::errorInfo}");
    }
    void TearDown() override { Tcl_DeleteInterp(interp); }

    // A failed assertion here leaves only this helper, not the test that called it; the test runs
    // on with the failure recorded.
    void eval(const char* script) {
        ASSERT_EQ(Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL), TCL_OK)
            << Tcl_GetStringResult(interp);
    }
    // A variable that is unset or is not a valid list reads as an empty vector, so an empty answer
    // does not tell unset from an empty list.
    std::vector<std::string> listVar(const char* name) {
        std::vector<std::string> items;
        Tcl_Obj* value = Tcl_GetVar2Ex(interp, name, nullptr, TCL_GLOBAL_ONLY);
        int count = 0;
        Tcl_Obj** elements = nullptr;
        if (value && Tcl_ListObjGetElements(interp, value, &count, &elements) == TCL_OK)
            for (int i = 0; i < count; ++i)
                items.emplace_back(Tcl_GetString(elements[i]));
        return items;
    }
    std::string result() const { return Tcl_GetStringResult(interp); }
    // Tcl reports background errors from an idle callback, so nothing reaches bgerror until this
    // runs. TCL_DONT_WAIT makes the loop end once no idle callback is left instead of blocking.
    void runIdle() {
        while (Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_IDLE_EVENTS)) {
        }
    }

    Tcl_Interp* interp = nullptr;
};

// Each of these would be substituted, split or left unbalanced if the words were pasted into a
// script and parsed. Those holding "set hacked 1" would also create a variable, which the test
// looks for at the end.
const std::vector<std::string> wordListTrickyWords = {
    "two words", "[set hacked 1]", "$hacked", "{", "}", "\\", "", "#not a comment",
    ";set hacked 1", "line\nbreak", "\"quoted"};

TEST_F(TclWordListTest, EveryWordReachesTheCommandAsItself) {
    std::vector<std::string> words = {"record"};
    words.insert(words.end(), wordListTrickyWords.begin(), wordListTrickyWords.end());
    ASSERT_EQ(evalWordList(interp, words), TCL_OK) << result();
    EXPECT_EQ(listVar("got"), wordListTrickyWords);
    EXPECT_EQ(result(), "recorded");

    ASSERT_EQ(evalWordList(interp, {"record", "[set hacked 1]", "a b"}), TCL_OK);
    EXPECT_EQ(listVar("got"), (std::vector<std::string>{"[set hacked 1]", "a b"}));

    // A list appended as an element stays one argument: record gets two words, and the second is
    // the string form of the inner list, "x {y z}" without the outer braces.
    Tcl_Obj* list = newWordList({"record", "$hacked"});
    Tcl_ListObjAppendElement(nullptr, list, newWordList({"x", "y z"}));
    ASSERT_EQ(evalWordList(interp, list), TCL_OK);
    EXPECT_EQ(listVar("got"), (std::vector<std::string>{"$hacked", "x {y z}"}));

    // Covers all the calls above: had one of them been parsed as a script, hacked would exist and
    // this would answer 1.
    eval("info exists hacked");
    EXPECT_EQ(result(), "0");
}

TEST_F(TclWordListTest, TheCallerGetsTheErrorAndTheCommandRunsAtGlobalLevel) {
    EXPECT_EQ(evalWordList(interp, {"broken", "a", "b"}), TCL_ERROR);
    EXPECT_EQ(result(), "broken 2");

    // A C command called from inside a procedure: the words still run at
    // global level, so `set` makes a global variable, not a local one.
    Tcl_CreateObjCommand(
        interp, "setFromC",
        [](ClientData, Tcl_Interp* tcl, int, Tcl_Obj* const*) {
            return evalWordList(tcl, {"set", "where", "global"});
        },
        nullptr, nullptr);
    // The procedure's own result is the info exists answer. It is 0 because a global is not
    // visible by its bare name inside a procedure, whereas a local made by set would give 1.
    eval("proc inside {} {setFromC; info exists where}");
    eval("inside");
    EXPECT_EQ(result(), "0");
    eval("set ::where");
    EXPECT_EQ(result(), "global");
}

TEST_F(TclWordListTest, ABackgroundFailureGoesToBgerrorWithItsContext) {
    // An earlier result is put in place so that the empty one checked after the call shows it was
    // cleared, not merely never set.
    Tcl_SetObjResult(interp, Tcl_NewStringObj("before", -1));
    evalWordListInBackground(interp, {"broken", "x y"}, "\n    (test's call)");
    EXPECT_EQ(result(), "");
    EXPECT_TRUE(listVar("reports").empty());  // not until the event loop runs
    runIdle();
    const std::vector<std::string> reports = listVar("reports");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "broken 1");
    EXPECT_NE(reports[1].find("(test's call)"), std::string::npos) << reports[1];

    // Without a context the error information is Tcl's own.
    eval("set reports {}");
    evalWordListInBackground(interp, std::vector<std::string>{"broken"});
    runIdle();
    ASSERT_EQ(listVar("reports").size(), 2u);
    EXPECT_EQ(listVar("reports")[1].find("(test's call)"), std::string::npos);
}

TEST_F(TclWordListTest, ABackgroundCallLeavesAnEmptyOrTheEarlierResult) {
    struct Case {
        const char* command;
        ResultAfterCall after;
        const char* expected;
    };
    const Case cases[] = {
        {"record", ResultAfterCall::empty, ""},
        {"broken", ResultAfterCall::empty, ""},
        {"record", ResultAfterCall::previous, "before"},
        {"broken", ResultAfterCall::previous, "before"},
    };
    for (const Case& c : cases) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("before", -1));
        evalWordListInBackground(interp, {c.command, "word"}, nullptr, c.after);
        EXPECT_EQ(result(), c.expected) << c.command;
    }
    // The idle callbacks run only after all four cases, so no report can disturb the results
    // checked in the loop. Two failing cases with two elements each make 4.
    runIdle();
    EXPECT_EQ(listVar("reports").size(), 4u);  // both failures reported
}

}  // namespace
