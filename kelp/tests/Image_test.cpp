/*
 * Checks kelp::Image against reference pixels, damaged input and failing writes. Pictures come
 * from the test data folder or from bytes in memory, and topDown and fromTop turn the raster's
 * bottom-up rows into the top-down order of the reference values. Saved pictures go to a temporary
 * folder, where they are loaded back or compared with their earlier bytes. A failed load must
 * leave the previous raster in place, and a save that runs out of room must leave the previous
 * file.
 */
#include "kelp/Image.h"

#include "support/TempFolder.h"
#include "tests/support/ReplacingWrites.h"
#include "wq/RasterMd5.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string pillow = std::string(TETHYRA_TESTDATA) + "/pillow/Tests/images/";

// Pixels as files list them: rows top to bottom, RGB (or RGBA) interleaved.
std::vector<unsigned char> topDown(const kelp::Image& image, bool alpha) {
    std::vector<unsigned char> out;
    const auto& raster = *image.GetRaster();
    // Row 0 is the bottom of the picture, so the walk starts at the last row. The test compares
    // before it decrements, so a height of 3 visits 2, 1, 0 and the unsigned index is not used
    // after it wraps.
    for (std::size_t j = raster.height(); j-- > 0;)
        for (std::size_t x = 0; x < raster.width(); ++x) {
            const kelp::Pixel& p = raster.row(j)[x];
            out.push_back(p.r);
            out.push_back(p.g);
            out.push_back(p.b);
            if (alpha)
                out.push_back(p.a);
        }
    return out;
}

// Pixel at (x, y) with y counted from the top, as the published values are.
kelp::Pixel fromTop(const kelp::Image& image, std::size_t x, std::size_t y) {
    const auto& raster = *image.GetRaster();
    // With 128 rows, y = 0 reads row 127 and y = 127 reads row 0. A y at or above the height would
    // wrap the unsigned subtraction.
    return raster.row(raster.height() - 1 - y)[x];
}

struct TempDir : TempFolder {
    TempDir() : TempFolder("kelp_image_") {}
};

}  // namespace

TEST(Image, LoadsTiffFilesToThePublishedPixels) {
    // One digest serves all three files: the pixels must come out the same whatever the
    // compression or TIFF variant.
    for (const char* name : {"hopper.tif", "hopper_lzw.tif", "hopper_bigtiff.tif"}) {
        kelp::Image image;
        ASSERT_TRUE(image.Load(pillow + name)) << name << ": " << image.GetError();
        EXPECT_EQ(image.GetWidth(), 128u);
        EXPECT_EQ(image.GetHeight(), 128u);
        EXPECT_EQ(rasterMd5(topDown(image, false)), "bb601b90959df7a3994a52ecf2d8cc9f") << name;
        EXPECT_EQ(fromTop(image, 0, 0), kelp::Pixel(20, 21, 67, 255)) << name;
        EXPECT_EQ(fromTop(image, 64, 64), kelp::Pixel(173, 70, 55, 255)) << name;
    }
    // Big-endian RGBA with transparency.
    kelp::Image rgba;
    ASSERT_TRUE(rgba.Load(pillow + "pil136.tiff")) << rgba.GetError();
    EXPECT_EQ(rgba.GetWidth(), 55u);
    EXPECT_EQ(rgba.GetHeight(), 43u);
    // Alpha is part of this digest, so a loader that forced the picture opaque would fail even
    // with the right colours.
    EXPECT_EQ(rasterMd5(topDown(rgba, true)), "9593beb8ab667cfe6f882452865eda23");
    EXPECT_EQ(fromTop(rgba, 0, 0), kelp::Pixel(0, 0, 0, 0));
    // A JPEG-compressed TIFF.
    kelp::Image jpegTiff;
    ASSERT_TRUE(jpegTiff.Load(pillow + "hopper_jpg.tif")) << jpegTiff.GetError();
    // Lossy compression moves this corner off the 20, 21, 67 of hopper.tif, so the file has values
    // of its own.
    EXPECT_EQ(fromTop(jpegTiff, 0, 0), kelp::Pixel(20, 20, 70, 255));
    EXPECT_EQ(fromTop(jpegTiff, 64, 64), kelp::Pixel(173, 70, 55, 255));
}

