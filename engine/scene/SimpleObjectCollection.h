// A scene object that owns a list of simple objects and draws them as one:
// all at once in the low-resolution pass, a few more at every step of the
// high-resolution pass. Its box is the union of theirs. Each container type
// (segment users, drawing blocks) gives its own type record.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/scene/Object.h"
#include "engine/scene/SimpleObject.h"

class SimpleObjectCollection : public Object {
public:
    SimpleObjectCollection(bool createPose, uint16_t pickKinds);
    // Destroys every element.
    ~SimpleObjectCollection() override;

    ObjectTypeInfo* getTypeInfo() override = 0;

    // Takes ownership and puts the element in front (elements draw newest
    // first); the box grows by the element's and the parent's goes stale.
    SimpleObjectCollection* add(SimpleObject* child);
    // Takes an element of this collection out (at once, wherever it is)
    // and hands it back; null for an element it does not hold. The box
    // keeps its extent.
    std::unique_ptr<SimpleObject> remove(SimpleObject* child);
    bool isEmpty() const { return !head; }
    std::size_t getElementCount() const { return count; }
    // Calls f with every element, front to back (newest first).
    template <class F>
    void forEachElement(F&& f) const {
        for (const SimpleObject* child = head; child; child = child->nextElement)
            f(*child);
    }

    void Draw(float detail, Window3D* window) override;
    // Draws at least minimumPerStep further elements, and more while the
    // step's time budget lasts; true once every element is drawn.
    int DrawHighRes(int eye, Window3D* window) override;
    void resetHighRes() override;

    static constexpr int minimumPerStep = 10;
    // Seconds a high-resolution step may spend beyond its minimum; 0 draws
    // exactly the minimum per step.
    static void setHighResBudget(double seconds) { highResBudget = seconds; }
    static double getHighResBudget() { return highResBudget; }

private:
    SimpleObject* head = nullptr;
    std::size_t count = 0;
    SimpleObject* highResCursor = nullptr;
    bool cursorValid = false;
    // Where the other eye's step of the stereo pair ended, for the
    // dominant eye's.
    SimpleObject* otherEyeEnd = nullptr;
    bool otherEyeStep = false;

    static double highResBudget;
};
