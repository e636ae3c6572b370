// The one way the program learns that something a script can delete has
// died: objects, windows, interactors, handlers, poses, projections and
// textures are Mortal (through TellableInterface), and whoever keeps one
// across a dispatch, a handler or an idle pass holds a Watch and asks it
// before each use instead of trusting a raw pointer.
#pragma once

#include <memory>

class Mortal {
public:
    Mortal() : life(std::make_shared<bool>(true)) {}
    // A copy is a new life: watchers of the original do not follow it.
    Mortal(const Mortal&) : life(std::make_shared<bool>(true)) {}
    Mortal& operator=(const Mortal&) { return *this; }
    virtual ~Mortal() { *life = false; }

    bool isDying() const { return !*life; }
    // Shared with every watch of this thing; false from its death on.
    std::shared_ptr<const bool> lifeFlag() const { return life; }

protected:
    // A destructor that tears down members watchers may reach calls this
    // first, so they see the death before the members go.
    void declareDead() { *life = false; }

private:
    std::shared_ptr<bool> life;
};

// A pointer that learns of its target's death: get() answers null from the
// moment the target starts dying. Copyable, and cheap to keep.
template <class T>
class Watch {
public:
    Watch() = default;
    Watch(T* target)  // NOLINT(google-explicit-constructor): a pointer's stand-in
        : target(target), life(target ? static_cast<const Mortal*>(target)->lifeFlag() : nullptr) {}

    T* get() const { return life && *life ? target : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool alive() const { return get() != nullptr; }
    // Forgets the target without telling it.
    void reset() { target = nullptr; life.reset(); }
    // Whether this watch was ever given the target (dead or alive).
    bool watches(const T* other) const { return target == other && life; }

private:
    T* target = nullptr;
    std::shared_ptr<const bool> life;
};
