// The type tag shared by typed values and typed arrays, and the conversions
// of one value word of that type into text, numbers, truth and pointers.
#pragma once

#include <cstddef>
#include <cstdint>

// One machine word holding a value; which member is live follows the tag.
// Words are pointer-wide, so a Pointer value keeps a whole address.
union SmartSlot {
    int integer;
    float real;
    double precise;
    char* text;
    void* pointer;
    unsigned char byte;
    std::uintptr_t word;
};
static_assert(sizeof(SmartSlot) == sizeof(std::uintptr_t), "a value is one machine word");

class SmartMemory {
public:
    // Type tags; any other tag is "Invalid" and converts to null or zero.
    enum : int {
        TYPE_INTEGER = 1,
        TYPE_FLOAT = 2,
        TYPE_STRING = 3,
        TYPE_POINTER = 4,
        TYPE_BOOL = 5,
        // A number a float cannot hold (epoch times in seconds, large
        // coordinates), at double precision.
        TYPE_DOUBLE = 6,
    };
    // Size of the one text buffer that getString prints numbers into.
    static constexpr std::size_t textBufferSize = 256;

    SmartMemory() = default;
    SmartMemory(const SmartMemory&) = default;
    // Copies the type and the borrowed flag.
    SmartMemory& operator=(const SmartMemory&) = default;
    virtual ~SmartMemory() = default;

    int getType() const { return type; }
    // For String values: the text belongs to someone else and is not freed.
    bool isBorrowed() const { return borrowed; }
    // "Integer", "Float", "String", "Pointer", "Bool", "Double" or "Invalid".
    const char* getTypeName() const;
    // printf format of the type; pointers and invalid words print in
    // pointer-wide hexadecimal.
    const char* getFormat() const;

    // Writes the slot with the type's format into buffer, never more than
    // size bytes, always terminated (a null String prints as empty);
    // returns buffer.
    char* print(const SmartSlot& slot, char* buffer, std::size_t size) const;
    // Text for the slot. Numbers, pointers and Bools are printed into one
    // buffer shared by every value in the program, which the next
    // conversion overwrites: copy the text before converting another value.
    // A borrowed String is returned as is; an owned one is copied into the
    // shared buffer (at most 255 characters). Null for a null owned String
    // and for invalid types.
    const char* getString(const SmartSlot& slot) const;
    // Integer as is; Float truncated toward zero (clamped to the int range,
    // NaN 0); String from its leading decimal digits (0 without any);
    // Pointer the address's low bits; Bool its byte; otherwise 0.
    int getInteger(const SmartSlot& slot) const;
    float getFloat(const SmartSlot& slot) const;
    // As getFloat, without narrowing: a Double as it is.
    double getDouble(const SmartSlot& slot) const;
    // Not zero; a String is true when its text is an on/off word for on.
    bool getBool(const SmartSlot& slot) const;
    // A Pointer's address; a String "@<hex>" gives the number after the at
    // sign, as written by getString. That number is an opaque value read
    // from text: it is never looked at here and must be matched against a
    // live object before anyone uses it as one.
    void* getPointer(const SmartSlot& slot) const;

protected:
    // Float to int truncated toward zero, clamped to the int range, NaN 0.
    static int truncateToInt(double value);
    // Double to float, beyond the float range an infinity of its sign.
    static float narrowToFloat(double value);

    int type = TYPE_INTEGER;
    bool borrowed = false;
};
