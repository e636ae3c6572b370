// The raster in memory: conversions, blank images, copying into the image,
// halving, colour keying, type detection and the dispatch of file types.
#include "wq/Wq_Raster.h"

#include "tests/wq/RasterPixels.h"
#include "tests/wq/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// A raster from RGBA pixels listed bottom row first.
Wq_Raster fromRGBA(int w, int h, const Bytes& pixels) {
    Wq_Raster r;
    // EXPECT rather than ASSERT: an ASSERT macro returns without a value, which does not compile
    // in a function that returns a raster. A failed load is therefore recorded and the test
    // carries on with whatever r holds.
    EXPECT_EQ(r.LoadFromMemory(pixels.data(), w, h, WQR_RGBA), 0);
    return r;
}

// Runs call with stderr redirected, stores its return value in result and returns the printed
// text. Googletest allows one stderr capture at a time, so call must not start a capture of its
// own.
std::string captured(int& result, const std::function<int()>& call) {
    testing::internal::CaptureStderr();
    result = call();
    return testing::internal::GetCapturedStderr();
}

// ---------------------------------------------------------------- memory

TEST(RasterMemory, LoadsEachLayoutRowsInMemoryOrder) {
    // Two pixels per row, two rows; the block's first row becomes row 0.
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The same four pixels as rgb, with the bytes of each pixel reversed: 1, 2, 3 is stored as 3,
    // 2, 1.
    const Bytes bgr = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
    const Bytes rgba = {1, 2, 3, 40, 4, 5, 6, 41, 7, 8, 9, 42, 10, 11, 12, 43};
    // Reversed as whole four-byte pixels, so alpha comes first: 1, 2, 3, 40 is stored as 40, 3, 2,
    // 1.
    const Bytes abgr = {40, 3, 2, 1, 41, 6, 5, 4, 42, 9, 8, 7, 43, 12, 11, 10};
    struct Case {
        int type;
        // A reference, so the blocks above must outlive the table.
        const Bytes& block;
        // Set for the three-byte layouts: they carry no alpha, so the loaded pixel must read 255
        // there.
        bool opaque;
    } cases[] = {{WQR_RGB, rgb, true}, {WQR_BGR, bgr, true}, {WQR_RGBA, rgba, false},
                 {WQR_ABGR, abgr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Wq_Raster r;
        ASSERT_EQ(r.LoadFromMemory(c.block.data(), 2, 2, c.type), 0);
        EXPECT_EQ(pixelAt(r, 0, 0), (Bytes{1, 2, 3, static_cast<unsigned char>(c.opaque ? 255 : 40)}));
        // Column 1 of row 1 is the fourth and last pixel of the block, so a wrong row stride or a
        // flipped row order shows up here.
        EXPECT_EQ(pixelAt(r, 1, 1), (Bytes{10, 11, 12, static_cast<unsigned char>(c.opaque ? 255 : 43)}));

        // And back out in the same layout.
        Bytes out(c.block.size());
        // SaveToMemory is given no buffer size, so the caller must provide enough room: 2 x 2 x 3
        // = 12 bytes for RGB and BGR, 16 for RGBA and ABGR.
        ASSERT_EQ(r.SaveToMemory(out.data(), c.type), 0);
        EXPECT_EQ(out, c.block);
    }
}

TEST(RasterMemory, SaveToMemoryBgrPutsEachPixelInThreeBytes) {
    Wq_Raster r = fromRGBA(2, 1, {10, 20, 30, 255, 40, 50, 60, 255});
    // Exactly two pixels of three bytes. The second pixel must start at offset 3, and the alpha of
    // 255 is dropped.
    Bytes out(6);
    ASSERT_EQ(r.SaveToMemory(out.data(), WQR_BGR), 0);
    EXPECT_EQ(out, (Bytes{30, 20, 10, 60, 50, 40}));
}

// Each call breaks one precondition and pins the message, the result or both. The last part checks
// that the constructor, which has no return value, reports the failure on stderr and leaves an
// empty raster.
TEST(RasterMemory, BadArgumentsAreRefused) {
    const Bytes block(16, 7);
    Wq_Raster r;
    int result;
    std::string said = captured(result, [&] { return r.LoadFromMemory(nullptr, 2, 2, WQR_RGBA); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(said, "Wq_Raster::LoadFromMemory() - Illegal function parameter values.\n");
    said = captured(result, [&] { return r.LoadFromMemory(block.data(), 0, 2, WQR_RGBA); });
    EXPECT_EQ(result, -1);
    said = captured(result, [&] { return r.LoadFromMemory(block.data(), 2, 2, 4); });
    EXPECT_EQ(said, "Wq_Raster::LoadFromMemory() - Unknown data format.\n");
    // A size whose byte count overflows an int is refused before allocation.
    said = captured(result, [&] { return r.LoadFromMemory(block.data(), 1 << 20, 1 << 20, WQR_RGBA); });
    // 2^20 x 2^20 is 2^40 pixels, or 2^42 bytes at four bytes each, while a 32-bit int ends at
    // 2^31 - 1.
    EXPECT_EQ(result, -1);
    EXPECT_NE(said.find("out of range"), std::string::npos);
    // None of the refused loads above may leave r with a half-built image. The save below also
    // relies on r being empty.
    EXPECT_FALSE(r.HasImage());

    Bytes out(16);
    said = captured(result, [&] { return r.SaveToMemory(out.data(), WQR_RGBA); });
    EXPECT_EQ(said, "Wq_Raster::SaveToMemory() - No image to save!\n");
    // The 16 bytes of block are exactly 2 x 2 RGBA pixels. With an image present, the save gets
    // past the "No image" check and reaches the check of the layout.
    Wq_Raster full = fromRGBA(2, 2, block);
    said = captured(result, [&] { return full.SaveToMemory(out.data(), 9); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(said, "Wq_Raster::SaveToMemory() - Unknown data format.\n");

    // Captured by hand because the raster must outlive the capture for the HasImage check below.
    // The text is searched rather than compared whole, since LoadFromMemory prints its own line
    // about the null block as well.
    testing::internal::CaptureStderr();
    Wq_Raster failed(nullptr, 2, 2, WQR_RGB);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Wq_Raster::Wq_Raster() - Error loading from memory block!\n"),
              std::string::npos);
    EXPECT_FALSE(failed.HasImage());
}

// The source pointer is the raster's own buffer, so the old pixels must stay readable until the
// new image has been made from them.
TEST(RasterMemory, ReloadingFromItsOwnPixelsIsSafe) {
    Wq_Raster r = fromRGBA(1, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // The first 6 bytes read as two RGB pixels.
    ASSERT_EQ(r.LoadFromMemory(r.GetData(), 1, 2, WQR_RGB), 0);
    // The buffer holds 1 to 8. Read as RGB, bytes 1, 2, 3 and 4, 5, 6 make the two pixels, and 7
    // and 8 are not used.
    EXPECT_EQ(pixelAt(r, 0, 0), (Bytes{1, 2, 3, 255}));
    EXPECT_EQ(pixelAt(r, 0, 1), (Bytes{4, 5, 6, 255}));
}

// Covers the copy constructor, the constructor from a pointer and assignment, first with an image
// and then with an empty or null source.
TEST(RasterMemory, CopiesAreIndependent) {
    Wq_Raster a = fromRGBA(1, 1, {1, 2, 3, 4});
    Wq_Raster b(a);
    Wq_Raster c(&a);
    Wq_Raster d;
    d = a;
    // Changed only after the copies are made: a copy sharing a's buffer would now show 99 in its
    // first byte.
    a.GetData()[0] = 99;
    for (Wq_Raster* r : {&b, &c, &d}) EXPECT_EQ(pixelAt(*r, 0, 0), (Bytes{1, 2, 3, 4}));
    Wq_Raster empty;
    // The cast picks the constructor that takes a raster pointer. A bare nullptr would also fit
    // the one that takes a file name.
    Wq_Raster fromEmpty(empty), fromNull(static_cast<const Wq_Raster*>(nullptr));
    EXPECT_FALSE(fromEmpty.HasImage());
    EXPECT_FALSE(fromNull.HasImage());
    // d still holds a pixel here, so assigning an empty raster has to drop the old image.
    d = empty;
    EXPECT_FALSE(d.HasImage());
}

TEST(RasterMemory, AccessorsAndRelease) {
    Wq_Raster r = fromRGBA(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_TRUE(r.HasImage());
    // The arguments are row, column and channel, the reverse of pixelAt's x before y. Row 0,
    // column 1, channel 2 is byte 1 * 4 + 2 = 6 of the buffer, which holds 7.
    EXPECT_EQ(r.GetByte(0, 1, 2), 7);
    // Outside the image reads as 0 rather than past the buffer.
    EXPECT_EQ(r.GetByte(1, 0, 0), 0);
    EXPECT_EQ(r.GetByte(0, 2, 0), 0);
    EXPECT_EQ(r.GetByte(0, 0, 4), 0);
    EXPECT_EQ(r.GetByte(-1, 0, 0), 0);
    r.FreeImage();
    EXPECT_FALSE(r.HasImage());
    EXPECT_EQ(r.GetData(), nullptr);
    EXPECT_EQ(r.GetWidth(), 0);
    EXPECT_EQ(r.GetHeight(), 0);
}

// All four bytes are reversed, alpha included, so RGBA becomes ABGR in place. On an empty raster
// the call does nothing.
TEST(RasterMemory, SwapPixelBytesReversesEachPixel) {
    Wq_Raster r = fromRGBA(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    r.SwapPixelBytes();
    EXPECT_EQ(pixelAt(r, 0, 0), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(pixelAt(r, 1, 0), (Bytes{8, 7, 6, 5}));
    Wq_Raster empty;
    empty.SwapPixelBytes();
    EXPECT_FALSE(empty.HasImage());
}

// ---------------------------------------------------------------- blank images

TEST(RasterBlank, FillsWithTheColourForRGBAndRGBA) {
    const float colour[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    Wq_Raster rgba;
    ASSERT_EQ(rgba.BuildBlankImage(3, 2, colour, WQR_RGBA), 0);
    // Channels are scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and is stored as 127,
    // and 0.25 gives 63.75 and is stored as 63.
    EXPECT_EQ(pixelAt(rgba, 2, 1), (Bytes{255, 127, 0, 63}));

    Wq_Raster rgb(3, 2, colour, WQR_RGB);
    EXPECT_EQ(rgb.GetWidth(), 3);
    // A blank RGB image is opaque.
    EXPECT_EQ(pixelAt(rgb, 0, 0), (Bytes{255, 127, 0, 255}));

    Wq_Raster none;
    // A null colour gives zero in all four channels, alpha included. Later tests use this as their
    // blank starting image.
    ASSERT_EQ(none.BuildBlankImage(2, 2, nullptr, WQR_RGBA), 0);
    EXPECT_EQ(pixelAt(none, 1, 1), (Bytes{0, 0, 0, 0}));

    // Colours outside 0..1 saturate.
    const float wild[4] = {2.0f, -1.0f, 0.5f, 9.0f};
    // Builds over the 2 x 2 image that none already holds. 2.0 and 9.0 become 255, and -1.0
    // becomes 0.
    ASSERT_EQ(none.BuildBlankImage(1, 1, wild, WQR_RGBA), 0);
    EXPECT_EQ(pixelAt(none, 0, 0), (Bytes{255, 0, 127, 255}));
    // Not a number is black rather than whatever a float-to-byte cast makes of it.
    const float nan = std::nanf("");
    const float odd[4] = {nan, 1.0f, nan, nan};
    ASSERT_EQ(none.BuildBlankImage(1, 1, odd, WQR_RGBA), 0);
    EXPECT_EQ(pixelAt(none, 0, 0), (Bytes{0, 255, 0, 0}));
}

TEST(RasterBlank, OtherLayoutsFallBackToRGBAndBadSizesFail) {
    const float colour[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    Wq_Raster r;
    int result;
    // The fallback is a warning and not a failure: the result is 0 and an image is built. The
    // colour's alpha is 0, so the 255 expected below shows that the RGB rule was applied.
    std::string said = captured(result, [&] { return r.BuildBlankImage(1, 1, colour, WQR_ABGR); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said,
              "Wq_Raster::BuildBlankImage() - Warning: Pre-creating a buffer only supports RGB or "
              "RGBA format.\n\tassuming WQR_RGB.\n");
    EXPECT_EQ(pixelAt(r, 0, 0), (Bytes{0, 255, 0, 255}));

    // 100000 x 1 is a small image, so it is refused for the length of its side and not for its
    // byte count. 60000 x 60000 is 3.6 billion pixels, more than a 32-bit int can hold.
    for (auto size : {std::pair<int, int>{0, 4}, {4, -1}, {100000, 1}, {60000, 60000}}) {
        said = captured(result, [&] { return r.BuildBlankImage(size.first, size.second, colour, WQR_RGB); });
        EXPECT_EQ(result, -1);
        // r held the 1 x 1 image when the loop began, so a refused size also drops the old image.
        // Contrast LoadFromFile, which keeps it when the requested type does not match.
        EXPECT_FALSE(r.HasImage());
    }
}

// ---------------------------------------------------------------- copying in

TEST(RasterWriteToImage, TruncatesAWideSourceAndStridesByItsFullWidth) {
    Wq_Raster r(4, 4, nullptr, WQR_RGBA);
    Bytes source;
    // Source pixel i has i as its red byte, so the red value found in the image tells which source
    // pixel was copied there.
    for (int i = 0; i < 16; ++i) source.insert(source.end(), {static_cast<unsigned char>(i), 0, 0, 200});
    int result;
    // Starting at column 2 of a 4-wide image leaves room for two of the four source columns.
    std::string said = captured(result, [&] { return r._WriteToImageBuffer(2, 0, source.data(), 4, 4, WQR_RGBA); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said,
              "Wq_Raster::_WriteToImageBuffer() - WARNING: Source data width (4) exceeds available "
              "dest data width (2).  Truncating.\n");
    // Two columns copied; the second image row starts at source pixel 4.
    EXPECT_EQ(pixelAt(r, 2, 0), (Bytes{0, 0, 0, 200}));
    EXPECT_EQ(pixelAt(r, 3, 0), (Bytes{1, 0, 0, 200}));
    EXPECT_EQ(pixelAt(r, 2, 1), (Bytes{4, 0, 0, 200}));
    // Source row 3, column 1 is pixel 3 * 4 + 1 = 13. Stepping by the truncated width of 2 would
    // land on 3 * 2 + 1 = 7 instead.
    EXPECT_EQ(pixelAt(r, 3, 3), (Bytes{13, 0, 0, 200}));
    // Columns left of the origin keep the blank value.
    EXPECT_EQ(pixelAt(r, 1, 1), (Bytes{0, 0, 0, 0}));

    // Row 3 is the last row of the image, so one of the two source rows fits.
    said = captured(result, [&] { return r._WriteToImageBuffer(0, 3, source.data(), 1, 2, WQR_RGBA); });
    EXPECT_EQ(said,
              "Wq_Raster::_WriteToImageBuffer() - WARNING: Source data height (2) exceeds available "
              "dest data height (1).  Truncating.\n");
    // Entirely outside: nothing written, nothing read past the image.
    said = captured(result, [&] { return r._WriteToImageBuffer(9, 9, source.data(), 4, 4, WQR_RGBA); });
    EXPECT_EQ(result, 0);
    // A negative source size copies nothing, whatever the other side holds.
    const Bytes before(r.GetData(), r.GetData() + 4 * 4 * 4);
    // The pair of two negatives matters: its product is positive, so a test of width times height
    // alone would let it through.
    for (auto size : {std::pair<int, int>{-3, 4}, {4, -3}, {-1, -1}}) {
        said = captured(result, [&] {
            return r._WriteToImageBuffer(0, 0, source.data(), size.first, size.second, WQR_RGBA);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Bytes(r.GetData(), r.GetData() + 4 * 4 * 4), before);
    }
}

TEST(RasterWriteToImage, RGBSourcesAreThreeBytesAPixelAndOpaque) {
    Wq_Raster r(3, 1, nullptr, WQR_RGBA);
    const Bytes source = {1, 2, 3, 4, 5, 6};
    // The source advances three bytes a pixel while the image advances four, so the second pixel
    // starts at source byte 3. The blank image had alpha 0, so the 255 below comes from this
    // write.
    ASSERT_EQ(r._WriteToImageBuffer(1, 0, source.data(), 2, 1, WQR_RGB), 0);
    EXPECT_EQ(pixelAt(r, 1, 0), (Bytes{1, 2, 3, 255}));
    EXPECT_EQ(pixelAt(r, 2, 0), (Bytes{4, 5, 6, 255}));
}

// Refusals here return 1, not the -1 of LoadFromMemory and BuildBlankImage, so callers must not
// test for a negative value alone.
TEST(RasterWriteToImage, RefusesBadRequestsWithResultOne) {
    const Bytes source(16);
    Wq_Raster empty;
    Wq_Raster r(2, 2, nullptr, WQR_RGBA);
    int result;
    std::string said = captured(result, [&] { return r._WriteToImageBuffer(-1, 0, source.data(), 1, 1, WQR_RGBA); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(said,
              "Wq_Raster::_WriteToImageBuffer() - ERROR: Illegal destination origin values or no "
              "source buffer.\n\tNo data copied.\n");
    said = captured(result, [&] { return r._WriteToImageBuffer(0, 0, nullptr, 1, 1, WQR_RGBA); });
    EXPECT_EQ(result, 1);
    said = captured(result, [&] { return empty._WriteToImageBuffer(0, 0, source.data(), 1, 1, WQR_RGBA); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(said.find("Tried to write to a non-existant buffer"), std::string::npos);
    // BGR is a layout LoadFromMemory accepts, but this call takes RGB and RGBA only.
    said = captured(result, [&] { return r._WriteToImageBuffer(0, 0, source.data(), 1, 1, WQR_BGR); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(said,
              "Wq_Raster::_WriteToImageBuffer() - ERROR: source data type must be WQR_RGB or "
              "WQR_RGBA.\n");
}

// ---------------------------------------------------------------- halve, key

TEST(RasterHalve, AveragesTwoByTwoBlocks) {
    // 4 x 2 source: two 2x2 blocks.
    Wq_Raster source = fromRGBA(4, 2, {0, 0, 0, 0,     10, 20, 30, 40,  100, 100, 100, 100, 101, 101, 101, 101,
                                       1, 1, 1, 1,     2, 3, 4, 5,      102, 102, 102, 102, 103, 103, 103, 103});
    // Halve fills an image the caller has already built; it does not create one, as the empty
    // destination in the next test shows.
    Wq_Raster half(2, 1, nullptr, WQR_RGBA);
    ASSERT_EQ(source.Halve(half), 0);
    // Each channel is the sum of four pixels divided by 4, with the fraction dropped. Red is (0 +
    // 10 + 1 + 2) / 4 = 3.25, stored as 3, and alpha is (0 + 40 + 1 + 5) / 4 = 11.5, stored as 11.
    EXPECT_EQ(pixelAt(half, 0, 0), (Bytes{3, 6, 8, 11}));
    // The sum 100 + 101 + 102 + 103 = 406 does not fit a byte, so the addition must use a wider
    // type. 406 / 4 = 101.5 is stored as 101.
    EXPECT_EQ(pixelAt(half, 1, 0), (Bytes{101, 101, 101, 101}));

    // An odd size drops the last row and column.
    Wq_Raster odd(5, 3, nullptr, WQR_RGBA);
    // 5 / 2 and 3 / 2 in whole numbers give 2 x 1.
    Wq_Raster oddHalf(2, 1, nullptr, WQR_RGBA);
    EXPECT_EQ(odd.Halve(oddHalf), 0);
}

TEST(RasterHalve, RefusesADestinationMoreThanHalfAsLarge) {
    Wq_Raster source(4, 4, nullptr, WQR_RGBA);
    // The limit for a 4 x 4 source is 2 x 2. The first two destinations exceed it by one column or
    // one row, and the third has no image at all.
    Wq_Raster tooWide(3, 2, nullptr, WQR_RGBA), tooHigh(2, 3, nullptr, WQR_RGBA), none;
    int result;
    for (Wq_Raster* d : {&tooWide, &tooHigh, &none}) {
        std::string said = captured(result, [&] { return source.Halve(*d); });
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(said.empty());
    }
}

TEST(RasterKey, SetTransparentKeysExactlyTheMatchingColour) {
    Wq_Raster r = fromRGBA(3, 1, {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 1, 255});
    // The first pixel matches black and its alpha drops from 255 to 0. The third differs by 1 in
    // blue alone and must stay opaque, so the match has no tolerance.
    ASSERT_EQ(r.SetTransparent(0, 0, 0, 0), 0);
    EXPECT_EQ(r.GetByte(0, 0, 3), 0);
    EXPECT_EQ(r.GetByte(0, 1, 3), 255);
    EXPECT_EQ(r.GetByte(0, 2, 3), 255);

    Wq_Raster empty;
    int result;
    std::string said = captured(result, [&] { return empty.SetTransparent(0, 0, 0, 0); });
    EXPECT_EQ(said, "Wq_Raster::SetTransparent() - ERROR: No image to operate on!\n");
}

// ---------------------------------------------------------------- detection

class RasterDetect : public ScratchFolder {};

TEST_F(RasterDetect, SniffsEachMagicEvenInShortFiles) {
    struct Case {
        // A std::string can hold zero bytes. The TIFF entries pass their length of 4 because
        // construction from a plain literal would stop at the first zero.
        std::string bytes;
        int type;  // what FindRasterType answers
    } cases[] = {
        {"P1\n", Wq_Raster::PPM1},
        {"P2\n", Wq_Raster::PPM2},
        {"P3\n", Wq_Raster::PPM3},
        {"P4\n", Wq_Raster::PPM4},
        {"P5\n", Wq_Raster::PPM5},
        {"P6\n", Wq_Raster::PPM6},
        {"P7\n", 0},
        {"\xFF\xD8\xFF\xE0", Wq_Raster::JPEG},
        {"\xFF\xD8\xFF\xE1", Wq_Raster::JPEG},
        {"\xFF\xD8\xFF\xE2", Wq_Raster::JPEG},
        {"\xFF\xD8\xFF\xDB", 0},
        {"GIF89a", 0},
        {std::string("MM\0*", 4), Wq_Raster::TIFF_MM},
        {std::string("II*\0", 4), Wq_Raster::TIFF_II},
        {std::string("MM\0+", 4), Wq_Raster::TIFF_MM},  // BigTIFF
        {std::string("II+\0", 4), Wq_Raster::TIFF_II},
        {std::string("MM+\0", 4), 0},
        {"RGBQZV\n", Wq_Raster::RGB_QZV},
        {"\x01\xDA", Wq_Raster::IRIS_RGB},
        {"%% TDR", 0},
        {"", 0},
        {"hello", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // The index goes up only after the trace has recorded it, so the number in a failure
        // message is also the number in the file name.
        std::string path = file("sniff" + std::to_string(n++), c.bytes);
        EXPECT_EQ(Wq_Raster::FindRasterType(path.c_str()), c.type);
    }
    int result;
    std::string said = captured(result, [&] { return Wq_Raster::FindRasterType((dir + "/absent").c_str()); });
    // 0 is also the answer for an unrecognised file, so only the message tells a file that cannot
    // be opened from one of unknown type.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said, "Wq_Raster::FindRasterType() - Error opening file: " + dir + "/absent\n");
}

TEST_F(RasterDetect, LoadFromFileReportsCompiledOutAndUnknownTypes) {
    // FindRasterType answers 0 for GIF and TDR files, yet LoadFromFile names them, so it must tell
    // them apart from other unknown files. The P4 file is recognised and fails one step later, in
    // its reader.
    struct Case {
        std::string bytes;
        std::string message;
    } cases[] = {
        {"GIF89a", "Wq_Raster::LoadFromFile() - GIF support compiled out.\n"},
        {"%% TDR scalar", "Wq_Raster::LoadFromFile() - TDR Scalar support compiled out.\n"},
        {"P4\n1 1\n\x80", "Wq_Raster::_ReadPPM4() - Reading PPM4 files is currently unimplemented.\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = file("type" + std::to_string(n++), c.bytes);
        Wq_Raster r;
        int result;
        std::string said = captured(result, [&] { return r.LoadFromFile(path.c_str()); });
        EXPECT_EQ(result, -1);
        // The whole of stderr is compared, so a second line from a caller further up would fail
        // the test too.
        EXPECT_EQ(said, c.message);
    }
    std::string path = file("unknown", "just text");
    Wq_Raster r;
    int result;
    std::string said = captured(result, [&] { return r.LoadFromFile(path.c_str()); });
    EXPECT_EQ(said, "Wq_Raster::LoadFromFile() - Unknown file type for " + path + "\n");
    // A missing file fails without a message of LoadFromFile's own; the
    // constructor adds its own line and leaves no image.
    said = captured(result, [&] { return r.LoadFromFile((dir + "/absent").c_str()); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(said, "");
    testing::internal::CaptureStderr();
    Wq_Raster failed((dir + "/absent").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Wq_Raster::Wq_Raster() - Error loading file: " + dir + "/absent\n");
    EXPECT_FALSE(failed.HasImage());
}

TEST_F(RasterDetect, ARequestedTypeMismatchLeavesTheOldImage) {
    std::string jpeg = std::string(TETHYRA_TESTDATA) + "/pillow/Tests/images/hopper.jpg";
    // A pixel that the JPEG load would replace, to show below whether the old image survived.
    Wq_Raster r = fromRGBA(1, 1, {9, 8, 7, 6});
    int result;
    std::string said = captured(result, [&] { return r.LoadFromFile(jpeg.c_str(), Wq_Raster::PPM6); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(said, "Wq_Raster::LoadFromFile() - Error file " + jpeg + " is not of the requested type.\n");
    // The type has to be checked before the old image is released.
    EXPECT_EQ(pixelAt(r, 0, 0), (Bytes{9, 8, 7, 6}));
    // The same check guards the size query.
    int w = 0, h = 0;
    said = captured(result, [&] { return r.GetSize(jpeg.c_str(), w, h, Wq_Raster::TIFF_II); });
    EXPECT_NE(result, 0);
    EXPECT_NE(said.find("is not of the requested type"), std::string::npos);
}

TEST_F(RasterDetect, SizeQueryExistsOnlyForJpegAndTiff) {
    struct Case {
        std::string bytes;
        std::string message;
    } cases[] = {
        {"P6\n1 1\n255\nabc", "Wq_Raster::_sizePPM6 not yet implemented!\n"},
        {"P2\n1 1\n255\n7", "Wq_Raster::_sizePPM2 not yet implemented!\n"},
        {"RGBQZV\n1 1\nx", "Wq_Raster::_sizeRGBQZV not yet implemented!\n"},
        {"\x01\xDA", "Wq_Raster::_sizeIrisRGB not yet implemented!\n"},
        {"GIF89a", "Wq_Raster::GetSize() - GIF support compiled out.\n"},
        {"%% TDR", "Wq_Raster::GetSize() - TDR Scalar support compiled out.\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = file("size" + std::to_string(n++), c.bytes);
        Wq_Raster r;
        // w and h are left unset because each query is expected to fail and the test never reads
        // them.
        int w, h, result;
        std::string said = captured(result, [&] { return r.GetSize(path.c_str(), w, h); });
        EXPECT_NE(result, 0);
        EXPECT_EQ(said, c.message);
    }
    std::string path = file("sizeUnknown", "nothing");
    Wq_Raster r;
    int w, h, result;
    std::string said = captured(result, [&] { return r.GetSize(path.c_str(), w, h); });
    EXPECT_NE(result, 0);
    EXPECT_EQ(said, "Wq_Raster::GetSize() - Unknown file type for " + path + "\n");
    // In a TIFF header, bytes 4 to 7 give the offset of the first directory. Here, in
    // little-endian order, it is 2^31 - 1, far past the end of this 8-byte file, so the type is
    // recognised but the read fails.
    std::string brokenTiff = file("broken.tif", std::string("II*\0\xff\xff\xff\x7f", 8));
    said = captured(result, [&] { return r.GetSize(brokenTiff.c_str(), w, h); });
    EXPECT_NE(result, 0);
    // Searched rather than compared whole, so that other text on stderr does not fail the test.
    EXPECT_NE(said.find("Wq_Raster::_sizeTIFF() - Error reading TIFF file.\n"), std::string::npos);
}

// Calls the readers directly, without the type detection of LoadFromFile. Their messages differ
// from the ones it prints for the same formats.
TEST(RasterCompiledOut, EntryPointsSaySo) {
    Wq_Raster r;
    int result;
    std::string said = captured(result, [&] { return r._ReadGIF("a.gif"); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(said,
              "Unable to load: `a.gif' as GIF file.\nGIF support has been compiled out of the "
              "Wq_Raster library.\n");
    // Starts like a real GIF, yet is refused all the same. The message names no file because the
    // data comes from memory.
    const unsigned char bytes[4] = {'G', 'I', 'F', '8'};
    said = captured(result, [&] { return r._DecodeGIF(bytes, sizeof bytes); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(said,
              "Unable to decode GIF file.\nGIF support has been compiled out of the Wq_Raster "
              "library.\n");
    said = captured(result, [&] { return r._ReadTDRScalar("x.tdr"); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(said,
              "Unable to load: x.tdr as TDRScalar file.\nTDRScalar support has been compiled out of "
              "the Wq_Raster library.\n");
}

}  // namespace
