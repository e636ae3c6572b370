/*
 * Exercises objects that take commands as word lists through a Tcl interpreter and are bound to
 * nodes of a dotted address tree. A command enters at the virtual perform of the most derived
 * class, which passes what it does not know to its base; text goes back through the interpreter's
 * result. The other tests follow the binding between object and node: naming creates a node, and
 * deleting, renaming or rebinding on one side must update the other side and the tree.
 */
#include "utilities/TellableInterface.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tcl.h>

#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A commandable thing with three sub-commands of its own.
class Lamp : public Addressable {
public:
    using Addressable::Addressable;
    // The argc checks come first because an empty command has no argv[0] to read. Empty commands,
    // chains, list, getName and unknown words all fall through to the base class.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override {
        if (argc > 0 && std::strcmp(argv[0], "hide") == 0) {
            performed.push_back("hide");
            Tcl_AppendResult(interp, "hidden", (char*)nullptr);
            return TCL_OK;
        }
        if (argc > 0 && std::strcmp(argv[0], "show") == 0) {
            performed.push_back("show");
            return TCL_OK;
        }
        if (argc > 0 && std::strcmp(argv[0], "fail") == 0) {
            performed.push_back("fail");
            // TCL_STATIC tells Tcl that the string outlives the result, which holds for a literal,
            // so Tcl neither copies nor frees it.
            Tcl_SetResult(interp, const_cast<char*>("failed"), TCL_STATIC);
            return TCL_ERROR;
        }
        return Addressable::perform(argc, argv, interp);
    }
    // Appends its own names before calling the base, which is why they lead the text that list
    // returns.
    int listCommands(Tcl_Interp* interp) override {
        Tcl_AppendResult(interp, "hide show fail ", (char*)nullptr);
        return Addressable::listCommands(interp);
    }
    const char* className() const override { return "Lamp"; }

    // Sub-commands in the order they ran, so that a test can tell which groups of a chain were
    // reached.
    std::vector<std::string> performed;
};

class TellableTest : public testing::Test {
protected:
    void SetUp() override {
        interp = Tcl_CreateInterp();
        top = new DottedAddress(&topItem, "things");
        // The name has to come first: an object without one has no node, and getAddress would
        // return null. Adding the node to the root makes the full name things.lamp.
        lamp.setName("lamp");
        top->addChild(lamp.getAddress());
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so topItem and lamp still exist while
        // the root goes.
        delete top;
        Tcl_DeleteInterp(interp);
    }

    int tell(Addressable& target, std::vector<const char*> words) {
        // Clears what the previous command left, so the result a test reads comes from this
        // command alone.
        Tcl_ResetResult(interp);
        return target.perform(static_cast<int>(words.size()), words.data(), interp);
    }
    std::string result() { return Tcl_GetStringResult(interp); }

    Tcl_Interp* interp = nullptr;
    Addressable topItem;
    DottedAddress* top = nullptr;
    Lamp lamp;
};

TEST_F(TellableTest, BuiltInCommandsAndErrors) {
    Addressable plain;
    EXPECT_EQ(TCL_OK, tell(plain, {"list"}));
    EXPECT_EQ("getName list :<cmd>&<cmd>...", result());

    EXPECT_EQ(TCL_OK, tell(lamp, {"list"}));
    EXPECT_EQ("hide show fail getName list :<cmd>&<cmd>...", result());

    // "list" starts from an empty result.
    Tcl_SetResult(interp, const_cast<char*>("stale"), TCL_STATIC);
    // Calls perform directly, because tell would clear the stale text before list had a chance to.
    EXPECT_EQ(TCL_OK, lamp.perform(1, std::vector<const char*>{"list"}.data(), interp));
    EXPECT_EQ("hide show fail getName list :<cmd>&<cmd>...", result());

    EXPECT_EQ(TCL_OK, tell(lamp, {"getName"}));
    EXPECT_EQ("things.lamp", result());

    EXPECT_EQ(TCL_ERROR, tell(lamp, {}));
    EXPECT_EQ("Empty command sent to things.lamp", result());

    EXPECT_EQ(TCL_ERROR, tell(lamp, {"blink", "twice"}));
    EXPECT_EQ("Unrecognized command sent to things.lamp: blink\nUse 'list' to list valid commands.",
              result());
}

TEST_F(TellableTest, HomelessObjectAnswersWithAnEmptyAddress) {
    Lamp homeless;
    EXPECT_EQ(nullptr, homeless.getAddress());
    EXPECT_STREQ("", homeless.addressText());
    EXPECT_EQ(TCL_OK, tell(homeless, {"getName"}));
    EXPECT_EQ("", result());
    EXPECT_EQ(TCL_ERROR, tell(homeless, {"x"}));
    EXPECT_EQ("Unrecognized command sent to : x\nUse 'list' to list valid commands.", result());
}

