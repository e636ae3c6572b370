// Something that holds a raster through a shared pointer (an image, a
// frame), so that the raster can be handed on without copying its pixels.
#pragma once

#include "kelp/Raster.h"

#include <memory>
#include <utility>

namespace kelp {

template <typename T>
class RasterContainer {
public:
    using RasterPtr = std::shared_ptr<Raster<T>>;

    RasterContainer() = default;
    explicit RasterContainer(RasterPtr raster) : raster(std::move(raster)) {}
    virtual ~RasterContainer() = default;

    const RasterPtr& GetRaster() const { return raster; }
    void SetRaster(RasterPtr r) { raster = std::move(r); }

protected:
    RasterPtr raster;
};

}  // namespace kelp
