// The relationship list: newest first, a cursor of its own, and walkers
// that keep their place while the list changes under them.

#include <gtest/gtest.h>

#include <vector>

#include "relationships/RelationshipList.h"

namespace {

// Only the addresses matter to the list.
PosableStateRelationship* tag(int n) {
    static char slots[8];
    return reinterpret_cast<PosableStateRelationship*>(&slots[n]);
}

std::vector<PosableStateRelationship*> walk(RelationshipList& list) {
    std::vector<PosableStateRelationship*> seen;
    RelationshipList::Walker walker(list);
    while (PosableStateRelationship* r = walker.next())
        seen.push_back(r);
    return seen;
}

using Seen = std::vector<PosableStateRelationship*>;

TEST(RelationshipList, NewestFirstWithItsOwnCursor) {
    RelationshipList list;
    EXPECT_EQ(list.first(), nullptr);
    list.push(tag(1));
    list.push(tag(2));
    list.push(tag(1));
    EXPECT_EQ(list.getCount(), 3);
    EXPECT_EQ(walk(list), (Seen{tag(1), tag(2), tag(1)}));
    EXPECT_EQ(list.first(), tag(1));
    EXPECT_EQ(list.next(), tag(2));
    EXPECT_EQ(list.remove(tag(2)), 1);  // the cursor moves on
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_EQ(list.remove(tag(1)), 2);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.remove(nullptr), 0);
}

TEST(RelationshipList, AWalkerKeepsItsPlaceWhileTheListChanges) {
    RelationshipList list;
    for (int n = 1; n <= 4; ++n)
        list.push(tag(n));  // 4 3 2 1
    Seen seen;
    {
        RelationshipList::Walker outer(list);
        seen.push_back(outer.next());  // 4
        list.remove(tag(4));           // its own node
        list.remove(tag(3));           // the next one
        list.push(tag(5));             // pushed during the walk: not visited
        {
            RelationshipList::Walker inner(list);
            EXPECT_EQ(inner.next(), tag(5));
            EXPECT_EQ(inner.next(), tag(2));
        }
        while (PosableStateRelationship* r = outer.next())
            seen.push_back(r);
    }
    EXPECT_EQ(seen, (Seen{tag(4), tag(2), tag(1)}));
    EXPECT_EQ(list.getCount(), 3);
    EXPECT_EQ(walk(list), (Seen{tag(5), tag(2), tag(1)}));
    EXPECT_TRUE(list.contains(tag(5)));
    EXPECT_FALSE(list.contains(tag(4)));
}

}  // namespace
