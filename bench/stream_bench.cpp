// Raster-row datagrams over 127.0.0.1 into a raster stream's time map,
// beside a bare receive loop on the same kind of socket in the same run.
//
// Each iteration sends a batch of 8 rasters of 16 rows of 508 pixels (128
// datagrams of 2048 bytes, within the socket's 512 KiB receive buffer) and
// waits until the last raster is in the map (or, for the floor, until the
// 128 datagrams are received). Figures: datagrams per second; "lost"
// counts datagrams the stream dropped or never stored (0 when nothing was
// lost).

#include "kelp/Socket.h"
#include "textures/RasterStream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 508;
constexpr int kRows = 16;
constexpr int kRastersPerBatch = 8;
constexpr int kDatagramsPerBatch = kRows * kRastersPerBatch;

std::vector<std::uint8_t> rowDatagram(double time, int row) {
    std::vector<std::uint8_t> bytes(rasterstream::kHeaderBytes + kWidth * 4, 0x5a);
    std::memcpy(bytes.data(), &time, 8);
    const std::uint16_t words[3] = {std::uint16_t(row), std::uint16_t(kRows), std::uint16_t(kWidth)};
    std::memcpy(bytes.data() + 10, words, sizeof words);
    return bytes;
}

// A receiver bound to 127.0.0.1 with the stream's receive buffer, and its
// sender.
struct Loopback {
    kelp::UDPSocket receiver, sender;
    kelp::Socket::Address receiverAddress, senderAddress;
    Loopback() {
        receiver.SetOption(kelp::Socket::ReceiveBuffer, 524288);
        receiver.Bind(kelp::Socket::Address("127.0.0.1", 0));
        receiver.GetLocalAddress(receiverAddress);
        sender.Bind(kelp::Socket::Address("127.0.0.1", 0));
        sender.GetLocalAddress(senderAddress);
    }
    void sendBatch(double& time) {
        for (int r = 0; r < kRastersPerBatch; ++r, time += 1.0)
            for (int row = 0; row < kRows; ++row) {
                const auto bytes = rowDatagram(time, row);
                sender.SendTo(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                              receiverAddress);
            }
    }
};

void BM_StreamIntoTimeMap(benchmark::State& state) {
    Loopback loopback;
    RasterStream<ImageRaster> stream;
    stream.setHistoryLimit(64);
    stream.Connect(loopback.receiver, loopback.senderAddress);
    double time = 0.0;
    std::uint64_t sent = 0;
    for (auto _ : state) {
        loopback.sendBatch(time);
        sent += kDatagramsPerBatch;
        // Until the batch's last raster is in the map, or 2 s pass (a loss).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        const std::uint64_t wanted = sent / kRows;
        while (stream.rasterCount() + stream.getDrops().rastersDropped.load() < wanted) {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::yield();
        }
    }
    const std::uint64_t stored =
        (stream.rasterCount() + stream.getDrops().rastersDropped.load()) * kRows;
    state.counters["lost"] = double(sent > stored ? sent - stored : 0);
    state.SetItemsProcessed(std::int64_t(sent));
    state.SetBytesProcessed(std::int64_t(sent) * (16 + kWidth * 4));
}
BENCHMARK(BM_StreamIntoTimeMap)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: the same batches received by a bare blocking loop.
void BM_BareReceiveLoop(benchmark::State& state) {
    Loopback loopback;
    double time = 0.0;
    std::uint64_t sent = 0, received = 0;
    char buffer[2048];
    kelp::Socket::Address from;
    for (auto _ : state) {
        loopback.sendBatch(time);
        sent += kDatagramsPerBatch;
        for (int i = 0; i < kDatagramsPerBatch; ++i)
            received += loopback.receiver.RecvFrom(buffer, sizeof buffer, from) > 0;
    }
    state.counters["lost"] = double(sent - received);
    state.SetItemsProcessed(std::int64_t(sent));
    state.SetBytesProcessed(std::int64_t(sent) * (16 + kWidth * 4));
}
BENCHMARK(BM_BareReceiveLoop)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
