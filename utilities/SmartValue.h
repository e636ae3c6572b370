// A value whose type is chosen at run time: an Integer, Float, String,
// Pointer, Bool or Double in one machine word, converting itself to the others.
#pragma once

#include "utilities/SmartMemory.h"

class SmartArray;

class SmartValue : public SmartMemory {
public:
    SmartValue() { value.word = 0; }
    // Copies duplicate an owned text, so that each value owns its own.
    SmartValue(const SmartValue& other);
    SmartValue& operator=(const SmartValue& other);
    ~SmartValue() override;

    // Every setter first frees a text the value owned.
    void setInteger(int integer);
    void setFloat(float real);
    void setDouble(double real);
    void setPointer(void* pointer);
    // A Bool: 0 is false, anything else true.
    void setByte(unsigned char byte);
    // With borrowed false the value takes the text over and frees it later:
    // it must come from malloc (strdup). With borrowed true it only refers
    // to it, and the caller keeps it alive.
    void setString(char* text, bool borrowed);
    void setStringRef(const char* text);

    using SmartMemory::getString;
    using SmartMemory::getFloat;
    using SmartMemory::getDouble;
    using SmartMemory::getBool;
    using SmartMemory::getPointer;
    // The conversions of SmartMemory applied to this value; getString's
    // text may live in the program's one shared buffer (see SmartMemory).
    const char* getString() const { return getString(value); }
    int getInt() const { return getInteger(value); }
    float getFloat() const { return getFloat(value); }
    double getDouble() const { return getDouble(value); }
    bool getBool() const { return getBool(value); }
    void* getPointer() const { return getPointer(value); }

private:
    friend class SmartArray;

    // Frees the owned text unless it is keep; the value then holds nothing.
    void release(const char* keep = nullptr);

    SmartSlot value;
};
