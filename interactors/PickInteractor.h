// Picks what lies under the mouse: on a button press, a "click" or a
// "doubleClick" it draws every registered pickable that takes that kind of
// pick into the OpenGL selection buffer around the pointer, chooses the
// nearest hit and offers it the pick. The program has one, stacked on the
// internal mediator; who can be picked is filed in the PickRegistry.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/events/Interactor.h"

class Pickable;
class ViewManager;
class Window3D;

class PickInteractor : public Interactor {
public:
    // The program's one instance ("pickInteractor"), made on first use and
    // never freed.
    static PickInteractor* getInstance();

    const char* className() const override { return "PickInteractor"; }

    // The registry operations of the pickables, kept in the PickRegistry.
    void registerPickable(Pickable* pickable, std::uint16_t flags);
    void clearPickFlags(Pickable* pickable, std::uint16_t flags);
    void unregisterPickable(Pickable* pickable);

    // Button presses (kind 0x222), "click" (0x111) and "doubleClick"
    // (0x444), each cut to the event's button, pick in a 3-D window. Wheel
    // buttons and a switched-off picking never pick. Nonzero when taken.
    int HandleInput(int type, Event* event) override;

    // One pick of the kind at the mouse event's pointer in its 3-D window:
    // true when a pickable took it and the event is a button-1 event (a
    // pick on buttons 2 and 3 lets the event go on).
    bool pickObject(std::uint16_t kind, Event* mouseEvent);

    // Chooses among the hit records of a selection buffer and offers the
    // pick: nearest first, exact ties in drawing order, records at depth 0
    // behind everything real. True when a pickable took it.
    static bool offerHits(std::uint16_t kind, Event* mouseEvent, const std::uint32_t* buffer,
                          std::size_t words, int hits);

    // From this many registry entries a pick first draws them coarsely, in
    // groups of coarsePickGroup under one name each; when that many are
    // left, once more in groups of coarsePickSubgroup.
    static constexpr std::size_t coarsePickFrom = 256;
    static constexpr std::size_t coarsePickGroup = 64;
    static constexpr std::size_t coarsePickSubgroup = 8;

    // The largest selection buffer a pick grows to after an overflow.
    static constexpr std::size_t maxSelectWords = 2048u * 64u;

    // Cleared while a tool or a drag uses the pointer.
    static bool pickingEnabled;

private:
    PickInteractor();

    // Draws the entries that take the kind into a selection buffer it
    // sizes; answers the hit count (negative when even the largest buffer
    // overflows), or 0 with nothing drawn.
    int drawForPick(std::uint16_t kind, Event* mouseEvent, Window3D* window,
                    std::vector<std::uint32_t>& buffer, bool& drew);

    // The view of the window of the pick under way.
    ViewManager* pickView = nullptr;
};
