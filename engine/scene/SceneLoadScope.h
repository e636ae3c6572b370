// Work that waits until a whole scene file has been read: an element that
// names others (a composite naming its operands) resolves the names then,
// so that elements later in the file are found too. Every reader of scene
// files holds a scope while it reads; work queued while any scope is open
// runs, in the order it was queued, when the outermost scope closes, and
// work queued outside every scope runs at once.
#pragma once

#include <functional>
#include <vector>

class SceneLoadScope {
public:
    SceneLoadScope() { ++depth; }
    // The outermost scope runs the queued work.
    ~SceneLoadScope();
    SceneLoadScope(const SceneLoadScope&) = delete;
    SceneLoadScope& operator=(const SceneLoadScope&) = delete;

    static void whenLoaded(std::function<void()> work);
    static bool loading() { return depth > 0; }

private:
    static inline int depth = 0;
    static inline std::vector<std::function<void()>> pending;
};
