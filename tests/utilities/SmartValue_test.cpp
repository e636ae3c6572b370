/*
 * Checks how a tagged value converts to the other types and who frees the text it holds. One-line
 * builders make a value of each type, and tables compare all its readings with expected ones. The
 * ownership tests pass heap texts and borrowed pointers through setters, copies and assignments,
 * and tell the two apart by address. Text made from numbers, and an owned text as read back, lives
 * in one buffer shared by the values, so a returned pointer is good until the next such reading.
 */
#include "utilities/SmartValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A bare SmartMemory with any tag, for the conversions of invalid types.
struct TaggedMemory : SmartMemory {
    // Writes the tag directly, which no setter would allow for an invalid type. The data is passed
    // to the conversions as a separate slot, so tag and content can be combined freely.
    explicit TaggedMemory(int tag) { type = tag; }
};

SmartValue integer(int v) { SmartValue s; s.setInteger(v); return s; }
SmartValue real(float v) { SmartValue s; s.setFloat(v); return s; }
// The value refers to the caller's text without copying it, so that text must outlive the value.
// The tests pass literals or null.
SmartValue text(const char* v) { SmartValue s; s.setStringRef(v); return s; }
SmartValue pointer(std::uintptr_t v) { SmartValue s; s.setPointer(reinterpret_cast<void*>(v)); return s; }
SmartValue byte(unsigned char v) { SmartValue s; s.setByte(v); return s; }
SmartValue precise(double v) { SmartValue s; s.setDouble(v); return s; }

TEST(SmartValue, StartsAsOwnedIntegerZero)
{
    SmartValue value;
    EXPECT_EQ(value.getType(), SmartMemory::TYPE_INTEGER);
    EXPECT_FALSE(value.isBorrowed());
    EXPECT_EQ(value.getInt(), 0);
    EXPECT_STREQ(value.getString(), "0");
}

TEST(SmartValue, TypeNamesAndFormats)
{
    struct Case { SmartValue value; const char* name; const char* format; };
    const Case cases[] = {
        {integer(1), "Integer", "%d"}, {real(1), "Float", "%f"}, {text("x"), "String", "%s"},
        {pointer(1), "Pointer", "@%lx"}, {byte(1), "Bool", "%i"}, {precise(1), "Double", "%.17g"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.value.getTypeName(), c.name);
        EXPECT_STREQ(c.value.getFormat(), c.format) << c.name;
    }
    for (int tag : {0, 7, -1}) {
        TaggedMemory invalid(tag);
        EXPECT_STREQ(invalid.getTypeName(), "Invalid");
        SmartSlot slot;
        // Nonzero on purpose: the zeros and nulls below must come from the invalid tag and not
        // from an empty slot. print() alone shows the content, as hexadecimal.
        slot.word = 0x1234;
        EXPECT_EQ(invalid.getString(slot), nullptr);
        EXPECT_EQ(invalid.getInteger(slot), 0);
        EXPECT_EQ(invalid.getFloat(slot), 0.0f);
        EXPECT_FALSE(invalid.getBool(slot));
        EXPECT_EQ(invalid.getPointer(slot), nullptr);
        char buffer[32];
        EXPECT_STREQ(invalid.print(slot, buffer, sizeof buffer), "1234");
    }
}

