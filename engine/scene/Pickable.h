// Something a window can pick: it gets a pick name of its own, never
// reused, under which it is drawn for OpenGL selection, and is filed in
// the pick registry with the kinds of picks it takes.
#pragma once

#include <cstdint>

struct Event;
class Window3D;

class Pickable {
public:
    // The kinds of picks (one bit each; the button's kinds shifted by 4 per
    // button after the first).
    enum Kind : uint16_t {
        PICK_CLICK = 0x1,
        PICK_PRESS = 0x2,
        PICK_TYPE_SPECIFIC = 0x4,
        PICK_SECOND_PRESS = 0x20,
        PICK_FORCED_SELECTION = 0x200,
    };

    // Takes the next pick name (1 first) and enables the kinds.
    explicit Pickable(uint16_t kinds);
    // Leaves the registry.
    virtual ~Pickable();
    Pickable(const Pickable&) = delete;
    Pickable& operator=(const Pickable&) = delete;

    // Offered a pick of the kind: the hit's further names (word 0 their
    // count) and the count of hit records read; true when taken.
    virtual bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) = 0;
    // Draws what can be picked, under the name already pushed.
    virtual void DrawForPick(Window3D* window) = 0;
    // False for things drawn in screen space, without the view's transform.
    virtual bool isPickable() { return true; }
    // Draws for a coarse selection pass in which a group of pickables
    // shares one name, to find the groups worth drawing name by name: the
    // primitives DrawForPick draws under the same matrices, with the
    // modelview matrix (pushed by the caller) loaded as it likes and no
    // name pushed or loaded. False, with nothing drawn, for a pickable
    // that cannot: the exact pass always draws it.
    virtual bool drawForCoarsePick(Window3D*) { return false; }

    // Adds a registry entry of the kinds.
    void enablePicking(uint16_t kinds);
    // Clears the kinds from the registry entries.
    void disablePicking(uint16_t kinds);
    // The kinds the registry holds for this pickable.
    uint16_t getPickKinds() const;
    bool takesPick(uint16_t kind) const { return (getPickKinds() & kind) != 0; }
    uint32_t getPickName() const { return pickName; }

    // The name the next pickable will get.
    static uint32_t peekNextPickName();

private:
    uint32_t pickName;
};
