// A node of the program-wide address tree: a name, at most one Addressable
// item, owned children; full addresses join names from the root with dots.
#pragma once

#include <string>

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
    std::string name;
    std::string cachedFullName;
    DottedAddress* parent = nullptr;
    DottedAddress** children = nullptr;
    int numChildren = 0;
    int capacity = 0;
    Addressable* item = nullptr;
    bool inDestructor = false;
};
