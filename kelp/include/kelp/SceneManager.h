// Draws drawable things on screens. The drawables are not owned: the
// caller keeps each alive while the scene manager holds it.
//
// DrawScreen clears the screen, applies its viewport, the view and the
// screen's transform, draws each drawable in the order added (each with the
// matrices as they were), then the screen's widgets. Without a view the
// camera sits at the origin looking down -z.
#pragma once

#include <vector>

#include "kelp/Drawable.h"
#include "kelp/Screen.h"
#include "kelp/View.h"

namespace kelp {

class SceneManager {
public:
    SceneManager() = default;
    virtual ~SceneManager() = default;
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // The GL state for drawing: depth test, one light at the viewer,
    // colours as materials. Needs a current context.
    virtual void InitGL();

    // Null is ignored; a drawable added twice is drawn once.
    void AddDrawable(Drawable* drawable);
    void RemoveDrawable(Drawable* drawable);
    const std::vector<Drawable*>& getDrawables() const { return drawables; }

    void DrawScreen(const Screen& screen);
    void DrawScreen(const Screen& screen, const View& view);

private:
    std::vector<Drawable*> drawables;
};

}  // namespace kelp
