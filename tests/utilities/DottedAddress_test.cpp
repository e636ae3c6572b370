#include "utilities/DottedAddress.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ReplacingWrites.h"
#include <sys/stat.h>
#include <unistd.h>

#include "utilities/Addressable.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

class ProjectionSpec : public Addressable {
public:
    using Addressable::Addressable;
    const char* className() const override { return "ProjectionSpec"; }
};

class Vessel : public Addressable {
public:
    using Addressable::Addressable;
    const char* className() const override { return "Vessel"; }
};

// A vessel's pose: it reports its user's class to type filters.
class VesselPose : public Addressable {
public:
    explicit VesselPose(const std::string& name) : Addressable(name), user("Vessel") {}
    const char* className() const override { return "ObjectPoseState"; }
    std::string typeName() const override { return user; }

private:
    std::string user;
};

// A private tree shaped like the program's: an unnamed root with a
// placeholder item, and objects whose nodes hang below it.
class DottedAddressTest : public testing::Test {
protected:
    void SetUp() override { top = new DottedAddress(&rootItem, ""); }
    void TearDown() override {
        delete top;
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            it->reset();
    }

    // A placeholder-backed node added below parent.
    DottedAddress* node(DottedAddress* parent, const std::string& name) {
        return add<Addressable>(parent, name);
    }
    template <typename T>
    DottedAddress* add(DottedAddress* parent, const std::string& name) {
        items.emplace_back(new T(name));
        DottedAddress* n = items.back()->getAddress();
        parent->addChild(n);
        return n;
    }
    std::vector<std::string> childNames(DottedAddress* n) {
        std::vector<std::string> names;
        for (int i = 0; i < n->getNumChildren(); ++i)
            names.push_back(n->getChild(i)->getName());
        return names;
    }

    Addressable rootItem;
    DottedAddress* top = nullptr;
    std::vector<std::unique_ptr<Addressable>> items;
};

TEST_F(DottedAddressTest, FullNames) {
    DottedAddress* projection = node(top, "PROJECTION");
    DottedAddress* utm = node(projection, "UTM");
    EXPECT_EQ("", top->getFullName());
    EXPECT_EQ(".PROJECTION", projection->getFullName());
    EXPECT_EQ(".PROJECTION.UTM", utm->getFullName());

    Addressable a("A");
    EXPECT_EQ("A", a.getAddress()->getFullName());
    Addressable b("B");
    a.getAddress()->addChild(b.getAddress());
    EXPECT_EQ("A.B", b.getAddress()->getFullName());
    // Joining the tree later gives the whole subtree its new address.
    top->addChild(a.getAddress());
    EXPECT_EQ(".A.B", b.getAddress()->getFullName());
    top->removeChild(a.getAddress());
    EXPECT_EQ("A.B", b.getAddress()->getFullName());
}

TEST_F(DottedAddressTest, ReparentAndRenameUpdateTheSubtree) {
    DottedAddress* a = node(top, "a");
    DottedAddress* b = node(top, "b");
    DottedAddress* c = node(a, "c");
    DottedAddress* d = node(c, "d");
    EXPECT_EQ(".a.c.d", d->getFullName());
    c->reparent(b);
    EXPECT_EQ(b, c->getParent());
    EXPECT_EQ(0, a->getNumChildren());
    EXPECT_EQ(".b.c", c->getFullName());
    EXPECT_EQ(".b.c.d", d->getFullName());
    EXPECT_TRUE(b->setName("bee"));
    EXPECT_EQ(".bee.c.d", d->getFullName());
    EXPECT_FALSE(b->setName(""));
    EXPECT_EQ("bee", b->getName());

    // Moving under its own descendant would make a cycle: refused.
    b->reparent(d);
    EXPECT_EQ(top, b->getParent());
    b->reparent(b);
    EXPECT_EQ(top, b->getParent());
    b->reparent(nullptr);
    EXPECT_EQ(top, b->getParent());
}

TEST_F(DottedAddressTest, ReparentUnderTheOldParentOrItsAncestorKeepsEverythingAlive) {
    // a has no item of its own and c is its only child.
    DottedAddress* a = node(top, "a");
    DottedAddress* c = node(a, "c");
    a->getItem()->setAddress(nullptr);
    c->reparent(a);  // same parent: stays, a is not deleted on the way
    EXPECT_EQ(a, c->getParent());
    EXPECT_EQ(1, a->getNumChildren());

    // To the grandparent: a empties and goes, c lands safely under top.
    CaptureStdout();
    c->reparent(top);
    EXPECT_EQ("FIX: deleting this!!!! SCARY\n", GetCapturedStdout());
    EXPECT_EQ(top, c->getParent());
    EXPECT_EQ(std::vector<std::string>{"c"}, childNames(top));
    EXPECT_EQ(".c", c->getFullName());
}

