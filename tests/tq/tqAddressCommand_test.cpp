// tq address in a real interpreter: the forms, their usage text, and what
// the tree refuses (deleting what the program owns, cycles, second
// parents).

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/events/InputMediator.h"
#include "tq/tqCommandInterface.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "utilities/DottedAddress.h"

namespace {

// Compared as a whole, so the wording, the order of the forms and the final newline all count. A
// form added to the command has to be added here too.
const std::string addressUsage =
    "Incorrect use of address subcommand.  Usage options:\n"
    "tq address create <parent> <newname>\n"
    "tq address delete <name>\n"
    "tq address exists <name>\n"
    "tq address list [<name>]\n"
    "tq address minlist [<name>]\n"
    "tq address numchildren <name>\n"
    "tq address type <name>\n"
    "tq address addchild <parent-name> <child-name>\n"
    "tq address removechild <parent-name> <child-name>\n"
    "tq address reparent <child-name> <parent-name>\n"
    "tq address htmlInfo\n";

// Scripts in these tests hang their nodes below the Posable category, under the names adA, adB and
// adC, with "inner" as the one name used a level deeper. A test that needs other names has to
// extend the clean-up as well.
class TqAddressTest : public TqInterpTest {
protected:
    // The deletions are scripts, so they must run before the base class deletes the interpreter.
    void TearDown() override {
        // The inner nodes go first, because a node that still has children is not deleted. The
        // catch lets names that a test never created, or already deleted, pass without ending the
        // loop.
        eval("foreach n {adA adB adC} {catch {tq address delete Posable.$n.inner}}");
        eval("foreach n {adA adB adC} {catch {tq address delete Posable.$n}}");
        TqInterpTest::TearDown();
    }
};

TEST_F(TqAddressTest, WrongFormsAnswerTheUsage) {
    // Each form is short of an argument or names no known sub-command, and all of them get the
    // same full usage text rather than a message of their own.
    for (const char* script :
         {"tq address", "tq address htmlInfo", "tq address create Posable", "tq address bogus Posable",
          "tq address addchild Posable", "tq address reparent Posable", "tq address removechild Posable",
          "tq address numchildren", "tq address exists"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(TCL_ERROR, eval(script));
        EXPECT_EQ(addressUsage, result);
    }
}

TEST_F(TqAddressTest, CreateTypeHtmlInfoAndDelete) {
    // Dots separate the elements of an address, so a name with one in it could not be told from a
    // path of two nodes.
    EXPECT_EQ(TCL_ERROR, eval("tq address create Posable a.b"));
    EXPECT_EQ("Invalid name a.b.  Name cannot contain dots.", result);
    // Tcl passes {} on as an empty argument, so the number of words is right and it is the empty
    // name that is refused.
    EXPECT_EQ(TCL_ERROR, eval("tq address create Posable {}"));
    EXPECT_EQ(TCL_OK, eval("tq address create Posable adA"));
    EXPECT_EQ("", result);
    // The script's list command gathers four answers into one result: the address is found with
    // and without its leading dot, the type is Addressable, and there are no children yet.
    EXPECT_EQ(TCL_OK, eval("list [tq address exists .Posable.adA] [tq address exists Posable.adA] "
                           "[tq address type Posable.adA] [tq address numchildren Posable.adA]"));
    EXPECT_EQ("1 1 Addressable 0", result);
    EXPECT_EQ(TCL_OK, eval("tq address htmlInfo Posable.adA"));
    EXPECT_EQ("<h1>Addressable:</h1>.Posable.adA<br>", result);
    EXPECT_EQ(TCL_OK, eval("tq address create Posable.adA inner"));
    // Deleting does not cascade: with "inner" in place the parent is refused, and it goes only
    // after the child has gone.
    EXPECT_EQ(TCL_ERROR, eval("tq address delete Posable.adA"));
    EXPECT_EQ("Cannot delete Posable.adA.  Delete its children first.", result);
    EXPECT_EQ(TCL_OK, eval("tq address delete Posable.adA.inner"));
    EXPECT_EQ(TCL_OK, eval("tq address delete Posable.adA"));
    EXPECT_EQ(TCL_OK, eval("tq address exists Posable.adA"));
    EXPECT_EQ("0", result);
}

TEST_F(TqAddressTest, DeleteLeavesWhatTheProgramOwns) {
    CategoryNodes::conversion();
    // Gives the tree a node made by C++ code and not by a script. It lives until the end of the
    // test, so the node must still be found by the last script.
    InputMediator programMediator("adOwn", 0);
    // The check for children speaks before the one for ownership: Conversion gets the message
    // about its children, while its childless BILINEAR gets the one about what scripts created.
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"toplevel", "Invalid address: toplevel"},
        {"Posable", "Cannot delete Posable.  Delete its children first."},
        // "BILINEAR" hangs below it from the start.
        {"Conversion", "Cannot delete Conversion.  Delete its children first."},
        {"Conversion.BILINEAR",
         "Cannot delete Conversion.BILINEAR.  Only what scripts created can be deleted."},
        {"Event.sceneChanged",
         "Cannot delete Event.sceneChanged.  Only what scripts created can be deleted."},
        {"EventMediator.adOwn",
         "Cannot delete EventMediator.adOwn.  Only what scripts created can be deleted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TCL_ERROR, eval(std::string("tq address delete ") + c.name));
        EXPECT_EQ(c.message, result);
    }
    // The refusals must also have left the nodes in place, not just answered with an error.
    EXPECT_EQ(TCL_OK, eval("list [tq address exists Event.sceneChanged] "
                           "[tq address exists EventMediator.adOwn]"));
    EXPECT_EQ("1 1", result);
}

TEST_F(TqAddressTest, NoCyclesAndNoSecondParents) {
    // The starting tree is adA with the child inner, and adB beside it without children.
    ASSERT_EQ(TCL_OK, eval("tq address create Posable adA; tq address create Posable.adA inner; "
                           "tq address create Posable adB"));
    // The two forms take their arguments in opposite order: reparent names the child first,
    // addchild the parent. The first and third rows therefore ask for the same move and get the
    // same message.
    const struct {
        const char* script;
        std::string message;
    } refused[] = {
        {"tq address reparent Posable.adA Posable.adA.inner",
         "Cannot place Posable.adA below Posable.adA.inner.  A node cannot be placed below itself "
         "or its descendants."},
        {"tq address reparent Posable.adA Posable.adA",
         "Cannot place Posable.adA below Posable.adA.  A node cannot be placed below itself or "
         "its descendants."},
        {"tq address addchild Posable.adA.inner Posable.adA",
         "Cannot place Posable.adA below Posable.adA.inner.  A node cannot be placed below itself "
         "or its descendants."},
        {"tq address addchild Posable.adB Posable.adA.inner",
         "Cannot add Posable.adA.inner to Posable.adB.  Posable.adA.inner already has a parent."},
        {"tq address reparent Posable toplevel.Posable", "Invalid address: toplevel.Posable"},
    };
    // The rows share one tree, so a refused move must change nothing, or the rows after it would
    // meet other addresses.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(TCL_ERROR, eval(r.script));
        EXPECT_EQ(r.message, result);
    }
    // After all the refusals inner is still the one node below adA.
    EXPECT_EQ(TCL_OK, eval("tq address list Posable.adA"));
    EXPECT_EQ(".Posable.adA.inner", result);

