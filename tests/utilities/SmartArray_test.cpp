/*
 * Drives SmartArray through its public calls: a test fills an array, changes it by inserting,
 * removing, copying or moving, and compares the whole content with an expected list. An element is
 * reached in two steps: select() makes it current, and the getter or setter chained to it works on
 * that element. The helpers below go through select() too, so reading an array back moves its
 * current index, and tests that depend on the index select again afterwards. The string tests also
 * follow ownership, by comparing text addresses and, in one case, by the allocator's count of
 * mapped bytes.
 */
#include "utilities/SmartArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

SmartArray floats(const std::vector<float>& values)
{
    SmartArray array(static_cast<int>(values.size()), SmartMemory::TYPE_FLOAT, false);
    for (std::size_t i = 0; i < values.size(); ++i)
        array.select(static_cast<int>(i)).setFloat(values[i]);
    return array;
}

SmartArray integers(const std::vector<int>& values)
{
    SmartArray array(static_cast<int>(values.size()), SmartMemory::TYPE_INTEGER, false);
    for (std::size_t i = 0; i < values.size(); ++i)
        array.select(static_cast<int>(i)).setInteger(values[i]);
    return array;
}

// Needs a non-const array because select() changes it: afterwards the last element is current.
// Integers come back through getFloat(), which is exact up to 16777216, so larger ones have to be
// read with getInt() instead.
std::vector<float> contents(SmartArray& array)
{
    std::vector<float> values;
    for (int i = 0; i < array.getSize(); ++i)
        values.push_back(array.select(i).getFloat());
    return values;
}

std::vector<std::string> texts(SmartArray& array)
{
    std::vector<std::string> values;
    for (int i = 0; i < array.getSize(); ++i) {
        const char* text = array.select(i).getString();
        // A null text is a valid element value, but a std::string cannot be built from a null
        // pointer, so a marker stands for it.
        values.push_back(text ? text : "(null)");
    }
    return values;
}

TEST(SmartArray, AllocateAndSelect)
{
    SmartArray empty;
    EXPECT_EQ(empty.getSize(), 0);
    EXPECT_EQ(empty.select(0).getCurrentIndex(), -1);

    SmartArray array(3, SmartMemory::TYPE_FLOAT, false);
    EXPECT_EQ(array.getSize(), 3);
    EXPECT_EQ(array.getCapacity(), 3);
    EXPECT_STREQ(array.getTypeName(), "Float");
    EXPECT_EQ(contents(array), (std::vector<float>{0, 0, 0}));

    array.select(1).setFloat(2.5f);
    EXPECT_EQ(array.getCurrentIndex(), 1);
    EXPECT_STREQ(array.select(1).getString(), "2.500000");
    EXPECT_EQ(array.select(1).getInt(), 2);

    // Outside the array: no current element, and setting changes only `current`.
    for (int index : {-1, 3, 100}) {
        array.select(index).setFloat(9.0f);
        EXPECT_EQ(array.getCurrentIndex(), -1) << index;
        // With nothing selected the array's own getters answer 0 or null, although `current` does
        // hold the 9.0 just set; getCurrent() is the way to see it.
        EXPECT_EQ(array.getFloat(), 0.0f) << index;
        EXPECT_EQ(array.getString(), nullptr) << index;
        EXPECT_FLOAT_EQ(array.getCurrent().getFloat(), 9.0f) << index;
    }
    EXPECT_EQ(contents(array), (std::vector<float>{0, 2.5f, 0}));

    ASSERT_TRUE(array.allocate(2, SmartMemory::TYPE_INTEGER, false));  // replaces the contents
    EXPECT_EQ(array.getSize(), 2);
    EXPECT_EQ(array.getCurrentIndex(), -1);
    // The 2.5 stored earlier at index 1 must not show through: the new storage starts zeroed.
    EXPECT_EQ(contents(array), (std::vector<float>{0, 0}));
}

