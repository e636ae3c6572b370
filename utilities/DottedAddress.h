// A node of the program-wide address tree: a name, at most one Addressable
// item, owned children; full addresses join names from the root with dots.
// Nodes are heap objects: a node deletes itself when it is left with neither
// an item nor children. Destroying a node destroys its subtree; the items
// live on without an address, except those that end with their node
// (Addressable::endsWithNode), which are released.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

class Addressable;

class DottedAddress {
public:
    DottedAddress(Addressable* item, const std::string& name);
    virtual ~DottedAddress();
    DottedAddress(const DottedAddress&) = delete;
    DottedAddress& operator=(const DottedAddress&) = delete;

    const std::string& getName() const { return name; }
    DottedAddress* getParent() const { return parent; }
    Addressable* getItem() const { return item; }
    int getNumChildren() const { return numChildren; }
    DottedAddress* getChild(int index) const;
    const std::string& getFullName();

    bool setName(const std::string& newName);
    void addChild(DottedAddress* child);
    void removeChild(DottedAddress* child);
    void reparent(DottedAddress* newParent);
    void clearCachedAddress();
    // Moves what hangs below the other node here, at any depth: a child of
    // a name this node has no child of comes over whole; one whose name a
    // child here has already gives that child its own children the same
    // way, and stays behind. A thing made again in another's place (a
    // reloaded object) keeps what was hung below the one it replaces,
    // while the old one's own parts stay with it.
    void takeChildrenOf(DottedAddress* other);

    void setItem(Addressable* newItem);
    void replaceItem(Addressable* newItem);
    void releaseItem(Addressable* oldItem);

    DottedAddress* find(const std::string& address, bool pattern = false);
    Addressable* findItem(const std::string& address, bool pattern = false);

    bool writeGraphViz(const std::string& fileName);
    void printTree(int depth);

    // The process-wide root (empty name, placeholder item).
    static DottedAddress* root();

private:
    // Takes child out of the array without deleting this node when it empties.
    bool detachChild(DottedAddress* child);
    // The child's place in this node's array, -1 when not listed here.
    int indexOf(const DottedAddress* child) const;
    // Self-deletion of a node left with neither item nor children.
    void deleteIfEmpty();
    bool parentDeletesMe() const;
    // True when node is this one or reachable through its children.
    bool reaches(const DottedAddress* node) const;
    // One lookup: the address being resolved and the answers already known.
    // Every step looks up a suffix of the address, so a step is named by the
    // offset where its suffix starts.
    struct Lookup;
    DottedAddress* findFrom(Lookup& lookup, size_t start, bool pattern);
    DottedAddress* findPattern(Lookup& lookup, const std::string& component, bool hasRest,
                               size_t restStart);
    DottedAddress* descendantSearch(Lookup& lookup, size_t start);
    // Edge lines of the subtree; each level down adds step tabs.
    void writeEdges(std::ostream& out, int depth, int step) const;

    std::string name;
    std::string cachedFullName;
    DottedAddress* parent = nullptr;
    DottedAddress** children = nullptr;
    int numChildren = 0;
    int capacity = 0;
    // Where this node sits in its parent's array (valid while it has one).
    int slot = -1;
    Addressable* item = nullptr;
    bool inDestructor = false;
    // Nodes that list this one as a child without being its parent
    // (addChild of a node that already had a parent); told when it goes.
    std::vector<DottedAddress*> holders;
};
