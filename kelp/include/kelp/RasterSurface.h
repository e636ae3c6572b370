// Shows a spherical raster of floats as a lit surface: each sample at its
// direction and the radius its value scales to, with a normal from its
// neighbours and the value itself as the one-dimensional texture
// coordinate, so that a colour table bound around the drawing colours the
// surface by value. The surface is compiled into a display list at the
// first draw after new data (a GL context is needed only then).
#pragma once

#include "kelp/DisplayList.h"
#include "kelp/Drawable.h"
#include "kelp/SphericalRaster.h"

namespace kelp {

class RasterSurface : public Drawable {
public:
    RasterSurface() = default;

    // Takes a copy (sharing the raster); the list is rebuilt at the next draw.
    void SetData(const SphericalRaster<float>& data);
    const SphericalRaster<float>& GetData() const { return data; }

    void Draw() override;
    // Sends the surface to GL directly (what the list holds).
    void DrawImmediate() const;
    unsigned int GetList() const { return list.Name(); }

private:
    SphericalRaster<float> data;
    DisplayList list;
    bool dirty = true;
};

}  // namespace kelp
