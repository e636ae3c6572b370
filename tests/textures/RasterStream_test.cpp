// Raster streams: datagrams made into rasters by the adapter (rows in any
// order, missing rows, the datagrams it drops and why, delivery when a
// raster is whole, at another time or a second after its last datagram),
// and the time map (a stored time keeps its raster, look-ups, limits).

#include "textures/RasterStream.h"

#include "tests/support/RasterRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using ImageStreamStages = RasterStream<ImageRaster>;
using GridStreamStages = RasterStream<GridRaster>;

// One datagram carries one row, with every byte of its elements set to fill. The element size is
// passed in because images and grids differ in it.
std::vector<std::uint8_t> rowDatagram(double time, int row, int height, int width,
                                      std::size_t elementBytes, std::uint8_t fill) {
    return rasterrows::datagram(time, row, height, width, elementBytes, fill);
}

// An adapter whose deliveries land in a queue of the test's.
template <typename Stages>
struct AdapterRig {
    // Must stay above the adapter, which is constructed with it: members are initialised in the
    // order they are declared. The tests read their counts from here.
    rasterstream::DropCounts drops;
    typename Stages::Adapter adapter{drops};
    std::shared_ptr<kelp::ThreadedQueue<typename Stages::Delivery>> out =
        std::make_shared<kelp::ThreadedQueue<typename Stages::Delivery>>();
    AdapterRig() { adapter.AddOutQueue(out); }

    // Two clocks are in play: time is the raster's own and picks the raster a row belongs to,
    // while at is the moment of arrival, which decides when a raster expires.
    void send(double time, int row, int height, int width, std::uint8_t fill, double at = 0.0) {
        const auto bytes = rowDatagram(time, row, height, width, Stages::kElementBytes, fill);
        adapter.take(bytes.data(), bytes.size(), at);
    }
    // Every raster delivered so far.
    std::vector<typename Stages::Delivery> delivered() {
        // Popping empties the queue, so each call returns what has arrived since the call before
        // it.
        std::vector<typename Stages::Delivery> all;
        typename Stages::Delivery one;
        while (out->TryPop(one))
            all.push_back(one);
        return all;
    }
};

}  // namespace

TEST(RasterStreamAdapter, RowsInAnyOrderMakeOneRasterDeliveredWhenWhole) {
    AdapterRig<ImageStreamStages> rig;
    rig.send(5.0, 2, 3, 4, 30);
    rig.send(5.0, 0, 3, 4, 10);
    EXPECT_TRUE(rig.delivered().empty());
    rig.send(5.0, 0, 3, 4, 11);  // a repeated row: the later copy wins
    // Three datagrams have come in by now for a raster of three rows, but two of them were row 0.
    // Had the adapter counted datagrams instead of distinct rows, the raster would have left
    // already and this row would be missing from it.
    rig.send(5.0, 1, 3, 4, 20);
    const auto got = rig.delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, kelp::Time(5.0));
    const ImageRaster& raster = *got[0].second;
    ASSERT_EQ(raster.width(), 4u);
    ASSERT_EQ(raster.height(), 3u);
    EXPECT_EQ(raster.at(3, 0), kelp::Pixel(11));
    EXPECT_EQ(raster.at(0, 1), kelp::Pixel(20));
    EXPECT_EQ(raster.at(2, 2), kelp::Pixel(30));
    // Later datagrams of a delivered time are dropped.
    rig.send(5.0, 1, 3, 4, 99);
    EXPECT_TRUE(rig.delivered().empty());
    EXPECT_EQ(rig.drops.late.load(), 1u);
}

TEST(RasterStreamAdapter, MissingRowsKeepTheFirstValuesAndLeaveAtTheNextTimeOrAfterASecond) {
    AdapterRig<ImageStreamStages> rig;
    rig.send(1.0, 0, 3, 2, 10, 100.0);
    rig.send(2.0, 1, 2, 2, 20, 100.5);  // another time: the first leaves
    auto got = rig.delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second->at(1, 0), kelp::Pixel(10));
    EXPECT_EQ(got[0].second->at(1, 2), kelp::Pixel(255));
    // The last datagram arrived at 100.5. After 0.9 seconds the raster has to stay, and after
    // exactly one second it has to leave, so the limit itself counts as expired.
    rig.adapter.expire(101.4);
    EXPECT_TRUE(rig.delivered().empty());
    rig.adapter.expire(101.5);  // a second after its last datagram
    got = rig.delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, kelp::Time(2.0));
    EXPECT_EQ(got[0].second->at(0, 0), kelp::Pixel(255));
    EXPECT_FALSE(rig.adapter.isFilling());

    AdapterRig<GridStreamStages> grids;
    // Row 1 of two is sent, so row 0 shows what a grid holds before any data: zeros, where an
    // image holds 255.
    grids.send(1.0, 1, 2, 3, 0x3F);
    grids.adapter.expire(5.0);
    const auto grid = grids.delivered();
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_EQ(grid[0].second->at(2, 0)[0], 0.0f);
    EXPECT_EQ(grid[0].second->at(2, 0)[1], 0.0f);
    float expected;
    // All four bytes are the same, so the expected float does not depend on the byte order of the
    // machine or of the datagram.
    const std::uint8_t bytes[4] = {0x3F, 0x3F, 0x3F, 0x3F};
    std::memcpy(&expected, bytes, 4);
    EXPECT_EQ(grid[0].second->at(2, 1)[1], expected);
}

