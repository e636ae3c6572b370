// A raster of values sampled over part of a sphere: column j lies at polar
// angle theta_j, row i at azimuth phi_i, both spread evenly over their
// intervals from the first to the last sample. A value scaler maps a value
// to a radius (scale * value + offset), so that the raster can be drawn as
// a surface whose distance from the centre shows the value; radii that
// would be negative or not finite are 0. The raster itself is shared
// (RasterContainer): copies of a SphericalRaster see the same values.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>

#include "kelp/Interval.h"
#include "kelp/RasterContainer.h"
#include "kelp/SphericalPoint.h"

namespace kelp {

template <typename T>
class SphericalRaster : public RasterContainer<T> {
public:
    using typename RasterContainer<T>::RasterPtr;

    SphericalRaster() = default;
    explicit SphericalRaster(RasterPtr raster) : RasterContainer<T>(std::move(raster)) {}

    void SetThetaInterval(const Interval<float>& i) { theta = i; }
    void SetPhiInterval(const Interval<float>& i) { phi = i; }
    const Interval<float>& GetThetaInterval() const { return theta; }
    const Interval<float>& GetPhiInterval() const { return phi; }

    void SetValueScaler(double scale, double offset) {
        scalerScale = scale;
        scalerOffset = offset;
    }
    double GetScalerScale() const { return scalerScale; }
    double GetScalerOffset() const { return scalerOffset; }

    std::size_t Columns() const { return this->raster ? this->raster->width() : 0; }
    std::size_t Rows() const { return this->raster ? this->raster->height() : 0; }

    // The sample angles; a single sample lies at the interval's start.
    float Theta(std::size_t column) const { return theta.at(fraction(column, Columns())); }
    float Phi(std::size_t row) const { return phi.at(fraction(row, Rows())); }

    T GetValue(std::size_t column, std::size_t row) const { return this->raster->at(column, row); }

    // The radius a value is drawn at: never negative, 0 for what is not a
    // finite radius (a level of minus infinity at an exact null).
    float Radius(T value) const {
        const double r = scalerScale * double(value) + scalerOffset;
        return std::isfinite(r) && r > 0.0 ? float(r) : 0.0f;
    }
    // The lowest value that still has a radius (the value at radius 0).
    double FloorValue() const {
        return scalerScale != 0.0 ? -scalerOffset / scalerScale : 0.0;
    }

    SphericalPoint<float> Point(std::size_t column, std::size_t row) const {
        return {Radius(GetValue(column, row)), Theta(column), Phi(row)};
    }

private:
    static double fraction(std::size_t index, std::size_t count) {
        return count > 1 ? double(index) / double(count - 1) : 0.0;
    }

    Interval<float> theta;
    Interval<float> phi;
    double scalerScale = 1.0;
    double scalerOffset = 0.0;
};

}  // namespace kelp