TEST(SmartValue, Conversions)
{
    struct Case {
        SmartValue value;
        const char* text;
        int integer;
        float real;
        bool truth;
        std::uintptr_t address;
    };
    // Floats and doubles out of int range are clamped, so 3e10 gives 2147483647, but a pointer
    // keeps its low 32 bits: 0xabcdef0123 becomes 0xcdef0123, a negative int. A text is true for
    // words such as "yes" or "On" and for "1", not for any leading number, so "12abc" is false
    // though its integer is 12. Addresses come from pointers and from texts starting with "@";
    // plain numbers give null.
    const Case cases[] = {
        {real(2.5f), "2.500000", 2, 2.5f, true, 0},
        {real(-2.7f), "-2.700000", -2, -2.7f, true, 0},
        {real(3e10f), "30000001024.000000", 2147483647, 3e10f, true, 0},
        {real(0.0f), "0.000000", 0, 0.0f, false, 0},
        {integer(7), "7", 7, 7.0f, true, 0},
        {integer(-3), "-3", -3, -3.0f, true, 0},
        {text("12abc"), "12abc", 12, 12.0f, false, 0},
        {text("2.75"), "2.75", 2, 2.75f, false, 0},
        {text("abc"), "abc", 0, 0.0f, false, 0},
        {text("@1f"), "@1f", 0, 0.0f, false, 0x1f},
        {text("@7fffdeadbeef"), "@7fffdeadbeef", 0, 0.0f, false, 0x7fffdeadbeefu},
        {text("yes"), "yes", 0, 0.0f, true, 0},
        {text("On"), "On", 0, 0.0f, true, 0},
        {text("1"), "1", 1, 1.0f, true, 0},
        {text("0"), "0", 0, 0.0f, false, 0},
        {text("off"), "off", 0, 0.0f, false, 0},
        {pointer(0x1f), "@1f", 31, 31.0f, true, 0x1f},
        {pointer(0xabcdef0123u), "@abcdef0123", static_cast<int>(0xcdef0123u), 737894400291.0f, true,
         0xabcdef0123u},
        {pointer(0), "@0", 0, 0.0f, false, 0},
        {byte(1), "1", 1, 1.0f, true, 0},
        {byte(200), "200", 200, 200.0f, true, 0},
        {byte(0), "0", 0, 0.0f, false, 0},
        // The shortest text that reads back as the number.
        {precise(1700000000.25), "1700000000.25", 1700000000, 1.7e9f, true, 0},
        {precise(0.1), "0.1", 0, 0.1f, true, 0},
        {precise(-1e300), "-1e+300", -2147483648, -INFINITY, true, 0},
        {precise(0.0), "0", 0, 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value.getTypeName()) + " " + c.text);
        EXPECT_STREQ(c.value.getString(), c.text);
        EXPECT_EQ(c.value.getInt(), c.integer);
        EXPECT_FLOAT_EQ(c.value.getFloat(), c.real);
        EXPECT_EQ(c.value.getBool(), c.truth);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c.value.getPointer()), c.address);
    }
    EXPECT_EQ(text(nullptr).getString(), nullptr);
    EXPECT_EQ(text(nullptr).getInt(), 0);
    // Digits in a text are clamped as well, not wrapped.
    EXPECT_EQ(text("99999999999").getInt(), 2147483647);
    // A Double gives its whole number; every other type its own.
    EXPECT_EQ(precise(1700000000.25).getDouble(), 1700000000.25);
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold, so a detour through float
    // would show up here.
    EXPECT_EQ(integer(16777217).getDouble(), 16777217.0);
    // Widening does not recover digits the float never had: the result is the float nearest 0.1,
    // not the double 0.1.
    EXPECT_EQ(real(0.1f).getDouble(), double(0.1f));
    EXPECT_EQ(text("1700000000.25").getDouble(), 1700000000.25);
    EXPECT_EQ(byte(3).getDouble(), 3.0);
    EXPECT_EQ(pointer(0x1f).getDouble(), 31.0);
}

TEST(SmartValue, NumbersShareOneTextBuffer)
{
    SmartValue seven = integer(7);
    SmartValue half = real(0.5f);
    const char* first = seven.getString();
    EXPECT_STREQ(first, "7");
    const char* second = half.getString();
    // The same address comes back, so the second reading has overwritten the first. Whoever needs
    // two number texts at once must copy the first.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "0.500000");
}

TEST(SmartValue, BorrowedAndOwnedTexts)
{
    const char* caller = "borrowed text";
    SmartValue borrowed;
    borrowed.setStringRef(caller);
    EXPECT_TRUE(borrowed.isBorrowed());
    EXPECT_EQ(borrowed.getString(), caller);  // the caller's own text

    SmartValue owned;
    owned.setString(strdup("owned text"), false);
    EXPECT_FALSE(owned.isBorrowed());
    EXPECT_STREQ(owned.getString(), "owned text");
    SmartValue other = integer(1);
    const char* shared = other.getString();
    // An owned text is not handed out directly, since the pointer would dangle once the value
    // frees it.
    EXPECT_EQ(owned.getString(), shared);  // copied into the shared buffer

    std::string longText(400, 'x');
    owned.setString(strdup(longText.c_str()), false);  // frees the previous text
    // The shared buffer takes 255 characters and a terminator, so the 400 characters come back
    // cut. The value itself was given the whole text.
    EXPECT_EQ(std::string(owned.getString()), longText.substr(0, 255));

    SmartValue empty;
    empty.setString(nullptr, false);
    EXPECT_EQ(empty.getString(), nullptr);
}

