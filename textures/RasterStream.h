// A raster that a sender transmits row by row over UDP, assembled into
// whole rasters stamped with a time and kept in time order, so that the
// owning scene object can show, at each idle step, the raster that holds at
// the scene time. The stages, each joined to the next by a bounded queue:
//
//   socket -> kelp::SocketProducer -> byte vectors -> Adapter
//          -> (time, raster) pairs -> RasterStream -> the time map
//
// The socket producer and the two consumer loops run on threads of their
// own from the first Connect until the stream is destroyed; the map is
// shared with the main thread's Lookup under one lock.
//
// A raster-row datagram (little-endian):
//   offset 0, 8 bytes: the raster's time, an IEEE double, in seconds
//   offset 8, 2 bytes: not read
//   offset 10, 12, 14: row index, raster height, raster width (unsigned 16)
//   offset 16: the row's width elements (4-byte pixels, or two floats)
// A datagram is dropped (and counted) unless its length is exactly
// 16 + width x element size, at most 2048; 1 <= height <= kMaxHeight;
// row < height; the time is finite; and, while a raster is being filled,
// its width and height are that raster's. Rows may come in any order or
// repeat (the later copy wins); missing rows keep the raster's first
// elements (pixels of 255, float pairs (0, 0)). A raster is delivered once
// all its rows are in, when a datagram of another time starts the next
// one, or a second after its last datagram; later datagrams of a time
// already delivered are dropped. A time already in the map keeps its first
// raster. The map keeps at most streamHistoryMax rasters and kMaxBytes of
// elements, its earliest times dropped first.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "kelp/Adapter.h"
#include "kelp/Consumer.h"
#include "kelp/Pixel.h"
#include "kelp/Raster.h"
#include "kelp/SocketProducer.h"
#include "kelp/Time.h"
#include "kelp/TimeSequence.h"
#include "kelp/Vector.h"