TEST_F(DottedAddressTest, ChildrenArray) {
    DottedAddress* first = node(top, "first");
    node(top, "second");
    node(top, "third");
    top->removeChild(top->getChild(1));
    EXPECT_EQ((std::vector<std::string>{"first", "third"}), childNames(top));
    top->removeChild(first);
    EXPECT_EQ(std::vector<std::string>{"third"}, childNames(top));
    EXPECT_EQ(nullptr, first->getParent());
    top->addChild(first);

    // The array grows past its 5-slot steps.
    for (int i = 0; i < 12; ++i)
        node(top, "n" + std::to_string(i));
    EXPECT_EQ(14, top->getNumChildren());
    EXPECT_EQ("n11", top->getChild(13)->getName());
    EXPECT_EQ(nullptr, top->getChild(14));
    EXPECT_EQ(nullptr, top->getChild(-1));

    // Refused additions change nothing.
    top->addChild(nullptr);
    top->addChild(top);
    top->addChild(first);  // already listed here
    EXPECT_EQ(14, top->getNumChildren());
    top->removeChild(nullptr);
    Addressable stray("stray");
    top->removeChild(stray.getAddress());
    EXPECT_EQ(14, top->getNumChildren());
}

TEST_F(DottedAddressTest, ItemlessNodeDeletesItselfWithItsLastChild) {
    DottedAddress* holder = node(top, "holder");
    DottedAddress* child = node(holder, "child");
    holder->getItem()->setAddress(nullptr);
    ASSERT_EQ(nullptr, holder->getItem());
    ASSERT_EQ(1, top->getNumChildren());
    CaptureStdout();
    holder->removeChild(child);
    EXPECT_EQ("FIX: deleting this!!!! SCARY\n", GetCapturedStdout());
    EXPECT_EQ(nullptr, child->getParent());
    EXPECT_EQ(0, top->getNumChildren());
    top->addChild(child);
}

TEST_F(DottedAddressTest, DestroyingANodeDestroysItsSubtreeAndKeepsTheItems) {
    DottedAddress* a = node(top, "a");
    DottedAddress* b = node(a, "b");
    node(b, "c");
    Addressable* itemA = a->getItem();
    Addressable* itemC = b->getChild(0)->getItem();
    delete a;
    EXPECT_EQ(0, top->getNumChildren());
    EXPECT_EQ(nullptr, itemA->getAddress());
    EXPECT_EQ(nullptr, itemC->getAddress());
}

// An item that lives only as long as its node (as an animator does); its
// end notes whether the plain item beside it still had its address then.
class NodeBound : public Addressable {
public:
    NodeBound(const std::string& name, Addressable*& beside, std::vector<std::string>& ends)
        : Addressable(name), beside(beside), ends(ends), name(name) {}
    ~NodeBound() override {
        ends.push_back(name + (beside && beside->getAddress() ? " before" : " after"));
    }
    bool endsWithNode() const override { return true; }

private:
    Addressable*& beside;
    std::vector<std::string>& ends;
    std::string name;
};

TEST_F(DottedAddressTest, ItemsEndingWithTheirNodeAreReleasedOnceTheSubtreeIsGone) {
    std::vector<std::string> ends;
    Addressable* beside = nullptr;
    DottedAddress* a = node(top, "a");
    auto* first = new NodeBound("first", beside, ends);
    a->addChild(first->getAddress());
    auto* nested = new NodeBound("nested", beside, ends);
    first->getAddress()->addChild(nested->getAddress());
    auto* held = new NodeBound("held", beside, ends);
    a->addChild(held->getAddress());
    beside = node(a, "plain")->getItem();

    {
        // One of them is busy (its own handler runs): it goes when that ends.
        Mortal::KeepAlive busy(held);
        delete a;
        EXPECT_EQ((std::vector<std::string>{"first after", "nested after"}), ends);
        EXPECT_TRUE(held->isDying());
    }
    EXPECT_EQ((std::vector<std::string>{"first after", "nested after", "held after"}), ends);
    // Other items live on without an address.
    EXPECT_EQ(nullptr, beside->getAddress());
    EXPECT_EQ(0, top->getNumChildren());
}