TEST(Image, LoadsJpegFilesToThePublishedPixels) {
    kelp::Image image;
    ASSERT_TRUE(image.Load(pillow + "hopper.jpg")) << image.GetError();
    EXPECT_EQ(image.GetWidth(), 128u);
    // The digest differs from that of the TIFF files although both pixels sampled below agree with
    // them, as JPEG alters other pixels.
    EXPECT_EQ(rasterMd5(topDown(image, false)), "a66cca1f1c445a08f537fabaa463025e");
    EXPECT_EQ(fromTop(image, 0, 0), kelp::Pixel(20, 21, 67, 255));
    EXPECT_EQ(fromTop(image, 64, 64), kelp::Pixel(173, 70, 55, 255));

    kelp::Image grey;
    ASSERT_TRUE(grey.Load(pillow + "hopper_gray.jpg")) << grey.GetError();
    // The single grey value must be repeated in red, green and blue, with alpha opaque.
    EXPECT_EQ(fromTop(grey, 0, 0), kelp::Pixel(26, 26, 26, 255));
    EXPECT_EQ(fromTop(grey, 64, 64), kelp::Pixel(99, 99, 99, 255));
}

TEST(Image, FormatIsToldByContentNotByName) {
    TempDir dir;
    const auto misnamed = dir.path / "really_a_tiff.jpg";
    std::filesystem::copy_file(pillow + "hopper.tif", misnamed);
    kelp::Image image;
    // A loader that picked its decoder by the extension would hand TIFF data to the JPEG decoder
    // and fail here.
    ASSERT_TRUE(image.Load(misnamed.string())) << image.GetError();
    EXPECT_EQ(fromTop(image, 0, 0), kelp::Pixel(20, 21, 67, 255));
}

TEST(Image, BadInputFailsAndKeepsTheOldRaster) {
    kelp::Image image;
    ASSERT_TRUE(image.Load(pillow + "hopper.tif"));
    // The comparison at the end is of pointers, so even equal pixels in a new raster would count
    // as a change.
    const auto before = image.GetRaster();
    EXPECT_FALSE(image.Load(pillow + "no_such_file.png"));
    EXPECT_FALSE(image.Load(pillow + "hopper.ppm"));  // not a format of ours
    EXPECT_FALSE(image.GetError().empty());
    // Truncated files of every format.
    for (const char* name : {"hopper.jpg", "hopper.tif"}) {
        std::ifstream in(pillow + name, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // The first third still holds the signature, so the format is recognised before the data
        // runs out. The raster check at the end covers these loads too.
        bytes.resize(bytes.size() / 3);
        image.LoadFromMemory(bytes.data(), bytes.size());
    }
    const std::uint8_t pngHead[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    EXPECT_FALSE(image.LoadFromMemory(pngHead, sizeof pngHead));
    // A TIFF header that claims a huge image.
    EXPECT_FALSE(image.LoadFromMemory(reinterpret_cast<const std::uint8_t*>("II*\0\0\0\0\0"), 8));
    EXPECT_EQ(image.GetRaster(), before);
}

TEST(Image, TiffWithDamagedImageDataFails) {
    // Whole files whose compressed strips are overwritten in the middle:
    // the codecs report the damage, some then go on with blank rows.
    for (const char* name : {"hopper_lzw.tif", "hopper_jpg.tif", "tiff_16bit_RGBa.tiff"}) {
        std::ifstream in(pillow + name, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // Guarantees that the overwritten range lies inside the file: at 1201 bytes it covers
        // offsets 400 to 799.
        ASSERT_GT(bytes.size(), 1200u) << name;
        std::fill_n(bytes.begin() + bytes.size() / 3, 400, 0xFF);
        kelp::Image image;
        EXPECT_FALSE(image.LoadFromMemory(bytes.data(), bytes.size())) << name;
        // The image started without a raster, so a partly decoded one that was kept would show
        // here.
        EXPECT_FALSE(image.GetRaster()) << name;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(image.GetError().rfind("TIFF: ", 0), 0u) << name << ": " << image.GetError();
    }
}

TEST(Image, SavesByExtensionAndReadsBackTheSamePixels) {
    TempDir dir;
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(5, 3);
    // Red follows the column, green the row, and alpha falls from 255 to 251, so flipped rows,
    // swapped red and green or lost alpha all change some pixel. The largest products are 200 and
    // fit a byte.
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 5; ++i)
            raster->row(j)[i] = kelp::Pixel(std::uint8_t(i * 50), std::uint8_t(j * 100), 7,
                                            std::uint8_t(255 - i));
    kelp::Image image(raster);
    // The upper-case name shows that the case of the extension does not matter.
    for (const char* name : {"out.png", "out.TIF", "out.tiff"}) {
        const std::string path = (dir.path / name).string();
        ASSERT_TRUE(image.Save(path)) << name << ": " << image.GetError();
        kelp::Image back;
        ASSERT_TRUE(back.Load(path)) << back.GetError();
        EXPECT_EQ(back.GetWidth(), 5u);
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t i = 0; i < 5; ++i)
                EXPECT_EQ(back.GetRaster()->row(j)[i], raster->row(j)[i]) << name;
    }
    // JPEG is lossy and has no alpha: close colours, opaque.
    const std::string jpeg = (dir.path / "out.jpg").string();
    auto flat = std::make_shared<kelp::Raster<kelp::Pixel>>(16, 16);
    // A flat colour leaves JPEG little to distort, so a tolerance of 4 is enough, while alpha 40
    // must come back as 255.
    flat->fill(kelp::Pixel(30, 200, 90, 40));
    ASSERT_TRUE(kelp::Image(flat).Save(jpeg));
    kelp::Image back;
    ASSERT_TRUE(back.Load(jpeg));
    EXPECT_EQ(back.GetRaster()->row(3)[5].a, 255);
    EXPECT_NEAR(back.GetRaster()->row(3)[5].g, 200, 4);
    EXPECT_NEAR(back.GetRaster()->row(3)[5].r, 30, 4);

    // Neither an unknown extension nor an image without a raster may leave a file, which the count
    // below also checks.
    EXPECT_FALSE(image.Save((dir.path / "out.bmp").string()));
    EXPECT_FALSE(kelp::Image().Save((dir.path / "empty.png").string()));
    // Nothing but the saved files is left behind.
    int count = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path)) {
        (void)entry;
        ++count;
    }
    // These are out.png, out.TIF, out.tiff and out.jpg, with names told apart by case.
    EXPECT_EQ(count, 4);
}