namespace rasterstream {

constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kDatagramBytes = 2048;
constexpr std::size_t kMaxHeight = 4096;
// Elements kept by one stream, in bytes.
constexpr std::size_t kMaxBytes = std::size_t(512) << 20;
// Seconds after its last datagram that an incomplete raster is delivered.
constexpr double kDeliveryDelay = 1.0;

// The first value of every element of a new raster.
template <typename T>
inline T initialElement() {
    return T();
}
template <>
inline kelp::Pixel initialElement<kelp::Pixel>() {
    return kelp::Pixel(255);
}

inline std::uint16_t readU16(const std::uint8_t* at) {
    return std::uint16_t(at[0] | (at[1] << 8));
}

inline double readDouble(const std::uint8_t* at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | at[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Why datagrams were dropped, counted since the stream was made.
struct DropCounts {
    std::atomic<std::uint64_t> malformed{0};  // length, sizes, row or time wrong
    std::atomic<std::uint64_t> mismatched{0};  // another size than the raster being filled
    std::atomic<std::uint64_t> late{0};  // of a time already delivered
    std::atomic<std::uint64_t> rastersDropped{0};  // the oldest, beyond the map's limits
    std::atomic<std::uint64_t> duplicateTimes{0};  // a time already in the map

    std::uint64_t datagrams() const {
        return malformed.load() + mismatched.load() + late.load();
    }
};

}  // namespace rasterstream

template <typename R>
class RasterStream
    : public kelp::TimeSequence<std::shared_ptr<R>>,
      public kelp::Consumer<std::pair<kelp::Time, std::shared_ptr<R>>> {
public:
    using Element = typename R::value_type;
    using RasterPtr = std::shared_ptr<R>;
    using Delivery = std::pair<kelp::Time, RasterPtr>;
    using Datagram = kelp::SocketProducer::Datagram;
    static_assert(std::is_trivially_copyable<Element>::value, "elements are copied as bytes");
    static constexpr std::size_t kElementBytes = sizeof(Element);
    // The widest row a datagram holds.
    static constexpr std::size_t kMaxWidth =
        (rasterstream::kDatagramBytes - rasterstream::kHeaderBytes) / kElementBytes;

    // Turns datagrams into whole rasters.
    class Adapter : public kelp::Adapter<Datagram, Delivery> {
    public:
        explicit Adapter(rasterstream::DropCounts& drops) : drops(drops) {
            // Short waits, so that an incomplete raster leaves on time.
            this->SetWaitSlice(0.05);
        }
        ~Adapter() override { this->Stop(); }

        // One datagram, as the loop hands it over (also callable directly).
        void Process(Datagram& datagram) override {
            if (datagram)
                take(datagram->data(), datagram->size(), now());
        }
        void take(const std::uint8_t* bytes, std::size_t size, double at) {
            using namespace rasterstream;
            if (size < kHeaderBytes || size > kDatagramBytes) {
                ++drops.malformed;
                return;
            }
            const double seconds = readDouble(bytes);
            const std::size_t row = readU16(bytes + 10);
            const std::size_t height = readU16(bytes + 12);
            const std::size_t width = readU16(bytes + 14);
            if (!std::isfinite(seconds) || width < 1 || width > kMaxWidth || height < 1 ||
                height > kMaxHeight || row >= height ||
                size != kHeaderBytes + width * kElementBytes) {
                ++drops.malformed;
                return;
            }
            const kelp::Time time(seconds);
            if (wasDelivered(time)) {
                ++drops.late;
                return;
            }
            if (current && time == currentTime &&
                (current->width() != width || current->height() != height)) {
                ++drops.mismatched;
                return;
            }
            if (!current || time != currentTime) {
                // A new time completes the raster before it.
                deliver();
                current = std::make_shared<R>();
                current->resize(width, height);
                current->fill(initialElement<Element>());
                currentTime = time;
                rowsIn.assign(height, false);
                rowsMissing = height;
            }
            std::memcpy(current->row(row), bytes + kHeaderBytes, width * kElementBytes);
            if (!rowsIn[row]) {
                rowsIn[row] = true;
                --rowsMissing;
            }
            lastDatagramAt = at;
            if (rowsMissing == 0)
                deliver();
        }
        // Delivers a raster whose last datagram is a second old.
        void expire(double at) {
            if (current && at - lastDatagramAt >= rasterstream::kDeliveryDelay)
                deliver();
        }
        void Tick() override { expire(now()); }
        bool isFilling() const { return current != nullptr; }

    private:
        static double now() {
            using namespace std::chrono;
            return duration<double>(steady_clock::now().time_since_epoch()).count();
        }
        void deliver() {
            if (!current)
                return;
            this->Output(Delivery(currentTime, std::move(current)));
            current.reset();
            delivered.push_back(currentTime);
            // A short memory is enough: late datagrams trail by moments.
            if (delivered.size() > 64)
                delivered.pop_front();
        }
        bool wasDelivered(const kelp::Time& time) const {
            return std::find(delivered.begin(), delivered.end(), time) != delivered.end();
        }

        rasterstream::DropCounts& drops;
        RasterPtr current;
        kelp::Time currentTime;
        std::vector<bool> rowsIn;
        std::size_t rowsMissing = 0;
        double lastDatagramAt = 0.0;
        std::deque<kelp::Time> delivered;
    };

    RasterStream() : adapter(drops) {}
    // Stops the stages, the socket first.
    ~RasterStream() override { disconnect(); }

    // Reads the socket, connected to `peer`, from now on. The first call
    // joins the stages and starts them; a later one only points the
    // reader at the new peer.
    void Connect(kelp::UDPSocket& socket, const kelp::Socket::Address& peer) {
        socketProducer.SetBufferSize(rasterstream::kDatagramBytes);
        if (!wired) {
            socketProducer.AddOutQueue(adapter.GetInQueue());
            adapter.AddOutQueue(this->GetInQueue());
            adapter.Start();
            this->Start();
            wired = true;
        }
        socketProducer.Start(socket, peer);
    }
    bool isConnected() const { return wired && socketProducer.IsRunning(); }
    // Stops every stage and waits for them.
    void disconnect() {
        socketProducer.Stop();
        adapter.Stop();
        this->Stop();
    }

    // A delivered raster into the map (the stream's loop calls it).
    void Process(Delivery& delivery) override { store(delivery.first, std::move(delivery.second)); }

    // The raster with the latest time at or before `time`; null when none.
    RasterPtr Lookup(const kelp::Time& time) const {
        std::lock_guard<std::mutex> hold(mapMutex);
        auto found = kelp::TimeSequence<RasterPtr>::Lookup(time);
        return found == this->End() ? RasterPtr() : found->second;
    }
    std::size_t rasterCount() const {
        std::lock_guard<std::mutex> hold(mapMutex);
        return this->Size();
    }
    std::size_t storedBytes() const {
        std::lock_guard<std::mutex> hold(mapMutex);
        return bytes;
    }
    // The most rasters kept; the earliest go first beyond it.
    void setHistoryLimit(std::size_t count) {
        limit = count > 0 ? count : 1;
    }

    const rasterstream::DropCounts& getDrops() const { return drops; }
    kelp::SocketProducer& getSocketProducer() { return socketProducer; }
    Adapter& getAdapter() { return adapter; }
    // Queue refusals of both stages.
    std::uint64_t queueRefusals() const {
        return adapter.GetInQueue()->Dropped() + this->GetInQueue()->Dropped();
    }

protected:
    void store(const kelp::Time& time, RasterPtr raster) {
        if (!raster)
            return;
        const std::size_t size = raster->size() * kElementBytes;
        std::lock_guard<std::mutex> hold(mapMutex);
        if (!this->Insert(time, raster)) {
            ++drops.duplicateTimes;
            return;
        }
        bytes += size;
        while (this->Size() > 1 && (this->Size() > limit.load() || bytes > rasterstream::kMaxBytes)) {
            const auto first = this->Begin();
            bytes -= first->second->size() * kElementBytes;
            this->EraseFirst();
            ++drops.rastersDropped;
        }
    }

private:
    rasterstream::DropCounts drops;
    mutable std::mutex mapMutex;
    std::size_t bytes = 0;
    std::atomic<std::size_t> limit{10000};
    Adapter adapter;
    kelp::SocketProducer socketProducer;
    bool wired = false;
};

using ImageRaster = kelp::Raster<kelp::Pixel>;
using GridRaster = kelp::Raster<kelp::Vector2f>;