TEST_F(DottedAddressTest, ANodeTakesWhatHangsBelowAnotherItLacksAtAnyDepth) {
    // The old object's node: its own part "cursor", with a script's
    // animator below it, and what the user hung there; the new one has its
    // own "cursor" already.
    DottedAddress* old = node(top, "tile");
    DottedAddress* oldCursor = node(old, "cursor");
    DottedAddress* underCursor = node(oldCursor, "follow");
    DottedAddress* animator = node(old, "animator");
    node(animator, "deeper");
    DottedAddress* posable = node(old, "mine");
    DottedAddress* fresh = node(top, "tile");
    DottedAddress* freshCursor = node(fresh, "cursor");
    // One listed below the old node, owned elsewhere, stays with its owner.
    DottedAddress* elsewhere = node(top, "elsewhere");
    old->addChild(elsewhere);

    fresh->takeChildrenOf(old);
    EXPECT_EQ((std::vector<std::string>{"cursor", "animator", "mine"}), childNames(fresh));
    EXPECT_EQ(animator->getParent(), fresh);
    EXPECT_EQ(posable->getParent(), fresh);
    EXPECT_EQ(".tile.animator.deeper", animator->getChild(0)->getFullName());
    EXPECT_EQ(underCursor->getParent(), freshCursor);
    // The old node's own part stays, emptied of what was hung there.
    EXPECT_EQ((std::vector<std::string>{"cursor", "elsewhere"}), childNames(old));
    EXPECT_EQ(0, oldCursor->getNumChildren());
    EXPECT_EQ(top, elsewhere->getParent());
    // A node never takes from itself, its ancestors or its descendants.
    fresh->takeChildrenOf(fresh);
    fresh->takeChildrenOf(top);
    top->takeChildrenOf(fresh);
    EXPECT_EQ(3, fresh->getNumChildren());
}

TEST_F(DottedAddressTest, ExactLookup) {
    DottedAddress* mediator = node(top, "EventMediator");
    DottedAddress* user = node(mediator, "user");
    DottedAddress* n1 = node(top, "N");
    DottedAddress* n2 = node(top, "N");
    DottedAddress* r = node(n2, "R");

    EXPECT_EQ(user, top->find(".EventMediator.user"));
    EXPECT_EQ(user, top->find("EventMediator.user"));
    EXPECT_EQ(user, mediator->find("user"));
    EXPECT_EQ(nullptr, mediator->find(".user"));  // a named node keeps the dot
    EXPECT_EQ(user->getItem(), top->findItem(".EventMediator.user"));
    EXPECT_EQ(nullptr, top->findItem(".EventMediator.nobody"));
    EXPECT_EQ(nullptr, top->find(".eventmediator"));  // case-sensitive

    // Equal names: the first wins, and no second one is tried.
    EXPECT_EQ(n1, top->find("N"));
    EXPECT_EQ(nullptr, top->find("N.R"));
    EXPECT_EQ(r, top->find("#N.R"));

    // Empty addresses and empty rests find nothing.
    for (const char* address : {"", ".", "#", "#.", "EventMediator.", "EventMediator..user"})
        EXPECT_EQ(nullptr, top->find(address)) << address;
}