TEST(SmartArray, UnsupportedAllocationsLeaveAnEmptyArray)
{
    // Three rows fail for their type and the last for its negative size alone, its type being a
    // supported one.
    struct Case { int size; int type; };
    const Case cases[] = {{3, SmartMemory::TYPE_BOOL}, {3, 0}, {3, 9}, {-1, SmartMemory::TYPE_FLOAT}};
    for (const Case& c : cases) {
        SmartArray array;
        EXPECT_FALSE(array.allocate(c.size, c.type, false)) << c.type;
        EXPECT_EQ(array.getSize(), 0);
        EXPECT_EQ(array.select(0).getCurrentIndex(), -1);
        array.setInteger(5);  // harmless
        // The row with the negative size has a valid type, so a refused insertion is expected just
        // for the unsupported types.
        if (c.type != SmartMemory::TYPE_FLOAT) {
            EXPECT_FALSE(array.insertAt(0)) << c.type;
        }
    }
}

TEST(SmartArray, StoredValuesTakeTheArrayType)
{
    SmartArray ints(1, SmartMemory::TYPE_INTEGER, false);
    // Conversion to an integer drops the fraction toward zero, so -2.7 gives -2, where rounding
    // down would give -3.
    ints.select(0).setFloat(-2.7f);
    EXPECT_EQ(ints.select(0).getInt(), -2);
    ints.select(0).setStringRef("12abc");
    EXPECT_EQ(ints.select(0).getInt(), 12);

    SmartArray reals(1, SmartMemory::TYPE_FLOAT, false);
    reals.select(0).setStringRef("3.25");
    EXPECT_FLOAT_EQ(reals.select(0).getFloat(), 3.25f);
    reals.select(0).setInteger(4);
    EXPECT_STREQ(reals.select(0).getString(), "4.000000");

    SmartArray pointers(1, SmartMemory::TYPE_POINTER, false);
    // A pointer's text is "@" followed by hexadecimal digits; it is parsed here and written back
    // in the same form below.
    pointers.select(0).setStringRef("@ff");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointers.select(0).getPointer()), 0xffu);
    EXPECT_STREQ(pointers.select(0).getString(), "@ff");

    SmartArray owning(2, SmartMemory::TYPE_STRING, false);
    owning.select(0).setInteger(42);  // kept as its text
    owning.select(1).setFloat(0.5f);
    EXPECT_EQ(texts(owning), (std::vector<std::string>{"42", "0.500000"}));

    // The last constructor argument makes the array borrow its texts. Text made from a number
    // would have to be freed by someone, and a borrowing array frees none, so the element keeps
    // the null it started with.
    SmartArray borrowing(1, SmartMemory::TYPE_STRING, true);
    borrowing.select(0).setInteger(42);  // no owner for a fresh text
    EXPECT_EQ(borrowing.select(0).getString(), nullptr);
}

TEST(SmartArray, DoubleArraysKeepWhatAFloatCannot)
{
    // A Float array widened keeps its values; from then on it holds
    // numbers a float would round by minutes.
    SmartArray times(3, SmartMemory::TYPE_FLOAT, false);
    times.select(0).setFloat(0.5f);
    times.select(1).setFloat(-3.0f);
    // Makes element 1 current again right before the widening, so the next check can tell that
    // both the index and the value of `current` survive the change of type.
    times.select(1);
    times.widenToDouble();
    EXPECT_EQ(times.getType(), SmartMemory::TYPE_DOUBLE);
    EXPECT_EQ(times.getDouble(), -3.0);  // the current element stays current
    EXPECT_EQ(times.select(0).getDouble(), 0.5);
    // Near 1.7e9 neighbouring floats are 128 apart, while a double still holds the .25 exactly, so
    // exact comparison is right here.
    times.select(2).setDouble(1700000000.25);
    EXPECT_EQ(times.select(2).getDouble(), 1700000000.25);
    EXPECT_STREQ(times.select(2).getString(), "1700000000.25");
    EXPECT_EQ(times.select(2).getInt(), 1700000000);
    // Insertions continue the neighbours at the same precision.
    ASSERT_TRUE(times.insertAt(3));
    // Appending adds the last step again: last + (last - previous) with previous = -3.0 is 2 *
    // 1700000000.25 + 3.0, that is 3400000003.5.
    EXPECT_EQ(times.select(3).getDouble(), 2 * 1700000000.25 + 3.0);
    ASSERT_TRUE(times.insertAt(3));
    // This time index 3 lies between two elements, so the new one is their mean: (1700000000.25 +
    // 3400000003.5) / 2 = 2550000001.875.
    EXPECT_EQ(times.select(3).getDouble(), (1700000000.25 + 2 * 1700000000.25 + 3.0) / 2);
    // Copies are whole; other types are not widened.
    SmartArray copy = times;
    EXPECT_EQ(copy.select(2).getDouble(), 1700000000.25);
    SmartArray ints = integers({1, 2});
    ints.widenToDouble();
    EXPECT_EQ(ints.getType(), SmartMemory::TYPE_INTEGER);
    SmartArray fresh;
    ASSERT_TRUE(fresh.allocate(2, SmartMemory::TYPE_DOUBLE, false));
    EXPECT_EQ(fresh.select(1).getDouble(), 0.0);
}

