/*
 * Checks the pixel type, the raster that stores rows of values and the container that shares a
 * raster. Rows lie in one block, each starting a width after the one before. A successful resize
 * discards the old content, while a refused one must leave the raster as it was.
 */
#include "kelp/Pixel.h"
#include "kelp/Raster.h"
#include "kelp/RasterContainer.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Pixel, SingleByteSetsEveryChannelAlphaIncluded) {
    EXPECT_EQ(kelp::Pixel(0), kelp::Pixel(0, 0, 0, 0));
    EXPECT_EQ(kelp::Pixel(200), kelp::Pixel(200, 200, 200, 200));
    EXPECT_EQ(kelp::Pixel(1, 2, 3).a, 255);
    EXPECT_EQ(kelp::Pixel().a, 0);
}

TEST(Raster, ResizeFillsWithInitialValueAndRowsAreWidthApart) {
    kelp::Raster<kelp::Pixel> raster;
    EXPECT_TRUE(raster.empty());
    raster.resize(3, 2);
    EXPECT_EQ(raster.width(), 3u);
    EXPECT_EQ(raster.height(), 2u);
    for (const kelp::Pixel& p : raster)
        EXPECT_EQ(p, kelp::Pixel());
    raster.row(1)[2] = kelp::Pixel(9);
    // Row 1, column 2 at width 3 is element 1 * 3 + 2 = 5.
    EXPECT_EQ(raster.begin()[5], kelp::Pixel(9));
    EXPECT_EQ(raster.row(1) - raster.row(0), 3);
    // A second resize starts afresh.
    raster.resize(2, 2);
    EXPECT_EQ(raster.at(1, 1), kelp::Pixel());

    kelp::Raster<float> floats(4, 1);
    EXPECT_EQ(floats.row(0)[3], 0.0f);
}

TEST(Raster, SizesBeyondTheCapsAreRefusedBeforeAllocating) {
    kelp::Raster<kelp::Pixel> raster(2, 2);
    EXPECT_THROW(raster.resize(kelp::Raster<kelp::Pixel>::kMaxSide + 1, 1), std::length_error);
    // The product is 2^32, which would wrap to 0 in a 32-bit count.
    EXPECT_THROW(raster.resize(65536, 65536), std::length_error);
    EXPECT_EQ(raster.width(), 2u);  // unchanged
}

TEST(Raster, FlipRowsReversesRowOrder) {
    kelp::Raster<int> raster(2, 3);
    for (std::size_t j = 0; j < 3; ++j)
        raster.row(j)[0] = int(j);
    // With an odd number of rows the middle one must stay in place.
    raster.flipRows();
    EXPECT_EQ(raster.row(0)[0], 2);
    EXPECT_EQ(raster.row(1)[0], 1);
    EXPECT_EQ(raster.row(2)[0], 0);
}

TEST(RasterContainer, SharesTheRasterWithoutCopying) {
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(2, 2);
    kelp::RasterContainer<kelp::Pixel> container(raster);
    container.GetRaster()->row(0)[0] = kelp::Pixel(7);
    EXPECT_EQ(raster->row(0)[0], kelp::Pixel(7));
    // The two owners are the local pointer and the container.
    EXPECT_EQ(raster.use_count(), 2);
}