TEST(RasterStreamAdapter, DropsDatagramsThatDoNotFitAndCountsThem) {
    AdapterRig<ImageStreamStages> rig;
    // A 508-pixel row fills 2048 bytes exactly.
    const auto widest = rowDatagram(1.0, 0, 1, 508, 4, 7);
    // The sum is 508 * 4 = 2032 bytes of pixels and 16 of header. One pixel more makes 2052, the
    // first of the refused cases below.
    EXPECT_EQ(widest.size(), 2048u);
    rig.adapter.take(widest.data(), widest.size(), 0.0);
    ASSERT_EQ(rig.delivered().size(), 1u);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* why;
    };
    // The header still promises four pixels, but the last byte of the fourth is missing.
    auto cut = rowDatagram(3.0, 0, 2, 4, 4, 1);
    cut.pop_back();
    // The cases avoid time 1.0, which has been delivered: a datagram of that time could be dropped
    // as late and would not show that its own defect was noticed.
    const std::vector<Case> malformed = {
        {rowDatagram(3.0, 0, 1, 509, 4, 1), "wider than 2048 bytes"},
        {cut, "shorter than its width"},
        {rowDatagram(3.0, 2, 2, 4, 4, 1), "row at the height"},
        {rowDatagram(3.0, 0, 0, 4, 4, 1), "no rows"},
        {rowDatagram(3.0, 0, 4097, 4, 4, 1), "over the height cap"},
        {rowDatagram(3.0, 0, 2, 0, 4, 1), "no width"},
        {rowDatagram(nan, 0, 2, 4, 4, 1), "time not a number"},
        {rowDatagram(HUGE_VAL, 0, 2, 4, 4, 1), "time infinite"},
        {std::vector<std::uint8_t>(15, 0), "shorter than a header"},
    };
    for (const Case& c : malformed)
        rig.adapter.take(c.bytes.data(), c.bytes.size(), 0.0);
    EXPECT_EQ(rig.drops.malformed.load(), malformed.size());
    EXPECT_FALSE(rig.adapter.isFilling());

    // This starts a raster of two rows and four columns. Either of the next two datagrams would
    // complete it with row 1 if its size were ignored, so the empty queue at the end shows that
    // neither was used.
    rig.send(4.0, 0, 2, 4, 1);
    rig.send(4.0, 1, 2, 5, 1);  // another width than the raster being filled
    rig.send(4.0, 1, 3, 4, 1);  // another height
    EXPECT_EQ(rig.drops.mismatched.load(), 2u);
    EXPECT_TRUE(rig.delivered().empty());
}

TEST(RasterStreamMap, AStoredTimeKeepsItsRasterAndLookUpsFindWhatHolds) {
    ImageStreamStages stream;
    // Each raster holds one value throughout, so reading a single pixel tells which raster a
    // look-up found. At four bytes a pixel, a raster of 2 by 2 takes 16 bytes, and two of them
    // make the 32 checked below.
    auto raster = [](std::uint8_t value) {
        auto made = std::make_shared<ImageRaster>(2, 2);
        made->fill(kelp::Pixel(value));
        return made;
    };
    ImageStreamStages::Delivery ten(kelp::Time(10.0), raster(1));
    ImageStreamStages::Delivery twenty(kelp::Time(20.0), raster(2));
    ImageStreamStages::Delivery tenAgain(kelp::Time(10.0), raster(3));
    stream.Process(ten);
    stream.Process(twenty);
    stream.Process(tenAgain);
    EXPECT_EQ(stream.rasterCount(), 2u);
    EXPECT_EQ(stream.getDrops().duplicateTimes.load(), 1u);
    // A look-up finds the latest raster at or before the time asked for. Nothing holds before 10,
    // so 9.9 gives null. 15 falls back to 10, and a time far beyond the end keeps the raster of
    // 20.
    EXPECT_EQ(stream.Lookup(kelp::Time(9.9)), nullptr);
    EXPECT_EQ(stream.Lookup(kelp::Time(10.0))->at(0, 0), kelp::Pixel(1));
    EXPECT_EQ(stream.Lookup(kelp::Time(15.0))->at(0, 0), kelp::Pixel(1));
    EXPECT_EQ(stream.Lookup(kelp::Time(20.0))->at(0, 0), kelp::Pixel(2));
    EXPECT_EQ(stream.Lookup(kelp::Time(1e12))->at(0, 0), kelp::Pixel(2));
    EXPECT_EQ(stream.storedBytes(), 32u);

    // Beyond its limit the earliest times go.
    stream.setHistoryLimit(2);
    ImageStreamStages::Delivery thirty(kelp::Time(30.0), raster(4));
    // The third raster passes the limit of two, and the one at 10 goes. A look-up at 15, which
    // found it before, now has nothing to fall back on, since 20 is the earliest time left.
    stream.Process(thirty);
    EXPECT_EQ(stream.rasterCount(), 2u);
    EXPECT_EQ(stream.Lookup(kelp::Time(15.0)), nullptr);
    EXPECT_EQ(stream.getDrops().rastersDropped.load(), 1u);
    EXPECT_EQ(stream.storedBytes(), 32u);
}