TEST(SmartValue, SettersFreeOwnedTextsAndKeepTheirOwn)
{
    SmartValue value;
    char* text = strdup("kept");
    value.setString(text, false);
    // Freeing the old text before storing the new one would free the very text being stored.
    value.setString(text, false);  // the same text again: not freed
    EXPECT_STREQ(value.getString(), "kept");
    value.setInteger(3);  // frees it
    EXPECT_EQ(value.getType(), SmartMemory::TYPE_INTEGER);
    EXPECT_FALSE(value.isBorrowed());
    value.setStringRef("ref");
    value.setFloat(1.0f);
    // The flag is left over from setStringRef() and says nothing about the float now held, so it
    // has meaning only together with the String type.
    EXPECT_TRUE(value.isBorrowed());  // only the string setters change the flag
    EXPECT_STREQ(value.getTypeName(), "Float");
}

TEST(SmartValue, CopiesOwnTheirTexts)
{
    // Declared outside the block so that it outlives the original, whose destructor frees its own
    // text at the closing brace.
    SmartValue copy;
    {
        SmartValue original;
        original.setString(strdup("shared?"), false);
        copy = original;
        SmartValue constructed(original);
        EXPECT_STREQ(constructed.getString(), "shared?");
    }
    EXPECT_STREQ(copy.getString(), "shared?");  // the original's text is gone
    EXPECT_FALSE(copy.isBorrowed());
    copy = copy;
    EXPECT_STREQ(copy.getString(), "shared?");

    const char* caller = "caller";
    SmartValue ref;
    ref.setStringRef(caller);
    copy = ref;
    // Copying a borrowed value copies the reference, not the text, so the caller's text has to
    // outlive the copy too.
    EXPECT_EQ(copy.getString(), caller);
}

// Assigning a reference to the value's own text must not free that text
// first: the value would be left referring to freed memory.
TEST(SmartValue, AssigningAReferenceToItsOwnTextKeepsIt)
{
    SmartValue owner;
    char* text = strdup("own text");
    owner.setString(text, false);
    SmartValue reference;
    reference.setStringRef(text);
    // The source is borrowed and points into the target's own text. The target must keep the same
    // block and stay its owner, as the address check on `reference` below confirms.
    owner = reference;
    EXPECT_FALSE(owner.isBorrowed());  // still the one that frees it
    EXPECT_STREQ(owner.getString(), "own text");
    EXPECT_EQ(reference.getString(), text);
    EXPECT_STREQ(reference.getString(), "own text");
}

TEST(SmartValue, ReferringToItsOwnTextKeepsItOwned)
{
    SmartValue owner;
    char* text = strdup("own text");
    owner.setString(text, false);
    owner.setStringRef(text);  // would leak the text if it were now borrowed
    EXPECT_FALSE(owner.isBorrowed());
    EXPECT_STREQ(owner.getString(), "own text");
}

TEST(SmartValue, PrintStaysWithinTheBuffer)
{
    TaggedMemory memory(SmartMemory::TYPE_STRING);
    char source[] = "a rather long text";
    SmartSlot slot;
    slot.text = source;
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // The size includes the terminator, so 5 leaves room for four characters.
    EXPECT_STREQ(memory.print(slot, buffer, 5), "a ra");
    // The first byte beyond the size given still has its filler, so nothing was written past the
    // limit.
    EXPECT_EQ(buffer[5], '#');
    slot.text = nullptr;
    // A null text prints as an empty one, whereas getString() answers null for it.
    EXPECT_STREQ(memory.print(slot, buffer, sizeof buffer), "");
}

}  // namespace
