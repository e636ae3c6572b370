/*
 * Keeps integers in a chain that starts with a sentinel node, so inserting or removing at the
 * front needs no case of its own. Public changes go through linkAfter and unlinkAfter, which keep
 * tail and count right but leave the cursor alone; their callers rewind it, and clear resets all
 * three itself. Reading with next and at moves the one shared cursor, so at disturbs a running
 * next loop.
 */
#include "utilities/IntList.h"

#include <ios>

IntList::IntList()
    : head(new Node{nullptr, 0}), tail(head), cursor(nullptr), count(0)
{
}

IntList::~IntList()
{
    clear();
    delete head;
}

void IntList::rewind()
{
    cursor = head->next;
}

void IntList::linkAfter(Node* before, std::int32_t value)
{
    Node* node = new Node{before->next, value};
    before->next = node;
    if (before == tail)
        tail = node;
    ++count;
}

void IntList::unlinkAfter(Node* before)
{
    Node* node = before->next;
    before->next = node->next;
    // Without this step back, tail would point at the freed node and the next append would write
    // through it.
    if (node == tail)
        tail = before;
    delete node;
    --count;
}

IntList& IntList::append(std::int32_t value)
{
    linkAfter(tail, value);
    rewind();
    return *this;
}

int IntList::insertAt(int pos, std::int32_t value)
{
    if (pos < 0 || pos > count)
        return -1;
    Node* before = head;
    for (int i = 0; i < pos; ++i)
        before = before->next;
    linkAfter(before, value);
    rewind();
    return count;
}

int IntList::insertAfter(std::int32_t key, std::int32_t value)
{
    // Key 0 means the front even when the list holds a 0, so that value cannot serve as a key
    // here.
    if (key == 0) {
        insertAt(0, value);
        return 0;
    }
    int pos = indexOf(key);
    if (pos < 0)
        return count + 1;
    insertAt(pos, value);
    return pos;
}

int IntList::insertBefore(std::int32_t key, std::int32_t value)
{
    int pos = indexOf(key);
    if (pos == -1 || pos == 1)
        return insertAfter(0, value);
    // In the list 5, 7 the call insertBefore(7, 6) finds position 2, links after one node and
    // answers the new count 3.
    return insertAt(pos - 1, value);
}

std::int32_t IntList::next(int step)
{
    if (!cursor)
        return 0;
    // Read before moving, so a step of 0 only peeks.
    std::int32_t value = cursor->value;
    for (int i = 0; i < step && cursor; ++i)
        cursor = cursor->next;
    return value;
}

std::int32_t IntList::at(int pos)
{
    rewind();
    if (pos < 1 || pos > count)
        return 0;
    for (int i = 1; i < pos; ++i)
        cursor = cursor->next;
    return cursor->value;
}

int IntList::indexOf(std::int32_t value) const
{
    int pos = 1;
    for (Node* node = head->next; node; node = node->next, ++pos)
        if (node->value == value)
            return pos;
    return -1;
}

int IntList::remove(std::int32_t value)
{
    int pos = 1;
    for (Node* before = head; before->next; before = before->next, ++pos) {
        if (before->next->value != value)
            continue;
        unlinkAfter(before);
        rewind();
        return pos;
    }
    return -1;
}

int IntList::removeAll(std::int32_t value)
{
    int removed = 0;
    Node* before = head;
    while (before->next) {
        if (before->next->value != value) {
            before = before->next;
            continue;
        }
        // The walk stays on before, since the node that moves up may match too, as in 4, 4, 5.
        unlinkAfter(before);
        ++removed;
    }
    rewind();
    return removed;
}

int IntList::clear()
{
    int removed = 0;
    Node* node = head->next;
    while (node) {
        Node* following = node->next;
        delete node;
        node = following;
        ++removed;
    }
    head->next = nullptr;
    head->value = 0;
    tail = head;
    cursor = nullptr;
    count = 0;
    return removed;
}

int IntList::print(std::ostream& out) const
{
    std::ios_base::fmtflags flags = out.flags();
    out << std::hex << std::showbase;
    for (Node* node = head->next; node; node = node->next)
        out << node->value << '\n';
    out.flags(flags);
    return count;
}
