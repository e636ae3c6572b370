// A two-dimensional array of elements, row after row: element (x, y) is
// row(y)[x]. Rasters are shared between their producers and consumers
// through std::shared_ptr; images keep row 0 at the bottom, as OpenGL
// reads and draws pixels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kelp {

template <typename T>
class Raster {
public:
    using value_type = T;
    using Ptr = std::shared_ptr<Raster<T>>;

    // No side longer than this and at most kMaxElements elements, so that a
    // size read from a file can never ask for an absurd allocation.
    static constexpr std::size_t kMaxSide = 65536;
    static constexpr std::size_t kMaxElements = std::size_t(1) << 28;

    Raster() = default;
    Raster(std::size_t width, std::size_t height) { resize(width, height); }

    std::size_t width() const { return w; }
    std::size_t height() const { return h; }
    bool empty() const { return w == 0 || h == 0; }

    // Makes the raster width x height, every element T(); std::length_error
    // beyond the caps.
    void resize(std::size_t width, std::size_t height) {
        if (!fits(width, height))
            throw std::length_error("raster size out of range");
        data.assign(width * height, T());
        w = width;
        h = height;
    }

    static bool fits(std::size_t width, std::size_t height) {
        return width <= kMaxSide && height <= kMaxSide && width * height <= kMaxElements;
    }

    T* row(std::size_t j) { return data.data() + j * w; }
    const T* row(std::size_t j) const { return data.data() + j * w; }
    T& at(std::size_t x, std::size_t y) { return data[y * w + x]; }
    const T& at(std::size_t x, std::size_t y) const { return data[y * w + x]; }
    T* begin() { return data.data(); }
    const T* begin() const { return data.data(); }
    T* end() { return data.data() + data.size(); }
    const T* end() const { return data.data() + data.size(); }
    std::size_t size() const { return data.size(); }

    void fill(const T& value) { std::fill(data.begin(), data.end(), value); }

    // Rows reversed: top-down to bottom-up and back.
    void flipRows() {
        for (std::size_t j = 0; j < h / 2; ++j)
            std::swap_ranges(row(j), row(j) + w, row(h - 1 - j));
    }

private:
    std::size_t w = 0;
    std::size_t h = 0;
    std::vector<T> data;
};

}  // namespace kelp