TEST_F(TellableTest, ChainsPerformGroupsUntilOneFails) {
    struct Case {
        std::vector<const char*> words;
        int code;
        std::vector<std::string> performed;
        std::string result;
    };
    // A lone colon opens a chain and each & ends a group. In the second case hide runs, fail
    // returns an error, and show is never reached; the result is the failing group's text. An
    // empty group, whether between two & signs, after a trailing one or after a bare colon, is an
    // error too, but the groups before it have already run.
    const std::vector<Case> cases = {
        {{":", "hide", "&", "show"}, TCL_OK, {"hide", "show"}, "hidden"},
        {{":", "hide", "&", "fail", "&", "show"}, TCL_ERROR, {"hide", "fail"}, "failed"},
        {{":", "show", "&", "&", "hide"}, TCL_ERROR, {"show"},
         "Empty command sent to things.lamp"},
        {{":", "show", "&"}, TCL_ERROR, {"show"}, "Empty command sent to things.lamp"},
        {{":"}, TCL_ERROR, {}, "Empty command sent to things.lamp"},
        {{":", "show", "&", "getName"}, TCL_OK, {"show"}, "things.lamp"},
        // The most derived class answers every group, nested chains included.
        {{":", ":", "show", "&", "hide"}, TCL_OK, {"show", "hide"}, "hidden"},
    };
    for (const Case& c : cases) {
        lamp.performed.clear();
        EXPECT_EQ(c.code, tell(lamp, c.words)) << c.words.size() << " words";
        EXPECT_EQ(c.performed, lamp.performed);
        EXPECT_EQ(c.result, result());
    }
}

TEST_F(TellableTest, SetNameMakesAFreshParentlessNode) {
    DottedAddress* old = lamp.getAddress();
    ASSERT_EQ(top, old->getParent());
    // Even the same name replaces the node, so old must not be used after this call. The new node
    // is not put back under the root, hence the full name lamp without things.
    lamp.setName("lamp");
    DottedAddress* fresh = lamp.getAddress();
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(nullptr, fresh->getParent());
    EXPECT_EQ(&lamp, fresh->getItem());
    EXPECT_EQ("lamp", fresh->getFullName());
    // The old node went away with its binding and left the tree.
    EXPECT_EQ(0, top->getNumChildren());

    lamp.setName("");  // no change
    EXPECT_EQ(fresh, lamp.getAddress());
}

TEST_F(TellableTest, HtmlInfoNamesTheAddressOrHomeless) {
    std::ostringstream placed, homeless;
    lamp.htmlInfo(placed, 2);
    EXPECT_EQ("<h2>Addressable:</h2>things.lamp<br>", placed.str());
    Lamp nobody;
    nobody.htmlInfo(homeless, 1);
    EXPECT_EQ("<h1>Addressable:</h1>Homeless...<br>", homeless.str());
}

TEST_F(TellableTest, HtmlInfoEscapesTheAddress) {
    // A name a script chose may hold markup; the page shows it as text.
    Lamp marked("<b>a&b</b>\"'");
    std::ostringstream page;
    // The ampersand in the name must be escaped once only: escaping it after the angle brackets
    // would also alter the entities made for them.
    marked.htmlInfo(page, 1);
    EXPECT_EQ("<h1>Addressable:</h1>&lt;b&gt;a&amp;b&lt;/b&gt;&quot;&#39;<br>", page.str());
}

TEST_F(TellableTest, BindingEndsFromEitherSide) {
    // The object goes: its childless node goes too and leaves the tree.
    {
        Lamp shortLived("temp");
        top->addChild(shortLived.getAddress());
        EXPECT_EQ(2, top->getNumChildren());
    }
    EXPECT_EQ(1, top->getNumChildren());
    EXPECT_EQ(lamp.getAddress(), top->getChild(0));

    // The node goes: the object lives on without an address.
    delete lamp.getAddress();
    EXPECT_EQ(nullptr, lamp.getAddress());
    EXPECT_EQ(0, top->getNumChildren());

    // A node with children stays when its object lets go of it.
    Lamp parentLamp("parent");
    // Kept as a raw pointer because parentLamp forgets the node once its address is set to null,
    // while the node itself lives on.
    DottedAddress* parentNode = parentLamp.getAddress();
    // The node of lamp was deleted above, so it needs a new one before it can be a child.
    lamp.setName("child");
    parentNode->addChild(lamp.getAddress());
    parentLamp.setAddress(nullptr);
    EXPECT_EQ(nullptr, parentNode->getItem());
    EXPECT_EQ(1, parentNode->getNumChildren());
    // ...until it loses its last child.
    CaptureStdout();
    // With neither item nor children left, the node deletes itself and prints a line, which is
    // captured here. parentNode dangles from now on.
    parentNode->removeChild(lamp.getAddress());
    EXPECT_EQ("FIX: deleting this!!!! SCARY\n", GetCapturedStdout());
    EXPECT_EQ(nullptr, lamp.getAddress()->getParent());
}

TEST_F(TellableTest, SetAddressAndReplaceItemMoveTheBinding) {
    DottedAddress* node = lamp.getAddress();
    Lamp other;
    // The node changes hands without being deleted, although for a moment its old object lets go
    // of a childless node.
    node->replaceItem(&other);
    EXPECT_EQ(&other, node->getItem());
    EXPECT_EQ(node, other.getAddress());
    EXPECT_EQ(nullptr, lamp.getAddress());
    EXPECT_EQ("things.lamp", node->getFullName());  // kept alive and in place

    // Binding to the parent of its own childless node: the old node goes,
    // the new one (its parent) stays.
    Lamp mover("m");
    top->addChild(mover.getAddress());
    node->replaceItem(&lamp);
    // The root had two children, the nodes of lamp and mover. Deleting mover's old node leaves
    // one, and topItem loses the root it was bound to.
    mover.setAddress(top);
    EXPECT_EQ(top, mover.getAddress());
    EXPECT_EQ(&mover, top->getItem());
    EXPECT_EQ(nullptr, topItem.getAddress());
    EXPECT_EQ(1, top->getNumChildren());
    EXPECT_EQ(nullptr, other.getAddress());
    // Gives the root back to topItem, so that mover, a local of this test, is not bound to it when
    // it is destroyed.
    top->replaceItem(&topItem);
}

}  // namespace