TEST(SmartArray, OwningStringArrayKeepsItsOwnTexts)
{
    SmartArray array(3, SmartMemory::TYPE_STRING, false);
    EXPECT_EQ(texts(array), (std::vector<std::string>{"(null)", "(null)", "(null)"}));

    char caller[] = "caller";
    array.select(0).setStringRef(caller);  // copied
    caller[0] = 'X';
    char* handed = strdup("handed over");
    array.select(1).setString(handed, false);  // taken over
    // The element owns the text now and `current` merely refers to it. If both counted as owners,
    // the text would be freed twice.
    EXPECT_TRUE(array.getCurrent().isBorrowed());
    EXPECT_EQ(array.select(1).getString(), handed);  // the element's own text
    array.select(2).setString(strdup("third"), false);
    array.select(2).setStringRef("replaced");  // frees "third"
    EXPECT_EQ(texts(array), (std::vector<std::string>{"caller", "handed over", "replaced"}));

    // Storing has to notice that the old and the new text are the same one. Freeing the old one
    // first would leave the element pointing at freed memory.
    array.select(1).storeCurrent();  // `current` refers to the element's own text
    EXPECT_STREQ(array.select(1).getString(), "handed over");
}

TEST(SmartArray, BorrowingStringArrayStoresTheCallersTexts)
{
    SmartArray array(2, SmartMemory::TYPE_STRING, true);
    const char* first = "first";
    array.select(0).setStringRef(first);
    EXPECT_EQ(array.select(0).getString(), first);
    // A text handed over anyway stays with the element and is never freed
    // by `current`.
    char* handed = strdup("handed");
    array.select(1).setString(handed, false);
    // Element 1 is still selected, so this number is meant for it. A borrowing array cannot keep a
    // number's text, and the element must hold on to the text it had.
    array.setInteger(0);
    EXPECT_EQ(array.select(1).getString(), handed);
    // The array never frees a borrowed text, so the test has to.
    std::free(handed);
}

