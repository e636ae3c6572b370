/*
 * Converts one value word into text, int, float, double, truth or a pointer. The word itself
 * carries no type, so each conversion switches on the object's tag to pick the union member to
 * read, and an unknown tag mostly gives zero, false or null. Number narrowing goes through two
 * helpers that settle out-of-range input before casting. Text goes through print, which getString
 * points at one static buffer, so a returned text lasts only until the next conversion that prints
 * there.
 */
#include "utilities/SmartMemory.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "utilities/Helpers.h"

namespace {

// The one text buffer of every value's getString (Tk main thread only).
char sharedText[SmartMemory::textBufferSize];

}  // namespace

// The range is settled before the cast because converting an out-of-range double to int is
// undefined in C++. So -2.9 gives -2 and 3e9 gives 2147483647.
int SmartMemory::truncateToInt(double value)
{
    // NaN compares false with both limits and would otherwise reach the cast.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

float SmartMemory::narrowToFloat(double value)
{
    // 1e39 becomes infinity and -1e39 minus infinity. NaN fails this comparison and stays NaN
    // through the cast.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::copysign(std::numeric_limits<float>::infinity(), value);
    return static_cast<float>(value);
}

const char* SmartMemory::getTypeName() const
{
    switch (type) {
    case TYPE_INTEGER: return "Integer";
    case TYPE_FLOAT: return "Float";
    case TYPE_STRING: return "String";
    case TYPE_POINTER: return "Pointer";
    case TYPE_BOOL: return "Bool";
    case TYPE_DOUBLE: return "Double";
    default: return "Invalid";
    }
}

const char* SmartMemory::getFormat() const
{
    switch (type) {
    case TYPE_INTEGER: return "%d";
    case TYPE_FLOAT: return "%f";
    case TYPE_STRING: return "%s";
    case TYPE_POINTER: return "@%" PRIxPTR;
    case TYPE_BOOL: return "%i";
    case TYPE_DOUBLE: return "%.17g";
    default: return "%" PRIxPTR;
    }
}

char* SmartMemory::print(const SmartSlot& slot, char* buffer, std::size_t size) const
{
    // With size 0 there is no room even for the terminator, so the buffer is left untouched.
    if (buffer == nullptr || size == 0)
        return buffer;
    switch (type) {
    case TYPE_INTEGER:
        std::snprintf(buffer, size, "%d", slot.integer);
        break;
    case TYPE_FLOAT:
        std::snprintf(buffer, size, "%f", static_cast<double>(slot.real));
        break;
    case TYPE_STRING:
        std::snprintf(buffer, size, "%s", slot.text ? slot.text : "");
        break;
    case TYPE_POINTER:
        std::snprintf(buffer, size, "@%" PRIxPTR, reinterpret_cast<std::uintptr_t>(slot.pointer));
        break;
    case TYPE_BOOL:
        std::snprintf(buffer, size, "%i", static_cast<int>(slot.byte));
        break;
    case TYPE_DOUBLE: {
        // The shortest text that reads back as the same number.
        char text[32];
        // to_chars writes no terminator, so the length is passed on as the precision below. The
        // longest shortest-form double takes 24 characters, which fits in 32. 0.1 prints as 0.1,
        // where the %.17g of getFormat gives 0.10000000000000001.
        const auto written = std::to_chars(text, text + sizeof text, slot.precise);
        std::snprintf(buffer, size, "%.*s", static_cast<int>(written.ptr - text), text);
        break;
    }
    default:
        std::snprintf(buffer, size, "%" PRIxPTR, slot.word);
        break;
    }
    return buffer;
}

const char* SmartMemory::getString(const SmartSlot& slot) const
{
    switch (type) {
    case TYPE_INTEGER:
    case TYPE_FLOAT:
    case TYPE_POINTER:
    case TYPE_BOOL:
    case TYPE_DOUBLE:
        return print(slot, sharedText, sizeof sharedText);
    case TYPE_STRING:
        // A borrowed text is returned whole, with its owner's lifetime. A null one stays null
        // here, while print would make it an empty text.
        if (borrowed || slot.text == nullptr)
            return slot.text;
        return print(slot, sharedText, sizeof sharedText);
    default:
        return nullptr;
    }
}

int SmartMemory::getInteger(const SmartSlot& slot) const
{
    switch (type) {
    case TYPE_INTEGER: return slot.integer;
    case TYPE_FLOAT: return truncateToInt(slot.real);
    case TYPE_STRING:
        if (slot.text == nullptr)
            return 0;
        // strtoll stops at the first non-digit and saturates at its own limits, then the clamp
        // brings the result into int range: "12.7" gives 12, "99999999999" gives 2147483647.
        return truncateToInt(static_cast<double>(std::strtoll(slot.text, nullptr, 10)));
    case TYPE_POINTER: return static_cast<int>(reinterpret_cast<std::uintptr_t>(slot.pointer));
    case TYPE_BOOL: return slot.byte;
    case TYPE_DOUBLE: return truncateToInt(slot.precise);
    default: return 0;
    }
}

float SmartMemory::getFloat(const SmartSlot& slot) const
{
    switch (type) {
    // Integers beyond 2^24 may round: 16777217 becomes 16777216. getDouble keeps them exact.
    case TYPE_INTEGER: return static_cast<float>(slot.integer);
    case TYPE_FLOAT: return slot.real;
    case TYPE_STRING:
        if (slot.text == nullptr)
            return 0.0f;
        return narrowToFloat(std::strtod(slot.text, nullptr));
    case TYPE_POINTER: return static_cast<float>(reinterpret_cast<std::uintptr_t>(slot.pointer));
    case TYPE_BOOL: return slot.byte;
    case TYPE_DOUBLE: return narrowToFloat(slot.precise);
    default: return 0.0f;
    }
}

double SmartMemory::getDouble(const SmartSlot& slot) const
{
    switch (type) {
    case TYPE_INTEGER: return slot.integer;
    case TYPE_FLOAT: return slot.real;
    case TYPE_DOUBLE: return slot.precise;
    case TYPE_STRING: return slot.text == nullptr ? 0.0 : std::strtod(slot.text, nullptr);
    case TYPE_POINTER: return static_cast<double>(reinterpret_cast<std::uintptr_t>(slot.pointer));
    case TYPE_BOOL: return slot.byte;
    default: return 0.0;
    }
}

bool SmartMemory::getBool(const SmartSlot& slot) const
{
    switch (type) {
    case TYPE_INTEGER: return slot.integer != 0;
    case TYPE_FLOAT: return slot.real != 0.0f;
    // A text is read as the program's on/off words: "0", "off" and "no"
    // are false even though the text itself is there.
    case TYPE_STRING: return stringToBool(slot.text);
    case TYPE_POINTER: return slot.pointer != nullptr;
    case TYPE_BOOL: return slot.byte != 0;
    // NaN is unequal to zero and so counts as true, for a Float too.
    case TYPE_DOUBLE: return slot.precise != 0.0;
    default: return false;
    }
}

void* SmartMemory::getPointer(const SmartSlot& slot) const
{
    if (type == TYPE_POINTER)
        return slot.pointer;
    // Reverses the "@" form that print writes: "@1f" gives address 31, and "@" with no hex digits
    // after it gives null.
    if (type == TYPE_STRING && slot.text != nullptr && slot.text[0] == '@') {
        std::uintptr_t address = static_cast<std::uintptr_t>(std::strtoull(slot.text + 1, nullptr, 16));
        return reinterpret_cast<void*>(address);
    }
    return nullptr;
}
