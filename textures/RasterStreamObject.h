// What the two live-raster objects share (the image stream and the
// distortion grid): a scene object fed by a raster stream, which
// `connect address port` points at its sender and whose idle step takes
// the raster that holds at the scene time. The socket binds the address of
// the streamAddress setting (127.0.0.1 unless set), and the stream keeps
// at most streamHistoryMax rasters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/scene/Object.h"
#include "textures/RasterStream.h"

namespace rasterstream {

// connect: the base object's connect, the socket's receive buffer, then
// the stream reads the connected socket. The base object's answer.
int performConnect(Object& object, int argc, const char** argv, Tcl_Interp* interp,
                   const std::function<void(kelp::UDPSocket&, const kelp::Socket::Address&)>& connect);
// The bind address the streamAddress setting names.
kelp::Socket::Address localAddress();
std::size_t historyLimit();
// Says once on the log what a stream dropped, and why; true once said.
bool reportDrops(const std::string& who, const DropCounts& drops,
                 kelp::SocketProducer& reader, std::uint64_t queueRefusals);

}  // namespace rasterstream

template <typename R>
class RasterStreamObject : public RasterStream<R>, public Object {
public:
    RasterStreamObject() : Object(true, 0x201) { this->setHistoryLimit(rasterstream::historyLimit()); }
    // The stages stop before the object's parts go.
    ~RasterStreamObject() override { this->disconnect(); }

    int perform(int argc, const char** argv, Tcl_Interp* interp) override {
        return rasterstream::performConnect(
            *this, argc, argv, interp,
            [this](kelp::UDPSocket& socket, const kelp::Socket::Address& peer) {
                this->Connect(socket, peer);
            });
    }
    bool socketBindAddress(kelp::Socket::Address& local) override {
        local = rasterstream::localAddress();
        return true;
    }
    // The raster that holds at the scene time becomes the current one (the
    // base object's idle step is not taken: the stream is the object's
    // only source of change).
    void Idle(double time) override {
        this->setHistoryLimit(rasterstream::historyLimit());
        currentRaster = this->Lookup(kelp::Time(time));
        if (!dropsReported)
            dropsReported = rasterstream::reportDrops(getName(), this->getDrops(),
                                                      this->getSocketProducer(),
                                                      this->queueRefusals());
    }
    const std::shared_ptr<R>& getCurrentRaster() const { return currentRaster; }

protected:
    std::shared_ptr<R> currentRaster;

private:
    bool dropsReported = false;
};