    // Moving works where it makes no cycle; a removed child can be added
    // elsewhere.
    EXPECT_EQ(TCL_OK, eval("tq address reparent Posable.adA.inner Posable.adB"));
    // minlist gives names relative to the node asked about, where list gives full addresses. The
    // outer list command shows the empty answer for adA as {}.
    EXPECT_EQ(TCL_OK, eval("list [tq address minlist Posable.adA] [tq address minlist Posable.adB]"));
    EXPECT_EQ("{} inner", result);
    // Since the move the child's address runs through adB, so that is the name to use here.
    EXPECT_EQ(TCL_OK, eval("tq address removechild Posable.adB Posable.adB.inner"));
    EXPECT_EQ(TCL_OK, eval("tq address numchildren Posable.adB"));
    EXPECT_EQ("0", result);
}

TEST_F(TqAddressTest, ListsAndPatterns) {
    // Only the first eight entries are compared; whatever the full list holds after them does not
    // matter to this test.
    EXPECT_EQ(TCL_OK, eval("lrange [tq address list] 0 7"));
    EXPECT_EQ(".Posable .PROJECTION .Conversion .Animator .Coupling .Interactor .EventMediator .Event",
              result);
    // The word toplevel stands for the root in the listing forms, but exists, further down,
    // answers 0 for it.
    EXPECT_EQ(TCL_OK, eval("expr {[tq address minlist toplevel] eq [tq address minlist]}"));
    EXPECT_EQ("1", result);
    EXPECT_EQ(TCL_OK, eval("tq address minlist PROJECTION"));
    EXPECT_EQ("UTM MERCATOR POLAR", result);
    // The leading # marks a pattern whose elements may hold wildcards. Tcl starts a comment with #
    // only where a command could begin, so here it reaches the command as part of the argument.
    EXPECT_EQ(TCL_OK, eval("list [tq address exists #PROJ*.MERC*] [tq address exists toplevel]"));
    EXPECT_EQ("1 0", result);
    EXPECT_EQ(TCL_ERROR, eval("tq address list nowhere"));
    EXPECT_EQ("Invalid address: nowhere", result);
    // A valid first name does not hide a bad one after it.
    EXPECT_EQ(TCL_ERROR, eval("tq address list Posable nowhere"));
    EXPECT_EQ("Invalid address: nowhere", result);
}

}  // namespace
