// Raster-row datagrams through the raster streams' adapters into their time
// maps: the input is a run of datagrams, each a two-byte little-endian
// length (at most 2100, so that too-long datagrams are tried) and that many
// bytes; the byte after each says how far the receiving clock moves (so
// that incomplete rasters leave a second after their last row). Every
// datagram goes to the image stream (4-byte pixels) and to the grid stream
// (float pairs); finished rasters pass into the maps, which keep at most a
// few, and are looked up at the datagrams' own times and at odd ones.
// Everything runs on the harness's thread: the loops and the socket are
// the tests' business.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "textures/RasterStream.h"

namespace {

template <typename R>
struct Fed {
    using Stream = RasterStream<R>;
    Stream stream;
    Fed() {
        stream.setHistoryLimit(3);
        // The adapter hands finished rasters to the stream's queue, which
        // the harness empties itself.
        stream.getAdapter().AddOutQueue(stream.GetInQueue());
    }
    void drain() {
        typename Stream::Delivery delivery;
        while (stream.GetInQueue()->TryPop(delivery)) {
            const bool whole = delivery.second &&
                               delivery.second->size() ==
                                   std::size_t(delivery.second->width()) * delivery.second->height();
            if (!whole)
                std::abort();
            stream.Process(delivery);
        }
    }
    void take(const std::uint8_t* bytes, std::size_t size, double at) {
        stream.getAdapter().take(bytes, size, at);
        drain();
        if (size >= 8) {
            const double t = rasterstream::readDouble(bytes);
            if (std::isfinite(t)) {
                const auto found = stream.Lookup(kelp::Time(t));
                if (found && found->size() == 0)
                    std::abort();
            }
        }
    }
    void expire(double at) {
        stream.getAdapter().expire(at);
        drain();
    }
    void check() {
        if (stream.rasterCount() > 3)
            std::abort();
        for (double t : {-1e300, 0.0, 1.0, 1e300})
            stream.Lookup(kelp::Time(t));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fed<ImageRaster> image;
    Fed<GridRaster> grid;
    double clock = 0.0;
    std::size_t at = 0;
    while (at + 2 <= size) {
        std::size_t length = std::size_t(data[at]) | (std::size_t(data[at + 1]) << 8);
        at += 2;
        length = std::min({length, std::size_t(2100), size - at});
        // A copy of its own length, so that reading past it is caught.
        std::unique_ptr<std::uint8_t[]> datagram(new std::uint8_t[length ? length : 1]);
        if (length)
            std::memcpy(datagram.get(), data + at, length);
        at += length;
        image.take(datagram.get(), length, clock);
        grid.take(datagram.get(), length, clock);
        if (at < size) {
            clock += data[at] / 64.0;
            ++at;
            image.expire(clock);
            grid.expire(clock);
        }
    }
    image.expire(clock + 2.0);
    grid.expire(clock + 2.0);
    image.check();
    grid.check();
    return 0;
}
