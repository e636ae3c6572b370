// A column of typed values: one element type for the whole array (Integer,
// Float, Double, String or Pointer), one machine word per element, and a
// current element reached through select() and read or written through
// `current`.
#pragma once

#include "utilities/SmartMemory.h"
#include "utilities/SmartValue.h"

class SmartArray : public SmartMemory {
public:
    // No storage: allocate before use (insertAt also grows an empty array).
    SmartArray() = default;
    SmartArray(int size, int type, bool borrowed);
    // Copies are deep: each array owns its storage and, when owning, its
    // texts. Moving hands the storage over and leaves the source empty.
    SmartArray(const SmartArray& other);
    SmartArray(SmartArray&& other) noexcept;
    SmartArray& operator=(const SmartArray& other);
    SmartArray& operator=(SmartArray&& other) noexcept;
    ~SmartArray() override;

    // Replaces the contents by size elements of the type, all zero or null.
    // A borrowing String array (borrowed true) stores texts that others
    // keep alive; an owning one frees its texts. False, with an empty array,
    // for a negative size, a type other than Integer, Float, Double, String
    // or Pointer (Bool arrays are not supported), or when memory runs out.
    bool allocate(int size, int type, bool borrowed);
    // Frees owned texts and the storage; no current element.
    void clear();

    // An index within the array becomes the current element and is loaded
    // into `current` (a String element as a reference to the element's
    // text); any other index leaves no current element and `current` zero or
    // null.
    SmartArray& select(int index);
    // Set `current`, then store it into the current element (storeCurrent).
    void setInteger(int integer);
    void setFloat(float real);
    void setDouble(double real);
    void setPointer(void* pointer);
    // See SmartValue::setString for who owns text.
    void setString(char* text, bool borrowed);
    void setStringRef(const char* text);
    // Stores `current`, converted to the array's type, into the current
    // element; nothing without one. An owning String array keeps its own
    // copy, or takes over a text that `current` owned.
    void storeCurrent();

    // Inserts an element at index (index within the array) or extends the
    // array up to it (index at or past the end). New numbers continue their
    // neighbours: the mean between two, straight-line extrapolation at the
    // ends, 0 when fewer than two neighbours exist; new texts and pointers
    // are null. The current index is not changed. False for a negative
    // index, an unsupported type or when memory runs out.
    bool insertAt(int index);
    // A Float array becomes a Double one holding the same values, so that
    // numbers a float cannot hold may be stored; any other type stays.
    void widenToDouble();
    // Removes the element at index and moves the later ones down; false for
    // an index outside the array. Removing the current element leaves no
    // current element.
    bool removeAt(int index);

    // The current element by the conversions of SmartMemory: 0, 0.0, null
    // or false without a current element.
    const char* getString() const;
    int getInt() const;
    float getFloat() const;
    double getDouble() const;
    bool getBool() const;
    void* getPointer() const;

    const SmartValue& getCurrent() const { return current; }
    int getSize() const { return size; }
    int getCapacity() const { return capacity; }
    int getCurrentIndex() const { return currentIndex; }

private:
    bool hasCurrent() const { return currentIndex >= 0 && currentIndex < size; }
    bool owningStrings() const { return type == TYPE_STRING && !borrowed; }
    void loadCurrent();
    // `current` as zero or null of the array's type.
    void emptyCurrent();
    // The element whose owned text `value` refers to, or -1.
    int elementHolding(const SmartValue& value) const;
    void copyFrom(const SmartArray& other);
    void takeFrom(SmartArray& other);
    double number(const SmartSlot* elements, int index) const;
    void setNumber(SmartSlot& element, double value) const;

    SmartSlot* storage = nullptr;
    SmartValue current;
    int size = 0;
    int capacity = 0;
    int currentIndex = -1;
};
