// Work that waits until a whole scene file has been read: an element that
// names others (a composite naming its operands) resolves the names then,
// so that elements later in the file are found too. Every reader of scene
// files holds a scope while it reads; work queued while any scope is open
// runs, in the order it was queued, when the outermost scope closes, and
// work queued outside every scope runs at once. A scope left by an
// exception (its load ran out of memory) drops the work queued within it,
// with what the load had made.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

class SceneLoadScope {
public:
    SceneLoadScope() : exceptionsAtStart(std::uncaught_exceptions()), queuedAtStart(pending.size()) {
        ++depth;
    }
    // The outermost scope runs the queued work.
    ~SceneLoadScope();
    SceneLoadScope(const SceneLoadScope&) = delete;
    SceneLoadScope& operator=(const SceneLoadScope&) = delete;

    static void whenLoaded(std::function<void()> work);
    static bool loading() { return depth > 0; }

private:
    int exceptionsAtStart;
    std::size_t queuedAtStart;
    static inline int depth = 0;
    static inline std::vector<std::function<void()>> pending;
};
