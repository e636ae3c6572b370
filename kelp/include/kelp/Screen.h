// A drawing surface: a viewport, the transform that places the scene in
// it, and the rotation widgets drawn over it. The transform and widgets are
// not owned: the caller keeps them alive while the screen holds them.
//
// applyView sets the viewport, a perspective projection of the view's
// field of view over the viewport's aspect (near 0.1, far 100000) and the
// viewing matrix; applyTransform then multiplies in the screen's transform.
#pragma once

#include "kelp/Transform.h"
#include "kelp/View.h"
#include "kelp/Viewport.h"
#include "kelp/Widgets.h"

namespace kelp {

class Screen {
public:
    Screen() = default;

    void SetViewport(Viewport newViewport) { viewport = newViewport; }
    const Viewport& getViewport() const { return viewport; }

    void applyView(const View& view) const;
    void applyTransform() const;
    // The same as applyView.
    void apply(const View& view) const { applyView(view); }

    void setTransform(Transform* newTransform) { transform = newTransform; }
    Transform* getTransform() const { return transform; }

    // Clears colour (black) and depth over the whole surface.
    void clear() const;
    // The GL state a screen draws with: depth test, smooth shading.
    void init();

    void setWidgets(Widgets& newWidgets) { widgets = &newWidgets; }
    Widgets* getWidgets() const { return widgets; }

    static constexpr double nearPlane = 0.1;
    static constexpr double farPlane = 100000.0;

private:
    Viewport viewport;
    Transform* transform = nullptr;
    Widgets* widgets = nullptr;
};

}  // namespace kelp
