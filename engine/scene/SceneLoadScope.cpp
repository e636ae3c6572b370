#include "engine/scene/SceneLoadScope.h"

#include <utility>

SceneLoadScope::~SceneLoadScope() {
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
