#include "utilities/SmartArray.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

bool isElementType(int type)
{
    return (type >= SmartMemory::TYPE_INTEGER && type <= SmartMemory::TYPE_POINTER) ||
           type == SmartMemory::TYPE_DOUBLE;
}

char* duplicate(const char* text)
{
    return text ? strdup(text) : nullptr;
}

}  // namespace

SmartArray::SmartArray(int size, int type, bool borrowed)
{
    allocate(size, type, borrowed);
}

SmartArray::SmartArray(const SmartArray& other) : SmartMemory(other)
{
    copyFrom(other);
}

SmartArray::SmartArray(SmartArray&& other) noexcept : SmartMemory(other)
{
    takeFrom(other);
}

SmartArray& SmartArray::operator=(const SmartArray& other)
{
    if (this != &other) {
        SmartArray copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SmartArray& SmartArray::operator=(SmartArray&& other) noexcept
{
    if (this != &other) {
        clear();
        SmartMemory::operator=(other);
        takeFrom(other);
    }
    return *this;
}

SmartArray::~SmartArray()
{
    clear();
}

void SmartArray::copyFrom(const SmartArray& other)
{
    if (other.size > 0) {
        storage = new SmartSlot[other.size];
        std::copy(other.storage, other.storage + other.size, storage);
        if (owningStrings())
            for (int i = 0; i < other.size; ++i)
                storage[i].text = duplicate(other.storage[i].text);
    }
    size = capacity = other.size;
    currentIndex = other.currentIndex;
    // `current` may refer to a text the other array owns, also without a
    // current element (removing an earlier element can push the current
    // index past the end): refer to this array's own copy of it instead.
    const int held = other.elementHolding(other.current);
    if (held >= 0)
        current.setStringRef(storage[held].text);
    else
        current = other.current;
}

int SmartArray::elementHolding(const SmartValue& value) const
{
    if (!owningStrings() || value.getType() != TYPE_STRING || !value.isBorrowed() ||
        value.value.text == nullptr)
        return -1;
    for (int i = 0; i < size; ++i)
        if (storage[i].text == value.value.text)
            return i;
    return -1;
}

void SmartArray::takeFrom(SmartArray& other)
{
    storage = std::exchange(other.storage, nullptr);
    size = std::exchange(other.size, 0);
    capacity = std::exchange(other.capacity, 0);
    currentIndex = std::exchange(other.currentIndex, -1);
    current = other.current;
    other.current = SmartValue();
}

bool SmartArray::allocate(int newSize, int newType, bool borrowedTexts)
{
    clear();
    type = newType;
    borrowed = borrowedTexts;
    emptyCurrent();
    if (newSize < 0 || !isElementType(newType))
        return false;
    if (newSize > 0) {
        storage = new (std::nothrow) SmartSlot[newSize]();
        if (storage == nullptr)
            return false;
    }
    size = capacity = newSize;
    return true;
}

void SmartArray::clear()
{
    if (owningStrings())
        for (int i = 0; i < size; ++i)
            std::free(storage[i].text);
    delete[] storage;
    storage = nullptr;
    size = capacity = 0;
    currentIndex = -1;
    emptyCurrent();  // it may refer to a text just freed
}

void SmartArray::loadCurrent()
{
    const SmartSlot& element = storage[currentIndex];
    switch (type) {
    case TYPE_INTEGER: current.setInteger(element.integer); break;
    case TYPE_FLOAT: current.setFloat(element.real); break;
    case TYPE_DOUBLE: current.setDouble(element.precise); break;
    case TYPE_STRING: current.setStringRef(element.text); break;
    case TYPE_POINTER: current.setPointer(element.pointer); break;
    default: break;
    }
}

SmartArray& SmartArray::select(int index)
{
    currentIndex = (index >= 0 && index < size) ? index : -1;
    if (currentIndex >= 0)
        loadCurrent();
    else
        emptyCurrent();  // no element, so no reference into the storage either
    return *this;
}

void SmartArray::emptyCurrent()
{
    switch (type) {
    case TYPE_FLOAT: current.setFloat(0.0f); break;
    case TYPE_DOUBLE: current.setDouble(0.0); break;
    case TYPE_STRING: current.setStringRef(nullptr); break;
    case TYPE_POINTER: current.setPointer(nullptr); break;
    default: current.setInteger(0); break;
    }
}

void SmartArray::setInteger(int integer)
{
    current.setInteger(integer);
    storeCurrent();
}

void SmartArray::setFloat(float real)
{
    current.setFloat(real);
    storeCurrent();
}

void SmartArray::setDouble(double real)
{
    current.setDouble(real);
    storeCurrent();
}

void SmartArray::widenToDouble()
{
    if (type != TYPE_FLOAT)
        return;
    for (int i = 0; i < size; ++i) {
        const double value = storage[i].real;
        storage[i].word = 0;
        storage[i].precise = value;
    }
    type = TYPE_DOUBLE;
    if (hasCurrent())
        loadCurrent();
    else
        emptyCurrent();
}

void SmartArray::setPointer(void* pointer)
{
    current.setPointer(pointer);
    storeCurrent();
}

void SmartArray::setString(char* text, bool borrowedText)
{
    current.setString(text, borrowedText);
    storeCurrent();
}

void SmartArray::setStringRef(const char* text)
{
    current.setStringRef(text);
    storeCurrent();
}

void SmartArray::storeCurrent()
{
    if (!hasCurrent())
        return;
    SmartSlot& element = storage[currentIndex];
    switch (type) {
    case TYPE_INTEGER:
        element.word = 0;
        element.integer = current.getInt();
        return;
    case TYPE_FLOAT:
        element.word = 0;
        element.real = current.getFloat();
        return;
    case TYPE_DOUBLE:
        element.precise = current.getDouble();
        return;
    case TYPE_POINTER:
        element.pointer = current.getPointer();
        return;
    case TYPE_STRING:
        break;
    default:
        return;
    }

    if (current.getType() != TYPE_STRING) {
        // A number goes into a String array as its text. Only an owning
        // array can keep such a fresh copy; a borrowing one is left as it is.
        if (!owningStrings())
            return;
        char* copy = duplicate(current.getString());
        std::free(element.text);
        element.text = copy;
        return;
    }
    char* text = current.value.text;
    if (borrowed) {
        // The element refers to the text from now on, so `current` must no
        // longer free it: a text handed over to a borrowing array is kept.
        element.text = text;
        current.borrowed = true;
        return;
    }
    if (element.text == text) {  // `current` already refers to this element's text
        current.borrowed = true;
        return;
    }
    std::free(element.text);
    if (current.isBorrowed()) {
        element.text = duplicate(text);
    } else {
        element.text = text;
        current.borrowed = true;
    }
}

double SmartArray::number(const SmartSlot* elements, int index) const
{
    switch (type) {
    case TYPE_INTEGER: return elements[index].integer;
    case TYPE_DOUBLE: return elements[index].precise;
    default: return elements[index].real;
    }
}

void SmartArray::setNumber(SmartSlot& element, double value) const
{
    element.word = 0;
    if (type == TYPE_INTEGER)
        element.integer = truncateToInt(value);
    else if (type == TYPE_DOUBLE)
        element.precise = value;
    else
        element.real = narrowToFloat(value);
}

bool SmartArray::insertAt(int index)
{
    if (index < 0 || index == INT_MAX || !isElementType(type))
        return false;
    const int oldSize = size;
    const bool extending = index >= oldSize;
    const int newSize = extending ? index + 1 : oldSize + 1;
    const int position = extending ? oldSize : index;

    SmartSlot* target = storage;
    if (newSize > capacity) {
        target = new (std::nothrow) SmartSlot[newSize]();
        if (target == nullptr)
            return false;
        std::copy(storage, storage + position, target);
    }
    // Moving up from the top also serves when the storage is reused.
    for (int i = oldSize - 1; i >= position; --i)
        target[i + 1] = storage[i];

    const bool numeric = type == TYPE_INTEGER || type == TYPE_FLOAT || type == TYPE_DOUBLE;
    if (numeric) {
        // Neighbours a and b and their weights; valid elements are now
        // 0..oldSize except the new one at position.
        int a, b;
        double wa, wb;
        if (position == oldSize) {  // appending: extrapolate from the last two
            a = position - 2;
            b = position - 1;
            wa = -1.0;
            wb = 2.0;
        } else if (position >= 1) {  // between two: their mean
            a = position - 1;
            b = position + 1;
            wa = wb = 0.5;
        } else {  // at the front: extrapolate from the (moved) first two
            a = 2;
            b = 1;
            wa = -1.0;
            wb = 2.0;
        }
        // Fewer than two neighbours (also a one-element array's front) give 0.
        if (a >= 0 && a <= oldSize)
            setNumber(target[position], wa * number(target, a) + wb * number(target, b));
        else
            setNumber(target[position], 0.0);
    } else {
        target[position].word = 0;
    }
    for (int j = oldSize + 1; j <= index && extending; ++j) {
        if (numeric && j >= 2)
            setNumber(target[j], 2.0 * number(target, j - 1) - number(target, j - 2));
        else if (numeric)
            setNumber(target[j], 0.0);
        else
            target[j].word = 0;
    }

    if (target != storage) {
        delete[] storage;
        storage = target;
        capacity = newSize;
    }
    size = newSize;
    return true;
}

bool SmartArray::removeAt(int index)
{
    if (index < 0 || index >= size)
        return false;
    char* removedText = owningStrings() ? storage[index].text : nullptr;
    std::copy(storage + index + 1, storage + size, storage + index);
    --size;
    storage[size].word = 0;  // the vacated slot owns nothing
    if (currentIndex == index)
        currentIndex = -1;
    // `current` may still refer to the removed text (also after inserts
    // moved that element away from the current index).
    if (removedText != nullptr && current.getType() == TYPE_STRING && current.isBorrowed() &&
        current.value.text == removedText)
        current.setStringRef(nullptr);
    std::free(removedText);
    return true;
}

const char* SmartArray::getString() const
{
    return hasCurrent() ? current.getString() : nullptr;
}

int SmartArray::getInt() const
{
    return hasCurrent() ? current.getInt() : 0;
}

float SmartArray::getFloat() const
{
    return hasCurrent() ? current.getFloat() : 0.0f;
}

double SmartArray::getDouble() const
{
    return hasCurrent() ? current.getDouble() : 0.0;
}

bool SmartArray::getBool() const
{
    return hasCurrent() && current.getBool();
}

void* SmartArray::getPointer() const
{
    return hasCurrent() ? current.getPointer() : nullptr;
}
