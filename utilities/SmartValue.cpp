#include "utilities/SmartValue.h"

#include <cstdlib>
#include <cstring>

SmartValue::SmartValue(const SmartValue& other) : SmartMemory(other)
{
    value = other.value;
    if (type == TYPE_STRING && !borrowed && value.text != nullptr)
        value.text = strdup(value.text);
}

SmartValue& SmartValue::operator=(const SmartValue& other)
{
    if (this == &other)
        return *this;
    // Taking a reference to the text this value owns: freeing it first would
    // leave both values pointing at freed memory, so the value keeps it.
    if (other.type == TYPE_STRING && other.borrowed && type == TYPE_STRING && !borrowed &&
        value.text != nullptr && other.value.text == value.text)
        return *this;
    release();
    SmartMemory::operator=(other);
    value = other.value;
    if (type == TYPE_STRING && !borrowed && value.text != nullptr)
        value.text = strdup(value.text);
    return *this;
}

SmartValue::~SmartValue()
{
    release();
}

void SmartValue::release(const char* keep)
{
    if (type == TYPE_STRING && !borrowed && value.text != keep)
        std::free(value.text);
    value.word = 0;
}

void SmartValue::setInteger(int integer)
{
    release();
    type = TYPE_INTEGER;
    value.integer = integer;
}

void SmartValue::setFloat(float real)
{
    release();
    type = TYPE_FLOAT;
    value.real = real;
}

void SmartValue::setDouble(double real)
{
    release();
    type = TYPE_DOUBLE;
    value.precise = real;
}

void SmartValue::setPointer(void* pointer)
{
    release();
    type = TYPE_POINTER;
    value.pointer = pointer;
}

void SmartValue::setByte(unsigned char byte)
{
    release();
    type = TYPE_BOOL;
    value.byte = byte;
}

void SmartValue::setString(char* text, bool borrowedText)
{
    // Setting the text the value already owns must not free it first, and
    // the value stays the one that frees it, even when told it borrows it.
    const bool alreadyOwned = type == TYPE_STRING && !borrowed && value.text == text;
    release(text);
    type = TYPE_STRING;
    borrowed = borrowedText && !alreadyOwned;
    value.text = text;
}

void SmartValue::setStringRef(const char* text)
{
    setString(const_cast<char*>(text), true);
}
