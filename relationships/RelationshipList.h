// A singly linked list of relationships, newest first. It never owns the
// relationships. A walk takes its own Walker, so walks nest and survive
// reactions that add, remove or destroy relationships on the list: while
// any walker exists removed nodes are only emptied, and they are unlinked
// after the last walker ends. An index from relationship to node makes
// removal and look-up independent of the list's length: a collection's
// pose is coupled to every child's, and purging N children must stay
// near linear.
#pragma once

#include <unordered_map>

class PosableStateRelationship;

class RelationshipList {
    struct Node;

public:
    RelationshipList() = default;
    ~RelationshipList();
    RelationshipList(const RelationshipList&) = delete;
    RelationshipList& operator=(const RelationshipList&) = delete;

    // Pushes at the head.
    void push(PosableStateRelationship* relationship);
    // Removes every node that holds the relationship; the number removed.
    int remove(PosableStateRelationship* relationship);
    bool contains(const PosableStateRelationship* relationship) const;
    int getCount() const { return count; }

    // The list's own cursor: first puts it on the head, next advances;
    // each answers the relationship there, null past the end.
    PosableStateRelationship* first();
    PosableStateRelationship* next();

    // One walk over the list with its own position. Relationships pushed
    // after the walker was made are not visited; removed ones are skipped. The list
    // must outlive the walker (the manager keeps lists in shared pointers).
    class Walker {
    public:
        explicit Walker(RelationshipList& list);
        ~Walker();
        Walker(const Walker&) = delete;
        Walker& operator=(const Walker&) = delete;
        // The next relationship still on the list, null at the end.
        PosableStateRelationship* next();

    private:
        RelationshipList& list;
        Node* position = nullptr;
        bool started = false;
    };

private:
    // The node itself or the first one after it that still holds a
    // relationship.
    static Node* live(Node* node);
    // Unlinks emptied nodes once no walker is left.
    void sweep();
    // Takes the node out of the links and frees it.
    void unlink(Node* node);

    Node* head = nullptr;
    Node* cursor = nullptr;
    int count = 0;
    int walkers = 0;
    bool hasEmptied = false;
    std::unordered_multimap<const PosableStateRelationship*, Node*> index;
};
