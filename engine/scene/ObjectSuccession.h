// The objects a reload replaced and the new objects that replace them.
// Once each new object holds what its old one was set to, the succession
// completes: what was hung below the old one's address, every
// relationship, composite, lock and animator that held its pose, the
// wrappers on its data and every scene object's references to it pass to
// the successor, which takes its id; then the old one goes.
#pragma once

#include <unordered_map>
#include <vector>

#include "utilities/Mortal.h"

class Object;
class ObjectCollection;

class ObjectSuccession {
public:
    ObjectSuccession() = default;
    ObjectSuccession(const ObjectSuccession&) = delete;
    ObjectSuccession& operator=(const ObjectSuccession&) = delete;

    void add(Object* old, Object* successor);
    // The object that replaced the old one, or null.
    Object* successorOf(const Object* old) const;
    bool empty() const { return pairs.empty(); }
    // Hands each old object's place to its successor and retires the old
    // ones; the scene's objects (below everyone) follow.
    void complete(ObjectCollection* everyone);

private:
    struct Pair {
        Watch<Object> old;
        Watch<Object> successor;
    };
    std::vector<Pair> pairs;
    // Where each old object's pair is: a reload of every object asks for
    // each of thousands.
    std::unordered_map<const Object*, std::size_t> places;
};
