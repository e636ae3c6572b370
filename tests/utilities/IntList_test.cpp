#include "utilities/IntList.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

std::vector<int> contents(IntList& list)
{
    std::vector<int> out;
    list.rewind();
    for (int i = 0; i < list.size(); ++i)
        out.push_back(list.next(1));
    return out;
}

}  // namespace

TEST(IntList, AppendAndInsert)
{
    IntList list;
    EXPECT_EQ(list.size(), 0);
    list.append(1).append(2).append(3);
    EXPECT_EQ(contents(list), (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(list.insertAt(-1, 9), -1);
    EXPECT_EQ(list.insertAt(4, 9), -1);
    EXPECT_EQ(list.insertAt(0, 0), 4);
    EXPECT_EQ(list.insertAt(4, 4), 5);  // at the tail, which moves
    list.append(5);
    EXPECT_EQ(list.insertAt(2, 7), 7);
    EXPECT_EQ(contents(list), (std::vector<int>{0, 1, 7, 2, 3, 4, 5}));
}

TEST(IntList, InsertAfterAndBefore)
{
    IntList list;
    list.append(10).append(20).append(30);
    // Absent key: nothing inserted, count + 1 answered.
    EXPECT_EQ(list.insertAfter(7, 99), 4);
    EXPECT_EQ(list.size(), 3);
    // Key 0 inserts at the front and answers 0.
    EXPECT_EQ(list.insertAfter(0, 5), 0);
    EXPECT_EQ(list.insertAfter(20, 25), 3);
    EXPECT_EQ(list.insertAfter(30, 35), 5);
    EXPECT_EQ(contents(list), (std::vector<int>{5, 10, 20, 25, 30, 35}));

    EXPECT_EQ(list.insertBefore(5, 1), 0);    // first: goes to the front
    EXPECT_EQ(list.insertBefore(77, 2), 0);   // absent: front as well
    EXPECT_EQ(list.insertBefore(30, 29), 9);  // answers the new count
    EXPECT_EQ(contents(list), (std::vector<int>{2, 1, 5, 10, 20, 25, 29, 30, 35}));
}

TEST(IntList, CursorReads)
{
    IntList list;
    EXPECT_EQ(list.next(1), 0);
    list.append(1).append(2).append(3).append(4).append(5);
    list.rewind();
    EXPECT_EQ(list.next(2), 1);
    EXPECT_EQ(list.next(2), 3);
    EXPECT_EQ(list.next(2), 5);
    EXPECT_EQ(list.next(1), 0);  // at the end

    EXPECT_EQ(list.at(3), 3);
    EXPECT_EQ(list.next(1), 3);  // the cursor stays on the node read
    EXPECT_EQ(list.next(1), 4);
    EXPECT_EQ(list.at(0), 0);
    EXPECT_EQ(list.at(6), 0);
    EXPECT_EQ(list.next(1), 1);  // at() rewound

    list.next(10);
    list.append(6);  // a change puts the cursor back on the first node
    EXPECT_EQ(list.next(1), 1);
}

TEST(IntList, RemoveAndClear)
{
    IntList list;
    list.append(4).append(7).append(4).append(8).append(4);
    EXPECT_EQ(list.indexOf(8), 4);
    EXPECT_EQ(list.indexOf(9), -1);
    EXPECT_EQ(list.remove(7), 2);
    EXPECT_EQ(list.remove(7), -1);
    EXPECT_EQ(list.removeAll(4), 3);
    EXPECT_EQ(contents(list), (std::vector<int>{8}));
    // The tail is right after removing the last node.
    list.append(9);
    EXPECT_EQ(contents(list), (std::vector<int>{8, 9}));
    EXPECT_EQ(list.remove(9), 2);
    list.append(10);
    EXPECT_EQ(contents(list), (std::vector<int>{8, 10}));

    EXPECT_EQ(list.clear(), 2);
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.next(1), 0);
    list.append(3);
    EXPECT_EQ(contents(list), (std::vector<int>{3}));
}

TEST(IntList, PrintsHexAndRestoresTheStream)
{
    IntList list;
    list.append(255).append(16).append(-1);
    std::ostringstream out;
    EXPECT_EQ(list.print(out), 3);
    out << 42;
    EXPECT_EQ(out.str(), "0xff\n0x10\n0xffffffff\n42");
}
