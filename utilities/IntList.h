// Singly linked list of integers with a read cursor. Positions are 1-based;
// every change puts the cursor back on the first node.
#pragma once

#include <cstdint>
#include <ostream>

class IntList {
public:
    IntList();
    ~IntList();
    IntList(const IntList&) = delete;
    IntList& operator=(const IntList&) = delete;

    // Adds at the tail; returns the list so that appends chain.
    IntList& append(std::int32_t value);
    // Inserts after the first pos nodes; -1 when pos is outside 0..count,
    // otherwise the new count.
    int insertAt(int pos, std::int32_t value);
    // Key 0 inserts at the front and answers 0; otherwise inserts after the
    // first node holding key and answers its position. Without such a node
    // nothing is inserted and count + 1 is answered.
    int insertAfter(std::int32_t key, std::int32_t value);
    // Inserts before the first node holding key, at the front when key is
    // absent; answers what the underlying insert answered.
    int insertBefore(std::int32_t key, std::int32_t value);

    void rewind();
    int size() const { return count; }
    // The value under the cursor (0 at the end), then moves step nodes on.
    std::int32_t next(int step = 1);
    // The value at position pos (0 outside 1..count); the cursor stays on it.
    std::int32_t at(int pos);
    int indexOf(std::int32_t value) const;
    // Removes the first node holding value: its position, or -1.
    int remove(std::int32_t value);
    // Removes every node holding value: the number removed.
    int removeAll(std::int32_t value);
    // Empties the list: the number of nodes removed.
    int clear();
    // Each value on its own line in hexadecimal with the base prefix; the
    // stream's number format is restored afterwards. Answers the count.
    int print(std::ostream& out) const;

private:
    struct Node {
        Node* next;
        std::int32_t value;
    };

    // Links a new node after `before` (the sentinel or a node of the list).
    void linkAfter(Node* before, std::int32_t value);
    // Unlinks and frees the node after `before`, which must exist.
    void unlinkAfter(Node* before);

    Node* head;    // sentinel, holds no value
    Node* tail;    // last node; the sentinel when empty
    Node* cursor;  // node the next read returns; null at the end
    int count;
};
