#include "engine/scene/SimpleObjectCollection.h"

#include <chrono>

#include "engine/scene/ObjectCollection.h"

// Small beside a 30 ms frame: the step draws what it can in 4 ms.
double SimpleObjectCollection::highResBudget = 0.004;

SimpleObjectCollection::SimpleObjectCollection(bool createPose, uint16_t pickKinds)
    : Object(createPose, pickKinds) {}

SimpleObjectCollection::~SimpleObjectCollection() = default;

SimpleObjectCollection* SimpleObjectCollection::add(SimpleObject* child) {
    if (!child)
        return this;
    bounds.extend(child->getBBox());
    if (ObjectCollection* owner = getParent())
        owner->invalidateBBox();
    children.emplace_front(child);
    return this;
}

void SimpleObjectCollection::Draw(float detail, Window3D* window) {
    for (const auto& child : children)
        child->Draw(detail, window);
}

int SimpleObjectCollection::DrawHighRes(int eye, Window3D* window) {
    if (!cursorValid)
        return 1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(highResBudget));
    int drawn = 0;
    while (highResCursor != children.end()) {
        if (drawn >= minimumPerStep && (highResBudget <= 0.0 || Clock::now() >= deadline))
            break;
        (*highResCursor)->Draw(0.0f, window);
        ++highResCursor;
        ++drawn;
    }
    return highResCursor == children.end() ? 1 : 0;
}

void SimpleObjectCollection::resetHighRes() {
    highResCursor = children.begin();
    cursorValid = true;
    Object::resetHighRes();
}
