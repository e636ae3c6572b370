// The one way the program learns that something a script can delete has
// died: objects, windows, interactors, handlers, poses, projections and
// textures are Mortal (through TellableInterface), and whoever keeps one
// across a dispatch, a handler or an idle pass holds a Watch and asks it
// before each use instead of trusting a raw pointer. Code that runs inside
// such a thing (its dispatch, its command) holds it with a KeepAlive, and
// the thing is destroyed with release(), which waits for the last holder.
#pragma once

#include <memory>

template <class T>
class Watch;

class Mortal {
    template <class T>
    friend class Watch;

    // Shared by the thing, its watches and its holders.
    struct Life {
        bool alive = true;
        bool destroyed = false;       // the destructor has run
        bool releasePending = false;  // released while held: delete on last let-go
        int keepers = 0;
        // Set when the thing is destroyed while held: the holders then own
        // the life between them, and the last to let go frees it.
        std::shared_ptr<Life> heldByKeepers;
    };

public:
    Mortal() : life(std::make_shared<Life>()) {}
    // A copy is a new life: watchers of the original do not follow it.
    Mortal(const Mortal&) : life(std::make_shared<Life>()) {}
    Mortal& operator=(const Mortal&) { return *this; }
    virtual ~Mortal() {
        if (life->alive) {
            life->alive = false;
            ++losses;
        } else {
            --endedNotDestroyed;
        }
        life->destroyed = true;
        if (life->keepers > 0)
            life->heldByKeepers = life;
    }

    bool isDying() const { return !life->alive; }
    // Where the flag isDying() reads lives: valid until the destructor has
    // run, or while a KeepAlive holds the thing. For loops that ask often.
    const bool* aliveFlag() const { return &life->alive; }
    // Shared with every watch of this thing; false from its death on.
    std::shared_ptr<const bool> lifeFlag() const {
        return std::shared_ptr<const bool>(life, &life->alive);
    }

    // For loops that offer work to a list of things and would otherwise ask
    // each one's flag before and after every call. While no life has ended
    // without its thing being destroyed yet, every thing not destroyed is
    // alive. The count of losses moves whenever a life ends, and whenever
    // the keeper of such a list notes that a thing left it (noteLoss()):
    // while it keeps its value, the list and its things are as they were.
    static bool anyEndedLifeAwaitsDestruction() { return endedNotDestroyed != 0; }
    static unsigned lossesSoFar() { return losses; }
    static void noteLoss() { ++losses; }

    // Ends the life of a thing made with `new`: watchers see it dead at
    // once, and it is deleted at once unless a KeepAlive holds it, in which
    // case the last KeepAlive to let go deletes it. Code that is running
    // inside the thing (a dispatch, a command) thus never stands on freed
    // memory when a script destroys the thing under it.
    void release() {
        endLife();
        if (life->keepers > 0)
            life->releasePending = true;
        else
            delete this;
    }

    // Holds a thing's memory while code stands inside it: a release() in
    // the meantime is carried out when the last holder lets go. A thing
    // deleted outright is never touched again by its holders.
    //
    // A holder counts itself in the life rather than sharing its ownership:
    // taking and letting go cost no atomic count, which matters on the
    // event path that holds every mediator it passes through.
    class KeepAlive {
    public:
        explicit KeepAlive(Mortal* target)
            : target(target), life(target ? target->life.get() : nullptr) {
            if (life)
                ++life->keepers;
        }
        ~KeepAlive() {
            if (!life || --life->keepers > 0)
                return;
            if (life->destroyed) {
                // The last holder of a thing deleted outright frees the life.
                std::shared_ptr<Life> last = std::move(life->heldByKeepers);
                return;
            }
            if (life->releasePending) {
                life->releasePending = false;
                delete target;
            }
        }
        KeepAlive(const KeepAlive&) = delete;
        KeepAlive& operator=(const KeepAlive&) = delete;

    private:
        Mortal* target;
        Life* life;
    };

protected:
    // A destructor that tears down members watchers may reach calls this
    // first, so they see the death before the members go.
    void declareDead() { endLife(); }

private:
    void endLife() {
        if (!life->alive)
            return;
        life->alive = false;
        ++losses;
        ++endedNotDestroyed;
    }

    // Plain counts, like the keepers: things live and die on one thread.
    // Hidden: the program's own counts, read without an indirection.
    __attribute__((visibility("hidden"))) static inline unsigned losses = 0;
    __attribute__((visibility("hidden"))) static inline unsigned endedNotDestroyed = 0;

    std::shared_ptr<Life> life;
};

// A pointer that learns of its target's death: get() answers null from the
// moment the target starts dying. Copyable, and cheap to keep.
template <class T>
class Watch {
public:
    Watch() = default;
    Watch(T* target)  // NOLINT(google-explicit-constructor): a pointer's stand-in
        : target(target), life(target ? static_cast<const Mortal*>(target)->life : nullptr) {}

    T* get() const { return life && life->alive ? target : nullptr; }
    // The target whose life has ended while its memory stays (deleted by
    // mark, or released while held), for the keeper that still has to
    // release it; null while it lives and once it is destroyed.
    T* awaitingRelease() const { return life && !life->alive && !life->destroyed ? target : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool alive() const { return get() != nullptr; }
    // Forgets the target without telling it.
    void reset() { target = nullptr; life.reset(); }
    // Whether this watch was ever given the target (dead or alive).
    bool watches(const T* other) const { return target == other && life; }

private:
    T* target = nullptr;
    std::shared_ptr<const Mortal::Life> life;
};
