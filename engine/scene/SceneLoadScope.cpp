#include "engine/scene/SceneLoadScope.h"

#include <utility>

SceneLoadScope::~SceneLoadScope() {
    // Left by an exception: the work names what the load made, which is
    // being taken back.
    if (std::uncaught_exceptions() > exceptionsAtStart && pending.size() > queuedAtStart)
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(queuedAtStart), pending.end());
    if (--depth > 0)
        return;
    // Work that queues more runs it at once: no scope is open now.
    std::vector<std::function<void()>> work = std::move(pending);
    pending.clear();
    for (std::function<void()>& step : work)
        step();
}

void SceneLoadScope::whenLoaded(std::function<void()> work) {
    if (!work)
        return;
    if (depth > 0)
        pending.push_back(std::move(work));
    else
        work();
}
