/*
 * Checks how events are built and how a value slot remembers what was put into it. The first tests
 * construct events directly and look at serials, the synthetic mark and the extra slots. The rest
 * put numbers, pointers and Addressable objects into an EventValue and read them back; an object
 * or string read of a slot that holds something else has to give null.
 */
#include "engine/events/Event.h"

#include <gtest/gtest.h>

#include "utilities/Addressable.h"

namespace {

TEST(Event, ConstructionTakesTheNextSerialAndZeroesTheRest) {
    Event first(0x11);
    // The last two arguments ask for three extra slots and mark the event synthetic. Serials are
    // compared relatively because the counter outlives a single event.
    Event second(nullptr, 0x8074, 3, 1);
    EXPECT_EQ(second.serial, first.serial + 1);
    EXPECT_EQ(Event::lastSerial(), second.serial);
    EXPECT_EQ(first.synthetic, 0);
    EXPECT_EQ(second.synthetic, 1);
    EXPECT_EQ(first.target.get(), nullptr);
    EXPECT_EQ(first.source.get(), nullptr);
    EXPECT_EQ(first.extra, nullptr);
    EXPECT_EQ(first.extraCount, 0);
    EXPECT_TRUE(first.data.isZero());
    ASSERT_NE(second.extra, nullptr);
    EXPECT_EQ(second.extraCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(second.extra[i].isZero());
    EXPECT_EQ(second.dataKind(), 4);
}

TEST(Event, NegativeExtraCountAllocatesNothing) {
    Event event(0x10, -5);
    EXPECT_EQ(event.extraCount, 0);
    EXPECT_EQ(event.extra, nullptr);
}

TEST(EventValue, SlotsArePointerWide) {
    static_assert(sizeof(EventValue().raw()) == sizeof(void*), "value slots hold a pointer");
    static_assert(sizeof(Event::x) >= sizeof(void*), "coordinates are pointer-wide");
    int object = 0;
    EventValue pointer = static_cast<const void*>(&object);
    EXPECT_EQ(pointer.asPointer(), &object);

    // Needs more than 32 bits, so a slot that narrowed to int would lose the top digits.
    const long big = 0x123456789AL;
    EventValue value = big;
    EXPECT_EQ(value.asLong(), big);
    EXPECT_EQ(EventValue(-7).asInt(), -7);
    EXPECT_TRUE(EventValue(nullptr).isZero());
}

// An object whose Addressable part does not start at the object's address.
struct Padding {
    virtual ~Padding() = default;
    long pad = 0;
};
// Padding comes first among the bases, so converting to Addressable* moves the address.
struct LaterAddressable : Padding, Addressable {};

TEST(EventValue, StoresAnAddressableAsItsAddressablePart) {
    LaterAddressable object;
    Addressable* part = &object;
    // Guards the premise: with equal addresses the last check could not tell the two pointers
    // apart.
    ASSERT_NE(static_cast<void*>(part), static_cast<void*>(&object));
    EventValue value = &object;
    EXPECT_EQ(value.asAddressable(), part);
}

TEST(EventValue, OnlyStoredObjectsAndPointersAreReadAsSuch) {
    Addressable item;
    const char* text = "words";
    const EventValue number = 0x1000;
    const EventValue object = &item;
    const EventValue pointer = static_cast<const void*>(text);
    EXPECT_EQ(number.asAddressable(), nullptr);
    EXPECT_EQ(number.asString(), nullptr);
    EXPECT_EQ(number.asLong(), 0x1000);
    EXPECT_EQ(object.asAddressable(), &item);
    EXPECT_EQ(object.asString(), nullptr);
    EXPECT_EQ(pointer.asString(), text);
    EXPECT_EQ(pointer.asAddressable(), nullptr);
    EXPECT_EQ(pointer.asPointer(), static_cast<const void*>(text));
    EXPECT_EQ(EventValue().getHolds(), EventValue::Holds::Number);
}

}  // namespace
