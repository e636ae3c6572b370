/*
 * Keeps the nodes in a doubly linked chain, with a multimap from relationship to node so that
 * removal need not search the chain. While a Walker exists, remove only empties nodes and sets
 * hasEmptied; the destructor of the last Walker calls sweep, which unlinks them. Both the list's
 * cursor and the walkers step over emptied nodes through live.
 */
#include "relationships/RelationshipList.h"

struct RelationshipList::Node {
    PosableStateRelationship* relationship;  // null once removed during a walk
    Node* next;
    Node* prev;
};

RelationshipList::~RelationshipList() {
    while (Node* node = head) {
        head = node->next;
        delete node;
    }
}

void RelationshipList::push(PosableStateRelationship* relationship) {
    Node* node = new Node{relationship, head, nullptr};
    if (head)
        head->prev = node;
    head = node;
    if (relationship)
        index.emplace(relationship, node);
    ++count;
}

void RelationshipList::unlink(Node* node) {
    // The cursor has to leave the node before it is freed below, or the next call through it would
    // read freed memory.
    if (cursor == node)
        cursor = node->next;
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    delete node;
}

int RelationshipList::remove(PosableStateRelationship* relationship) {
    if (!relationship)
        return 0;
    // A relationship pushed twice has two nodes under one key; both go and the answer is 2.
    const auto range = index.equal_range(relationship);
    int removed = 0;
    for (auto it = range.first; it != range.second; ++it) {
        Node* node = it->second;
        ++removed;
        --count;
        if (walkers > 0) {
            // A walker may stand on it: empty it now, unlink it later.
            node->relationship = nullptr;
            hasEmptied = true;
        } else {
            unlink(node);
        }
    }
    // The keys go even when the nodes stay linked, so contains is false and count is right at
    // once, before any sweep.
    index.erase(range.first, range.second);
    return removed;
}

bool RelationshipList::contains(const PosableStateRelationship* relationship) const {
    return relationship && index.count(relationship) > 0;
}

RelationshipList::Node* RelationshipList::live(Node* node) {
    while (node && !node->relationship)
        node = node->next;
    return node;
}

PosableStateRelationship* RelationshipList::first() {
    cursor = live(head);
    return cursor ? cursor->relationship : nullptr;
}

PosableStateRelationship* RelationshipList::next() {
    if (cursor)
        cursor = live(cursor->next);
    return cursor ? cursor->relationship : nullptr;
}

void RelationshipList::sweep() {
    if (walkers > 0 || !hasEmptied)
        return;
    hasEmptied = false;
    for (Node* node = head; node;) {
        // Read before unlink, which frees the node.
        Node* next = node->next;
        if (!node->relationship) {
            if (cursor == node)
                cursor = live(next);
            unlink(node);
        }
        node = next;
    }
}

RelationshipList::Walker::Walker(RelationshipList& list) : list(list), position(list.head) {
    ++list.walkers;
}

RelationshipList::Walker::~Walker() {
    --list.walkers;
    list.sweep();
}

PosableStateRelationship* RelationshipList::Walker::next() {
    // Nodes pushed after the walk began sit before its position, so they
    // are never reached; emptied nodes stay linked until the last walker
    // ends, so the position never dangles.
    if (started && position)
        position = position->next;
    started = true;
    position = live(position);
    return position ? position->relationship : nullptr;
}