TEST_F(DottedAddressTest, PatternLookup) {
    DottedAddress* projection = node(top, "PROJECTION");
    DottedAddress* utm = node(projection, "UTM");
    DottedAddress* mercator = node(projection, "MERCATOR");
    DottedAddress* plain = node(utm, "plain");
    DottedAddress* zone19 = add<ProjectionSpec>(utm, "ZONE19");
    add<ProjectionSpec>(utm, "ZONE20");
    DottedAddress* abc = node(top, "abc");
    DottedAddress* abd = node(top, "abd");
    DottedAddress* abdB = node(abd, "b");
    DottedAddress* ship = add<Vessel>(top, "ship");
    DottedAddress* shipPose = add<VesselPose>(ship, "pose_Vessel");
    (void)shipPose;
    DottedAddress* xabab = node(top, "xabab");
    DottedAddress* deep = node(mercator, "deep");
    DottedAddress* target = node(deep, "target");

    struct Case {
        DottedAddress* from;
        const char* address;
        DottedAddress* expected;
    };
    const std::vector<Case> cases = {
        {top, "#*", projection},
        {top, "#PRO*", projection},
        {top, "#*JECT*", projection},
        {top, "#*TION", projection},
        {top, "#a*.b", abdB},  // abc has no b: the next match is tried
        {top, "#ab*", abc},
        {top, "#a*d", abd},
        {top, "#ab", nullptr},
        {top, "#*ab", nullptr},  // the first "ab" of xabab does not end it
        {top, "#x*", xabab},
        {top, "#x*b", nullptr},  // likewise: the first "b" after "x" must end it
        {utm, "#{ProjectionSpec}", zone19},
        {top, "#.PROJECTION.UTM.{ProjectionSpec}", zone19},
        {top, "#PROJECTION.*.{ProjectionSpec}", zone19},
        {utm, "#{ProjectionSpec}*20", utm->getChild(2)},
        {utm, "#{Vessel}", nullptr},
        {utm, "#{Addressable}", plain},
        {top, "#{Vessel}", ship},
        {ship, "#{Vessel}", shipPose},  // a pose answers with its user's class
        {top, "#{Nope}{Vessel}", ship},
        {top, "#s*{Vessel}", ship},  // no piece after the filter: any ending
        {top, "#ab*{Addressable}", abc},
        {top, "#*{Vessel}", ship},
        {top, "#{Vessel}s*", ship},
        {top, "#{Vessel}sh", nullptr},  // a piece after the filter ends the name
        {top, "#...target", target},
        {top, "#...ZONE*", zone19},
        {top, "#PROJECTION...target", target},
        {top, "#PROJECTION...{ProjectionSpec}", zone19},
        {projection, "#..deep", deep},
        {top, "#...nowhere", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.from->find(c.address, false)) << c.address;
    // Pattern mode also comes from the argument.
    EXPECT_EQ(projection, top->find("*", true));
    EXPECT_EQ(nullptr, top->find("*", false));
}

// Counts how often type filters ask for its type: once per child tried by
// a filtered step, so it counts the visits of that step.
class CountedItem : public Addressable {
public:
    using Addressable::Addressable;
    const char* className() const override { return "CountedItem"; }
    std::string typeName() const override {
        ++asked;
        return className();
    }
    static inline long asked = 0;
};

// "#..." may stay on the node it starts from, so a run of them reaches every
// node along every path down the tree; each (node, rest of the address) is
// searched once all the same, and the answers are those of a single "#...".
TEST_F(DottedAddressTest, RepeatedDescendantStepsVisitEachNodeOncePerStep) {
    std::vector<DottedAddress*> nodes{top};
    for (int i = 1; i < 19; ++i)  // a 19-node binary tree, four levels below top
        nodes.push_back(add<CountedItem>(nodes[(i - 1) / 2], "n" + std::to_string(i)));
    const int steps = 40;
    std::string run;
    for (int i = 0; i < steps; ++i)
        run += "#...";

    CountedItem::asked = 0;
    EXPECT_EQ(nullptr, top->find(run + "{CountedItem}zz"));
    // The last step tries the children of each node at most once.
    EXPECT_GT(CountedItem::asked, 0);
    EXPECT_LE(CountedItem::asked, 18);

    CountedItem::asked = 0;
    EXPECT_EQ(nullptr, top->find(run + "zz"));
    for (const char* target : {"n18", "n5", "n1", "{CountedItem}"})
        EXPECT_EQ(top->find(std::string("#...") + target), top->find(run + target)) << target;
    EXPECT_EQ(nodes[18], top->find(run + "n18"));
    EXPECT_EQ(nodes[18], nodes[1]->find(run + "n18"));
    EXPECT_EQ(nullptr, nodes[2]->find(run + "n18"));

    // Long runs stay answered; one far too long to search without running
    // out of stack finds nothing.
    std::string longRun;
    for (int i = 0; i < 1000; ++i)
        longRun += "#...";
    EXPECT_EQ(nodes[18], top->find(longRun + "n18"));
    while (longRun.size() < 400000)
        longRun += longRun;
    EXPECT_EQ(nullptr, top->find(longRun + "n18"));
}

TEST_F(DottedAddressTest, TypeFiltersSkipNodesWithoutItems) {
    DottedAddress* itemless = node(top, "itemless");
    DottedAddress* inner = node(itemless, "x");
    itemless->getItem()->setAddress(nullptr);
    EXPECT_EQ(nullptr, top->find("#{Addressable}"));
    EXPECT_EQ(itemless, top->find("#*"));
    EXPECT_EQ(inner, top->find("#*.{Addressable}"));
}

TEST_F(DottedAddressTest, ChildListedInASecondPlace) {
    DottedAddress* a = node(top, "a");
    DottedAddress* b = node(top, "b");
    DottedAddress* c = node(a, "c");
    b->addChild(c);  // c keeps its parent a
    EXPECT_EQ(a, c->getParent());
    EXPECT_EQ(c, top->find("b.c"));
    EXPECT_EQ(".a.c", c->getFullName());

    // The second listing goes without taking c along ...
    delete b;
    EXPECT_EQ(c, top->find("a.c"));
    // ... and c going removes it from every listing.
    DottedAddress* d = node(top, "d");
    d->addChild(c);
    delete a;
    EXPECT_EQ(0, d->getNumChildren());

    // A node that also lists a grandchild: the grandchild dies with its own
    // parent while the node is being destroyed, and is not touched again.
    DottedAddress* f = node(top, "f");
    DottedAddress* g = node(f, "g");
    DottedAddress* h = node(g, "h");
    f->addChild(h);
    EXPECT_EQ(2, f->getNumChildren());
    delete f;
    EXPECT_EQ(nullptr, top->find("f"));
    EXPECT_EQ(nullptr, top->find("#...h"));

    // A listing that would close a loop is refused.
    DottedAddress* e = node(d, "e");
    e->addChild(d);
    EXPECT_EQ(0, e->getNumChildren());
    e->addChild(top);
    EXPECT_EQ(0, e->getNumChildren());
}

TEST_F(DottedAddressTest, GraphVizDump) {
    DottedAddress* a = node(top, "a");
    node(a, "b");
    node(a, "c");
    node(top, "d");
    const std::string base = testing::TempDir() + "tree" + std::to_string(getpid());
    const std::string target = base + ".dot";
    {
        std::ofstream old(target);
        old << "an older, much longer graph that must not survive\n";
    }
    CaptureStdout();
    EXPECT_TRUE(top->writeGraphViz(base));
    EXPECT_EQ("Opened " + target + "\n", GetCapturedStdout());
    std::ifstream in(target);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ("digraph " + base + " {\n"
              "\t -> a; // 0\n"
              "\ta -> b; // 0\n"
              "\ta -> c; // 1\n"
              "\t -> d; // 1\n"
              "} // digraph " + base + "\n",
              text.str());
    // The file gets the usual mode, not the private one of a temporary file.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(0, stat(target.c_str(), &info));
    EXPECT_EQ(0666 & ~mask, info.st_mode & 0777);
    std::remove(target.c_str());

    CaptureStdout();
    top->printTree(1);
    EXPECT_EQ("\t\t -> a; // 0\n\t\t\ta -> b; // 0\n\t\t\ta -> c; // 1\n\t\t -> d; // 1\n",
              GetCapturedStdout());
}

TEST_F(DottedAddressTest, GraphVizWritesAsAnOrdinaryOpenWould) {
    node(top, "a");
    CaptureStdout();
    CaptureStderr();
    // The graph of a name goes to the name with ".dot".
    expectWritesAsAnOrdinaryOpen("DottedAddress::writeGraphViz", ".dot", [this](const std::string& path) {
        return top->writeGraphViz(path.substr(0, path.size() - 4));
    });
    GetCapturedStderr();
    GetCapturedStdout();
}

TEST_F(DottedAddressTest, GraphVizToAnUnwritablePlace) {
    node(top, "a");
    CaptureStdout();
    CaptureStderr();
    EXPECT_FALSE(top->writeGraphViz("/nonexistent-dir/tree"));
    EXPECT_EQ("ERROR: writeGraphViz unable to open file (/nonexistent-dir/tree)\n",
              GetCapturedStderr());
    EXPECT_EQ("Opened /nonexistent-dir/tree.dot\n", GetCapturedStdout());

    CaptureStderr();
    EXPECT_FALSE(top->writeGraphViz(""));
    EXPECT_NE("", GetCapturedStderr());
}

TEST(DottedAddressRoot, IsOneUnnamedNodeWithAPlaceholderItem) {
    DottedAddress* root = DottedAddress::root();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(root, DottedAddress::root());
    EXPECT_EQ("", root->getName());
    EXPECT_EQ("", root->getFullName());
    EXPECT_NE(nullptr, root->getItem());

    Addressable category("PROJECTION");
    root->addChild(category.getAddress());
    EXPECT_EQ(".PROJECTION", category.getAddress()->getFullName());
    EXPECT_EQ(&category, root->findItem(".PROJECTION"));
    category.setAddress(nullptr);  // its childless node leaves the root
    EXPECT_EQ(nullptr, root->find(".PROJECTION"));
}

}  // namespace
