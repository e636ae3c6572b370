// Something a window can pick: it gets a pick name of its own, never
// reused, under which it is drawn for OpenGL selection, and the kinds of
// picks it takes.
#pragma once

#include <cstdint>

class Pickable {
public:
    // The kinds of picks (one bit each).
    enum Kind : uint16_t {
        PICK_CLICK = 0x1,
        PICK_PRESS = 0x2,
        PICK_TYPE_SPECIFIC = 0x4,
        PICK_SECOND_PRESS = 0x20,
        PICK_FORCED_SELECTION = 0x200,
    };

    // Takes the next pick name (1 first) and enables the kinds.
    explicit Pickable(uint16_t kinds);
    virtual ~Pickable();
    Pickable(const Pickable&) = delete;
    Pickable& operator=(const Pickable&) = delete;

    virtual bool isPickable() { return true; }

    void enablePicking(uint16_t kinds) { pickKinds |= kinds; }
    void disablePicking(uint16_t kinds) { pickKinds &= static_cast<uint16_t>(~kinds); }
    uint16_t getPickKinds() const { return pickKinds; }
    bool takesPick(uint16_t kind) const { return (pickKinds & kind) != 0; }
    int getPickName() const { return pickName; }

private:
    int pickName;
    uint16_t pickKinds = 0;
};