// Pictures are written as every file of ours is.
TEST(Image, SavesWriteAsAnOrdinaryOpenWould) {
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(4, 2);
    raster->fill(kelp::Pixel(30, 200, 90, 255));
    kelp::Image image(raster);
    for (const char* extension : {".png", ".jpg", ".tif"})
        expectWritesAsAnOrdinaryOpen(std::string("kelp::Image::Save ") + extension, extension,
                                     [&image](const std::string& path) { return image.Save(path); });
    TempDir dir;
    const auto locked = dir.path / "locked.png";
    std::ofstream(locked) << "old";
    std::filesystem::permissions(locked, std::filesystem::perms(0444));
    // Mode bits do not stop a superuser, so the expected refusal depends on the process lacking
    // that override. Being declared after dir, this object is destroyed before it.
    NoFileOverride asAUser;
    EXPECT_FALSE(image.Save(locked.string()));
    EXPECT_EQ(image.GetError(), "cannot write " + locked.string() + ": Permission denied");
}

TEST(Image, SaveThatRunsOutOfRoomFailsAndKeepsTheOldFile) {
    TempDir dir;
    auto noise = std::make_shared<kelp::Raster<kelp::Pixel>>(64, 64);
    // The fixed seed and the unsigned wraparound give the same noise on every run, and noise
    // compresses poorly, so each format has plenty to write.
    unsigned seed = 1;
    for (kelp::Pixel& p : *noise) {
        seed = seed * 1103515245u + 12345u;
        p = kelp::Pixel(std::uint8_t(seed >> 24), std::uint8_t(seed >> 16),
                        std::uint8_t(seed >> 8), std::uint8_t(seed));
    }
    const kelp::Image image(noise);
    for (const char* name : {"full.png", "full.jpg", "full.tif"}) {
        const std::string path = (dir.path / name).string();
        ASSERT_TRUE(image.Save(path)) << name << ": " << image.GetError();
        const auto size = std::filesystem::file_size(path);
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> before((std::istreambuf_iterator<char>(in)), {});
        // The same save where the file may not grow to its full size (a
        // full disk): the last bytes written, the file's end, are refused,
        // and the error says so.
        const auto saveWithoutRoom = [&] {
            // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
            // signal ignored the write fails with an error instead, and Save gets to report it.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(size - 1), rlim_t(size - 1)};
            // This lowers the hard limit too, which an ordinary process cannot raise again, so it
            // must happen only in the child process that EXPECT_EXIT starts.
            setrlimit(RLIMIT_FSIZE, &limit);
            const bool saved = image.Save(path);
            // The status is 0 only if the save failed and its error names the size limit. _exit
            // skips the exit handlers and stream flushing that belong to the parent.
            _exit(!saved && image.GetError().find("File too large") != std::string::npos ? 0 : 1);
        };
        EXPECT_EXIT(saveWithoutRoom(), ::testing::ExitedWithCode(0), "") << name;
        std::ifstream after(path, std::ios::binary);
        EXPECT_TRUE(std::vector<char>((std::istreambuf_iterator<char>(after)), {}) == before)
            << name << " was replaced";
    }
    int count = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path)) {
        (void)entry;
        ++count;
    }
    // One file for each name: a refused save must not leave a partial file beside the old one.
    EXPECT_EQ(count, 3);
}
