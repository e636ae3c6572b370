/*
 * Keeps the elements in a doubly linked list threaded through the elements themselves, and draws
 * them in one go or in timed steps. resetHighRes puts the cursor at the head, and each finished
 * DrawHighRes step moves it towards the end, where it becomes null. Before the first reset a step
 * draws nothing and reports itself done.
 */
#include "engine/scene/SimpleObjectCollection.h"

#include <chrono>

#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectCollection.h"

// Small beside a 30 ms frame: the step draws what it can in 4 ms.
double SimpleObjectCollection::highResBudget = 0.004;

SimpleObjectCollection::SimpleObjectCollection(bool createPose, uint16_t pickKinds)
    : Object(createPose, pickKinds) {}

SimpleObjectCollection::~SimpleObjectCollection() {
    while (head) {
        SimpleObject* child = head;
        head = child->nextElement;
        delete child;
    }
}

SimpleObjectCollection* SimpleObjectCollection::add(SimpleObject* child) {
    if (!child)
        return this;
    bounds.extend(child->getBBox());
    if (ObjectCollection* owner = getParent())
        owner->invalidateBBox();
    child->owner = this;
    child->previousElement = nullptr;
    // An element added during a high-resolution pass lies behind the cursor, so that pass leaves
    // it out until the next resetHighRes.
    child->nextElement = head;
    if (head)
        head->previousElement = child;
    head = child;
    ++count;
    return this;
}

std::unique_ptr<SimpleObject> SimpleObjectCollection::remove(SimpleObject* child) {
    if (!child || child->owner != this)
        return nullptr;
    // A saved position on the leaving element moves to its successor, or to null at the end, so
    // that no later step follows a removed element.
    if (highResCursor == child)
        highResCursor = child->nextElement;
    if (otherEyeEnd == child)
        otherEyeEnd = child->nextElement;
    if (child->previousElement)
        child->previousElement->nextElement = child->nextElement;
    else
        head = child->nextElement;
    if (child->nextElement)
        child->nextElement->previousElement = child->previousElement;
    child->previousElement = child->nextElement = nullptr;
    child->owner = nullptr;
    --count;
    return std::unique_ptr<SimpleObject>(child);
}

void SimpleObjectCollection::Draw(float detail, Window3D* window) {
    for (SimpleObject* child = head; child; child = child->nextElement)
        child->Draw(detail, window);
}

int SimpleObjectCollection::DrawHighRes(int eye, Window3D* window) {
    if (!cursorValid)
        return 1;
    // In stereo the other eye draws first, as many elements as its time
    // allows; the dominant eye, drawn last, draws the same ones and moves
    // the cursor on, so that both eyes' pictures hold every element.
    const bool dominant = eye == 2 || eye == dominantEye;
    const bool bounded = dominant && otherEyeStep;
    otherEyeStep = false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(highResBudget));
    int drawn = 0;
    SimpleObject* cursor = highResCursor;
    while (cursor) {
        // With a budget of 0, 25 elements go in steps of 10, 10 and 5, and the third returns 1. A
        // bounded step ignores the clock and stops where the other eye did.
        if (bounded ? cursor == otherEyeEnd
                    : drawn >= minimumPerStep && (highResBudget <= 0.0 || Clock::now() >= deadline))
            break;
        SimpleObject* child = cursor;
        cursor = child->nextElement;
        child->Draw(0.0f, window);
        ++drawn;
    }
    // The shared cursor stays put here, so the dominant eye starts from the same element.
    if (!dominant) {
        otherEyeEnd = cursor;
        otherEyeStep = true;
        return 0;
    }
    highResCursor = cursor;
    return highResCursor ? 0 : 1;
}

void SimpleObjectCollection::resetHighRes() {
    highResCursor = head;
    cursorValid = true;
    otherEyeStep = false;
    Object::resetHighRes();
}
