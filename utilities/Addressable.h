// A tellable object named by a node of the program-wide dotted address tree.
#pragma once

#include <ostream>
#include <string>

#include "utilities/TellableInterface.h"

class Addressable : public TellableInterface {
public:
    explicit Addressable(DottedAddress* node = nullptr);
    explicit Addressable(const std::string& name);
    ~Addressable() override;
    Addressable(const Addressable&) = delete;
    Addressable& operator=(const Addressable&) = delete;

    DottedAddress* getAddress() override { return address; }
    // Makes a new parentless node with this name (empty: no change).
    virtual void setName(const std::string& name);
    virtual void htmlInfo(std::ostream& out, short level);

    // Binds to node (releasing the old one); the node's side calls back.
    void setAddress(DottedAddress* node);
    // Ends the binding with node when it is this object's own.
    void detachAddress(DottedAddress* node);

    // Run-time class name used by the tree's type filters; classes that
    // want to be found by type override it.
    virtual const char* className() const { return "Addressable"; }
    // The name that the tree's type filters ({Type} in pattern lookups)
    // compare with: the class name, or for a posable state with a user,
    // the user's class name.
    virtual std::string typeName() const { return className(); }

    // Whether this thing lives only as long as the node that names it: a
    // thing that nothing but its address reaches (an animator) is released
    // when that node is destroyed; any other lives on without an address.
    virtual bool endsWithNode() const { return false; }

private:
    DottedAddress* address = nullptr;
};