TEST(SmartArray, InsertingContinuesTheNeighbours)
{
    struct Case { std::vector<float> before; int index; std::vector<float> after; };
    // Inside the array a new element is the mean of its neighbours. At an end it continues the
    // last step: {1, 2, 4} at the front gives 2 * 1 - 2 = 0. An index past the end appends one
    // element at a time, each built on the one before: {5} at 3 first gets 0, as one element has
    // no step, then 2 * 0 - 5 = -5, then -10.
    const Case cases[] = {
        {{1, 3}, 1, {1, 2, 3}},            // mean of the neighbours
        {{1, 3}, 2, {1, 3, 5}},            // appended: extrapolated
        {{1, 3}, 4, {1, 3, 5, 7, 9}},      // extended to the index
        {{1, 3}, 0, {-1, 1, 3}},           // at the front: extrapolated backwards
        {{1, 2, 4}, 0, {0, 1, 2, 4}},
        {{5}, 1, {5, 0}},                  // one element: nothing to extrapolate from
        {{5}, 0, {0, 5}},
        {{5}, 3, {5, 0, -5, -10}},
        {{}, 0, {0}},
        {{}, 2, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SmartArray array = floats(c.before);
        ASSERT_TRUE(array.insertAt(c.index));
        EXPECT_EQ(contents(array), c.after) << "insert at " << c.index << " of " << c.before.size();
        // Growing allocates exactly what is needed, without slack, so an insertion into a full
        // array reallocates.
        EXPECT_EQ(array.getCapacity(), array.getSize());
    }

    SmartArray ints = integers({1, 2});
    ints.insertAt(1);
    EXPECT_EQ(contents(ints), (std::vector<float>{1, 1, 2}));  // 1.5 truncated
    ints = integers({-1, -2});
    ints.insertAt(1);
    EXPECT_EQ(contents(ints), (std::vector<float>{-1, -1, -2}));  // toward zero
    ints = integers({2147483000, 2147483600});
    // The extrapolated value is 2 * 2147483600 - 2147483000 = 2147484200, which is 553 above the
    // largest int.
    ints.insertAt(2);
    EXPECT_EQ(ints.select(2).getInt(), 2147483647);  // clamped, not wrapped

    SmartArray array = floats({1, 3});
    EXPECT_FALSE(array.insertAt(-1));
    EXPECT_EQ(contents(array), (std::vector<float>{1, 3}));
}

TEST(SmartArray, InsertKeepsTheCurrentIndexAndReusesFreedCapacity)
{
    SmartArray array = floats({1, 2, 3, 4});
    array.select(2);
    // Removing lowers the size but keeps the storage, leaving one spare place for the next
    // insertion.
    ASSERT_TRUE(array.removeAt(3));
    EXPECT_EQ(array.getSize(), 3);
    EXPECT_EQ(array.getCapacity(), 4);
    ASSERT_TRUE(array.insertAt(0));
    EXPECT_EQ(array.getCapacity(), 4);  // storage reused
    EXPECT_EQ(contents(array), (std::vector<float>{0, 1, 2, 3}));
    // contents() has left the last element current, so the index is set again. It must then
    // survive an insertion that has to grow the full storage from 4 to 5.
    array.select(1);
    array.insertAt(3);
    EXPECT_EQ(array.getCurrentIndex(), 1);
    EXPECT_EQ(contents(array), (std::vector<float>{0, 1, 2, 2.5f, 3}));
}

TEST(SmartArray, InsertingTextsAndPointersGivesNull)
{
    SmartArray strings(2, SmartMemory::TYPE_STRING, false);
    strings.select(0).setStringRef("a");
    strings.select(1).setStringRef("b");
    strings.insertAt(1);
    // Size is 3 by now, so inserting at 5 fills indices 3, 4 and 5. Texts and addresses have no
    // mean or step to continue, so all new elements are null.
    strings.insertAt(5);
    EXPECT_EQ(texts(strings),
              (std::vector<std::string>{"a", "(null)", "b", "(null)", "(null)", "(null)"}));

    SmartArray pointers(1, SmartMemory::TYPE_POINTER, false);
    pointers.select(0).setPointer(&strings);
    pointers.insertAt(0);
    pointers.insertAt(3);
    EXPECT_EQ(pointers.select(0).getPointer(), nullptr);
    EXPECT_EQ(pointers.select(1).getPointer(), &strings);
    EXPECT_EQ(pointers.select(3).getPointer(), nullptr);
}

TEST(SmartArray, RemovingMovesLaterElementsDown)
{
    SmartArray array = floats({1, 2, 3});
    EXPECT_FALSE(array.removeAt(-1));
    // An index equal to the size is refused here, whereas insertAt() takes it as an append.
    EXPECT_FALSE(array.removeAt(3));
    EXPECT_EQ(contents(array), (std::vector<float>{1, 2, 3}));
    array.select(1);
    ASSERT_TRUE(array.removeAt(1));
    EXPECT_EQ(array.getCurrentIndex(), -1);  // the current element is gone
    EXPECT_EQ(contents(array), (std::vector<float>{1, 3}));
    ASSERT_TRUE(array.removeAt(1));
    ASSERT_TRUE(array.removeAt(0));
    EXPECT_EQ(array.getSize(), 0);
    EXPECT_FALSE(array.removeAt(0));
}

// Texts above the mmap threshold go straight back to the system when freed,
// so the mapped byte count shows exactly which text was freed.
TEST(SmartArray, RemovingFreesExactlyTheRemovedText)
{
    const std::size_t threshold = 128 * 1024;
    // mallopt() returns 1 on success. Setting the threshold also stops glibc from raising it by
    // itself when a mapped block is freed, which could move later texts to the heap and out of the
    // count.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(threshold)) != 1)
        GTEST_SKIP() << "this allocator does not map large blocks (a sanitizer build checks frees itself)";
    // 256 KiB, 512 KiB and 1 MiB: the sizes differ so much that the number of bytes freed tells
    // which text went.
    const std::size_t sizes[] = {2 * threshold, 4 * threshold, 8 * threshold};
    SmartArray array(3, SmartMemory::TYPE_STRING, false);
    for (int i = 0; i < 3; ++i) {
        // One character less than the size leaves room for the terminator. The letter marks each
        // text, so its position can be checked after the removal.
        std::string text(sizes[i] - 1, static_cast<char>('a' + i));
        array.select(i).setStringRef(text.c_str());  // the array makes its own copy
    }
    array.select(1);  // `current` refers to the text about to go
    std::size_t before = mallinfo2().hblkhd;
    ASSERT_TRUE(array.removeAt(1));
    std::size_t freed = before - mallinfo2().hblkhd;
    EXPECT_GE(freed, sizes[1]);
    // A mapping is rounded up to whole pages and carries a small header, hence two pages of
    // tolerance. Freeing a neighbour as well, or the 1 MiB text instead, would go far beyond it.
    EXPECT_LT(freed, sizes[1] + 2 * 4096);
    EXPECT_EQ(array.getCurrent().getString(), nullptr);
    EXPECT_EQ(array.select(0).getString()[0], 'a');
    EXPECT_EQ(array.select(1).getString()[0], 'c');

    before = mallinfo2().hblkhd;
    array.clear();
    EXPECT_GE(before - mallinfo2().hblkhd, sizes[0] + sizes[2]);
    EXPECT_EQ(array.getSize(), 0);
    // Unlike removeAt(), clear() gives up the storage too.
    EXPECT_EQ(array.getCapacity(), 0);
}

TEST(SmartArray, CopiesAreDeepAndMovesTransfer)
{
    SmartArray original(2, SmartMemory::TYPE_STRING, false);
    original.select(0).setStringRef("zero");
    original.select(1).setStringRef("one");

    SmartArray copy(original);
    copy.select(0).setStringRef("changed");
    EXPECT_EQ(texts(original), (std::vector<std::string>{"zero", "one"}));
    EXPECT_EQ(texts(copy), (std::vector<std::string>{"changed", "one"}));
    // An owning array hands out the element's own text, so different addresses prove that the copy
    // duplicated it.
    EXPECT_NE(copy.select(1).getString(), original.select(1).getString());

    SmartArray assigned;
    assigned = copy;
    copy.clear();
    EXPECT_EQ(texts(assigned), (std::vector<std::string>{"changed", "one"}));
    assigned = assigned;
    EXPECT_EQ(assigned.getSize(), 2);

    // Shifting a row of arrays up by one, as inserting a record does.
    std::vector<SmartArray> rows(3);
    rows[0] = floats({1});
    rows[1] = floats({2, 2});
    // Runs from the top down, so that each row is moved on before it is overwritten. Going upwards
    // would carry rows[0] through all places and lose rows[1].
    for (int i = 2; i > 0; --i)
        rows[i] = std::move(rows[i - 1]);
    rows[0].allocate(2, SmartMemory::TYPE_FLOAT, false);
    EXPECT_EQ(contents(rows[0]), (std::vector<float>{0, 0}));
    EXPECT_EQ(contents(rows[1]), (std::vector<float>{1}));
    EXPECT_EQ(contents(rows[2]), (std::vector<float>{2, 2}));

    SmartArray moved(std::move(assigned));
    // A moved-from array must be a usable empty one, not just destructible: rows[0] above was
    // allocated anew after its move.
    EXPECT_EQ(assigned.getSize(), 0);
    EXPECT_EQ(assigned.select(0).getString(), nullptr);
    EXPECT_EQ(texts(moved), (std::vector<std::string>{"changed", "one"}));
}

// A copy's `current` never refers to a text the original owns, whichever
// way the original's `current` came to refer to one: once the original is
// cleared the copy still reads a text of its own.
TEST(SmartArray, CopiesNeverReferToTheOriginalsTexts)
{
    struct Case {
        const char* name;
        void (*prepare)(SmartArray&);
        const char* expected;  // the copy's current text
    };
    const Case cases[] = {
        {"select outside after an element", [](SmartArray& a) { a.select(0); a.select(-1); },
         nullptr},
        {"select past the end", [](SmartArray& a) { a.select(1); a.select(2); }, nullptr},
        {"current element", [](SmartArray& a) { a.select(1); }, "def"},
        // The current index stays 1, now past the end, while `current`
        // still refers to the element that moved down.
        {"earlier element removed", [](SmartArray& a) { a.select(1); a.removeAt(0); }, "def"},
        {"element inserted before", [](SmartArray& a) { a.select(1); a.insertAt(0); }, "def"},
    };
    for (const Case& c : cases) {
        for (bool assign : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (assign ? ", assigned" : ", constructed"));
            // Held by pointer so that the original can be destroyed while the copy is still alive
            // to be read.
            auto original = std::make_unique<SmartArray>(2, SmartMemory::TYPE_STRING, false);
            original->select(0).setStringRef("abc");
            original->select(1).setStringRef("def");
            c.prepare(*original);
            // Taken before copying, to compare addresses later. After the insertion at 0 the
            // current index 1 holds "abc" while `current` still refers to "def", so a copy cannot
            // find its text by index alone.
            const char* referred = original->getCurrent().getString();

            SmartArray copy;
            if (assign)
                copy = *original;
            std::unique_ptr<SmartArray> constructed;
            if (!assign)
                constructed = std::make_unique<SmartArray>(*original);
            const SmartArray& result = assign ? copy : *constructed;
            if (referred != nullptr) {
                EXPECT_NE(result.getCurrent().getString(), referred);
            }
            original->clear();
            original.reset();
            const char* text = result.getCurrent().getString();
            if (c.expected) {
                EXPECT_STREQ(text, c.expected);
            } else {
                EXPECT_EQ(text, nullptr);
            }
        }
    }
}

// Selecting outside the array leaves `current` empty, so nothing refers to
// an element that later goes away.
TEST(SmartArray, SelectingOutsideEmptiesCurrent)
{
    SmartArray strings(1, SmartMemory::TYPE_STRING, false);
    strings.select(0).setStringRef("abc");
    strings.select(0);
    strings.select(5);
    EXPECT_EQ(strings.getCurrentIndex(), -1);
    // Emptying `current` clears the value but keeps the array's type, so getters go on answering
    // in that type.
    EXPECT_EQ(strings.getCurrent().getType(), SmartMemory::TYPE_STRING);
    EXPECT_EQ(strings.getCurrent().getString(), nullptr);
    strings.clear();
    EXPECT_EQ(strings.getCurrent().getString(), nullptr);

    SmartArray numbers = floats({1.5f});
    numbers.select(0);
    EXPECT_EQ(numbers.select(-1).getCurrent().getFloat(), 0.0f);
    EXPECT_EQ(numbers.getCurrent().getType(), SmartMemory::TYPE_FLOAT);
}

}  // namespace
