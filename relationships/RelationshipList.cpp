#include "relationships/RelationshipList.h"

struct RelationshipList::Node {
    PosableStateRelationship* relationship;  // null once removed during a walk
    Node* next;
};

RelationshipList::~RelationshipList() {
    while (Node* node = head) {
        head = node->next;
        delete node;
    }
}

void RelationshipList::push(PosableStateRelationship* relationship) {
    head = new Node{relationship, head};
    ++count;
}

int RelationshipList::remove(PosableStateRelationship* relationship) {
    int removed = 0;
    for (Node** link = &head; *link;) {
        Node* node = *link;
        if (node->relationship != relationship || !relationship) {
            link = &node->next;
            continue;
        }
        ++removed;
        --count;
        if (walkers > 0) {
            // A walker may stand on it: empty it now, unlink it later.
            node->relationship = nullptr;
            hasEmptied = true;
            link = &node->next;
            continue;
        }
        if (cursor == node)
            cursor = node->next;
        *link = node->next;
        delete node;
    }
    return removed;
}

bool RelationshipList::contains(const PosableStateRelationship* relationship) const {
    for (Node* node = head; node; node = node->next)
        if (relationship && node->relationship == relationship)
            return true;
    return false;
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
    for (Node** link = &head; *link;) {
        Node* node = *link;
        if (node->relationship) {
            link = &node->next;
            continue;
        }
        if (cursor == node)
            cursor = live(node->next);
        *link = node->next;
        delete node;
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
