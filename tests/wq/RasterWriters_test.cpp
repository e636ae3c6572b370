// Writing rasters: every written form reads back as written (JPEG within a
// tolerance), EPS text is exact, and saving never leaves a half-written
// file or damages the file it replaces.
#include "wq/Wq_Raster.h"

#include "tests/wq/ScratchFolder.h"
#include "tests/support/ReplacingWrites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

// TETHYRA_TESTDATA has to be a string macro set by the build. The two hopper tests load their
// pictures from here and stop at HasImage() when the file can't be loaded.
const std::string kWriterImages = std::string(TETHYRA_TESTDATA) + "/pillow/Tests/images/";

// A picture with smooth areas, edges and noise, and alpha that varies.
Wq_Raster testPicture(int w, int h) {
    // The fixed seed gives the same alpha bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    Bytes pixels(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            // Red ramps from 0 at the left to 255 at the right: for w = 5 the columns hold 0, 63,
            // 127, 191 and 255. The max() keeps a picture one pixel wide from dividing by zero;
            // green does the same by row.
            p[0] = static_cast<unsigned char>(x * 255 / std::max(w - 1, 1));
            p[1] = static_cast<unsigned char>(y * 255 / std::max(h - 1, 1));
            // Blocks of 4 x 4 pixels alternate between 30 and 200, which gives sharp edges in both
            // directions.
            p[2] = static_cast<unsigned char>((x / 4 + y / 4) % 2 ? 200 : 30);
            p[3] = static_cast<unsigned char>(random());
        }
    Wq_Raster r;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return a picture.
    EXPECT_EQ(r.LoadFromMemory(pixels.data(), w, h, WQR_RGBA), 0);
    return r;
}

// Same R, G, B everywhere, and alpha 255 in the copy read back.
void expectSameOpaqueColours(const Wq_Raster& written, const Wq_Raster& read) {
    // The sizes are settled first, since the loops take their bounds from one picture and index
    // both. A failed ASSERT leaves just this helper, at the first wrong byte, and the calling test
    // goes on.
    ASSERT_EQ(read.GetWidth(), written.GetWidth());
    ASSERT_EQ(read.GetHeight(), written.GetHeight());
    for (int y = 0; y < read.GetHeight(); ++y)
        for (int x = 0; x < read.GetWidth(); ++x) {
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(read.GetByte(y, x, k), written.GetByte(y, x, k))
                    << "at " << x << "," << y << " channel " << k;
            // The alpha that was written is not compared: testPicture makes it random, while the
            // copy has to be opaque throughout.
            ASSERT_EQ(read.GetByte(y, x, 3), 255);
        }
}

// Runs saves with stderr captured, so a test can check both the result and the message.
class RasterWriter : public ScratchFolder {
protected:
    int save(Wq_Raster& r, const std::string& name, int type) {
        // The capture is ended before returning, so that the next save can start its own. The text
        // in "said" is replaced by each save; in ASSERT_EQ(save(...), 0) << said it is read after
        // the save has run, and only on failure.
        testing::internal::CaptureStderr();
        int result = r.SaveToFile((dir + "/" + name).c_str(), type);
        said = testing::internal::GetCapturedStderr();
        return result;
    }
    std::string said;
};

// Pictures written through a stream (PPM) and by name (TIFF) alike.
TEST_F(RasterWriter, WritesAsAnOrdinaryOpenWould) {
    Wq_Raster picture = testPicture(5, 4);
    for (const auto& [type, extension] : {std::pair{int(Wq_Raster::PPM6), ".ppm"},
                                          std::pair{int(Wq_Raster::TIFF_II), ".tif"}}) {
        testing::internal::CaptureStderr();
        // The init-capture "type = type" is needed because a C++17 lambda cannot capture a
        // structured binding by its plain name. The lambda turns SaveToFile's 0 for success into
        // the bool the helper takes.
        expectWritesAsAnOrdinaryOpen("Wq_Raster::SaveToFile", extension,
                                     [&picture, type = type](const std::string& path) {
                                         return picture.SaveToFile(path.c_str(), type) == 0;
                                     });
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(RasterWriter, RawPpmReadsBackWithItsCreatorComment) {
    Wq_Raster picture = testPicture(37, 23);
    ASSERT_EQ(save(picture, "out.ppm", Wq_Raster::PPM6), 0) << said;
    const std::string text = readFile(dir + "/out.ppm");
    const std::string header = "P6\n#CREATOR: Orvanel Wq_Raster class\n37 23\n255\n";
    EXPECT_EQ(text.substr(0, header.size()), header);
    // Three bytes a pixel, so 2553 bytes follow the header and alpha is not stored. The next check
    // reads the second of them, a green value. Green depends on the row alone, 255 in row 22 and 0
    // in row 0, so a file with its rows upside down would fail. Row 0 of GetByte is the bottom
    // row.
    EXPECT_EQ(text.size(), header.size() + 37 * 23 * 3);
    // The top row comes first in the file.
    EXPECT_EQ(static_cast<unsigned char>(text[header.size() + 1]),
              picture.GetByte(22, 0, 1));

    Wq_Raster back((dir + "/out.ppm").c_str(), Wq_Raster::PPM6);
    expectSameOpaqueColours(picture, back);
}

TEST_F(RasterWriter, TiffInBothByteOrdersReadsBack) {
    Wq_Raster picture = testPicture(33, 17);
    struct Case {
        int type;
        // The four bytes are the byte order mark and the number 42 as a 16-bit value in that
        // order. One of them is NUL, so the comparison below passes the length 4; without it the
        // string would end at the NUL.
        const char* magic;
    } cases[] = {{Wq_Raster::TIFF_MM, "MM\0*"}, {Wq_Raster::TIFF_II, "II*\0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string name = "out" + std::to_string(c.type) + ".tif";
        ASSERT_EQ(save(picture, name, c.type), 0) << said;
        EXPECT_EQ(readFile(dir + "/" + name).substr(0, 4), std::string(c.magic, 4));
        // Both files end in .tif, so the two byte orders have to be told apart by more than the
        // extension.
        EXPECT_EQ(Wq_Raster::FindRasterType((dir + "/" + name).c_str()), c.type);
        Wq_Raster back((dir + "/" + name).c_str(), c.type);
        expectSameOpaqueColours(picture, back);
    }
}

TEST_F(RasterWriter, BigEndianCopyOfALittleEndianTiffLoadsIdentically) {
    Wq_Raster little((kWriterImages + "hopper.tif").c_str());
    ASSERT_TRUE(little.HasImage());
    ASSERT_EQ(save(little, "big.tif", Wq_Raster::TIFF_MM), 0) << said;
    Wq_Raster big((dir + "/big.tif").c_str(), Wq_Raster::TIFF_MM);
    ASSERT_EQ(big.GetWidth(), little.GetWidth());
    ASSERT_EQ(big.GetHeight(), little.GetHeight());
    // The size checks above must come first, because memcmp reads this many bytes from both
    // buffers. Alpha is compared here too, as both pictures were loaded from files.
    EXPECT_EQ(0, std::memcmp(big.GetData(), little.GetData(),
                             static_cast<std::size_t>(big.GetWidth()) * big.GetHeight() * 4));
}

TEST_F(RasterWriter, JpegReadsBackWithinTolerance) {
    Wq_Raster hopper((kWriterImages + "hopper.ppm").c_str());
    ASSERT_TRUE(hopper.HasImage());
    ASSERT_EQ(save(hopper, "out.jpg", Wq_Raster::JPEG), 0) << said;
    EXPECT_EQ(Wq_Raster::FindRasterType((dir + "/out.jpg").c_str()), Wq_Raster::JPEG);
    Wq_Raster back((dir + "/out.jpg").c_str(), Wq_Raster::JPEG);
    // The loops below run to a fixed 128 in both directions and rely on these two checks.
    ASSERT_EQ(back.GetWidth(), 128);
    ASSERT_EQ(back.GetHeight(), 128);
    // Sums the differences of 128 * 128 * 3 = 49152 samples. The limit of 6.0 on the mean
    // therefore allows a total just under 294912, while "worst" catches a single bad sample that
    // the mean would hide.
    long total = 0;
    int worst = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            for (int k = 0; k < 3; ++k) {
                int d = std::abs(back.GetByte(y, x, k) - hopper.GetByte(y, x, k));
                total += d;
                worst = std::max(worst, d);
            }
            ASSERT_EQ(back.GetByte(y, x, 3), 255);
        }
    // Quality 80 on a photograph: small mean error, no gross outliers, and
    // rows in the right order (an upside-down copy would be far off).
    EXPECT_LT(static_cast<double>(total) / (128 * 128 * 3), 6.0);
    EXPECT_LT(worst, 80);
    int w = 0, h = 0;
    // GetSize takes a path of its own and hands the size back through the two references, with 0
    // for success.
    EXPECT_EQ(back.GetSize((dir + "/out.jpg").c_str(), w, h), 0);
    EXPECT_EQ(w, 128);
}

TEST_F(RasterWriter, EpsOfAWhitePixel) {
    // A float component of 1 is full intensity and comes out as ff, so the pixel data is ffffff.
    const float white[4] = {1, 1, 1, 1};
    Wq_Raster pixel(1, 1, white, WQR_RGBA);
    ASSERT_EQ(save(pixel, "white.eps", Wq_Raster::EPS), 0) << said;
    // The whole file is compared, so a change to a single space in the writer's prologue has to be
    // repeated here. The picture decides the bounding box, the string length (3 bytes for a row of
    // one pixel), the scale, the image size and the matrix. The procedures at the top stand in for
    // colorimage on interpreters that lack it, by averaging the three colours to grey.
    const std::string expected =
        "%!PS-Adobe-2.0 EPSF-1.2\n"
        "%%Creator: OpenGLpixmap render output\n"
        "%%BoundingBox: 0 0 1 1\n"
        "%%EndComments\n"
        "gsave\n"
        "/bwproc {\n"
        "    rgbproc\n"
        "    dup length 3 idiv string 0 3 0 \n"
        "    5 -1 roll {\n"
        "    add 2 1 roll 1 sub dup 0 eq\n"
        "    { pop 3 idiv 3 -1 roll dup 4 -1 roll dup\n"
        "       3 1 roll 5 -1 roll } put 1 add 3 0 \n"
        "    { 2 1 roll } ifelse\n"
        "    }forall\n"
        "    pop pop pop\n"
        "} def\n"
        "systemdict /colorimage known not {\n"
        "   /colorimage {\n"
        "       pop\n"
        "       pop\n"
        "       /rgbproc exch def\n"
        "       { bwproc } image \n"
        "    } def\n"
        "} if\n"
        "/picstr 3 string def\n"
        "1 1 scale\n"
        "1 1 8\n"
        "[1 0 0 1 0 0]\n"
        "{currentfile picstr readhexstring pop}\n"
        "false 3\n"
        "colorimage\n"
        "ffffff\n"
        "grestore\n";
    EXPECT_EQ(readFile(dir + "/white.eps"), expected);
}

TEST_F(RasterWriter, EpsPixelsRunBottomRowFirstThirteenToALine) {
    // 14 x 2: bottom row all 0x01..., top row 0xab; 28 pixels make lines of
    // 13, 13 and 2 pixels.
    Bytes pixels;
    // The pixel buffer starts with the bottom row, so these fourteen pixels are the lower ones.
    // Their alpha, 0xff, must not show up in the text.
    for (int i = 0; i < 14; ++i) pixels.insert(pixels.end(), {0x01, 0x02, 0x03, 0xff});
    for (int i = 0; i < 14; ++i) pixels.insert(pixels.end(), {0xab, 0xcd, 0xef, 0xff});
    Wq_Raster r(pixels.data(), 14, 2, WQR_RGBA);
    ASSERT_EQ(save(r, "rows.eps", Wq_Raster::EPS), 0) << said;
    const std::string text = readFile(dir + "/rows.eps");
    // Adding 11, the length of "colorimage" and its newline, moves past the operator to the first
    // hex digit.
    const std::size_t start = text.find("colorimage\n", text.find("false 3")) + 11;
    std::string bottom, top;
    for (int i = 0; i < 13; ++i) bottom += "010203";
    std::string second = "010203";
    for (int i = 0; i < 12; ++i) second += "abcdef";
    // Lines are filled without regard to rows: the second holds the last bottom pixel and twelve
    // top ones, the third the remaining two. A full line has 13 * 6 = 78 digits.
    EXPECT_EQ(text.substr(start), bottom + "\n" + second + "\nabcdefabcdef\ngrestore\n");
    // The string holds one row, 14 * 3 = 42 bytes. The positive 2 in the image matrix makes
    // PostScript place the first row at the bottom, which matches the order of the data.
    EXPECT_NE(text.find("%%BoundingBox: 0 0 14 2\n"), std::string::npos);
    EXPECT_NE(text.find("/picstr 42 string def\n14 2 scale\n14 2 8\n[14 0 0 2 0 0]\n"),
              std::string::npos);
}

TEST_F(RasterWriter, TypesWithoutAWriterFailAndLeaveTheFileAlone) {
    Wq_Raster picture = testPicture(4, 4);
    struct Case {
        int type;
        std::string message;
    } cases[] = {
        {0, "Wq_Raster::SaveToFile() - Unsupported file type.\n"},
        {16, "Wq_Raster::SaveToFile() - Unsupported file type.\n"},
        {Wq_Raster::PPM1, "Wq_Raster::_WritePPM1() - PPM1 File writing is not implemented.\n"},
        {Wq_Raster::PPM3, "Wq_Raster::_WritePPM3() - PPM3 File writing is not implemented.\n"},
        {Wq_Raster::PPM5, "Wq_Raster::_WritePPM5() - PPM5 File writing is not implemented.\n"},
        {Wq_Raster::GIF,
         "Wq_Raster::_WriteGIF() - GIF support has been compiled out of the Wq_Raster library.\n"},
        {Wq_Raster::IRIS_RGB,
         "Wq_Raster::_WriteIrisRGB() - Iris RGB File writing is not implemented.\n"},
        {Wq_Raster::RAW_RGB, "Wq_Raster::_WriteRawRGB() - Raw RGB File writing is not implemented.\n"},
        {Wq_Raster::RGB_QZV, "Wq_Raster::SaveToFile() - Unknown or unsupported file type.\n"},
        {Wq_Raster::TDR_SCALAR,
         "Wq_Raster::_WriteTDRScalar() - TDRScalar support has been compiled out of the Wq_Raster "
         "library.\n"},
    };
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before the first save.
    std::ofstream(dir + "/keep") << "precious";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(save(picture, "keep", c.type), -1);
        EXPECT_EQ(said, c.message);
        EXPECT_EQ(readFile(dir + "/keep"), "precious");
    }
    // PPM6 does have a writer, so this failure comes from the missing image and not from the type.
    Wq_Raster empty;
    EXPECT_EQ(save(empty, "keep", Wq_Raster::PPM6), -1);
    EXPECT_EQ(said, "Wq_Raster::SaveToFile() - No image to save!\n");
    // Besides the old contents being intact, no temporary file may remain after the failed saves.
    EXPECT_EQ(listing(), std::vector<std::string>{"keep"});

    EXPECT_EQ(save(picture, "no/such/folder.ppm", Wq_Raster::PPM6), -1);
    EXPECT_EQ(said, "Wq_Raster::SaveToFile() - Unable to write to file " + dir +
                        "/no/such/folder.ppm\n");
}

TEST_F(RasterWriter, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    Wq_Raster picture = testPicture(8, 8);
    std::ofstream(dir + "/image") << "old contents";
    // Each type is saved over the result of the one before, under a name without an extension. The
    // path is the same each time, so FindRasterType can tell the types apart only by what the file
    // holds.
    for (int type : {Wq_Raster::PPM6, Wq_Raster::JPEG, Wq_Raster::TIFF_MM, Wq_Raster::TIFF_II,
                     Wq_Raster::EPS}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(save(picture, "image", type), 0) << said;
        EXPECT_EQ(listing(), std::vector<std::string>{"image"});
        if (type != Wq_Raster::EPS) {
            EXPECT_EQ(Wq_Raster::FindRasterType((dir + "/image").c_str()), type);
        }
    }
    // An ordinary file mode, as a plain open would give.
    mode_t mask = umask(0);
    // umask() can be read only by setting it, so the real mask is put back at once.
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat((dir + "/image").c_str(), &info), 0);
    // With a mask of 022 this asks for 0644. A temporary file made by mkstemp and renamed into
    // place would keep 0600 and fail here.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// A write that fails part-way (here: the file size limit) reports failure
// and leaves the previous file as it was.
TEST_F(RasterWriter, AFailedWriteKeepsThePreviousFile) {
    // At three bytes a pixel this is 270000 bytes of colour, far beyond the 4096 allowed below.
    Wq_Raster picture = testPicture(300, 300);
    std::ofstream(dir + "/image") << "old contents";
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit returns an
    // error that the writer can report.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are collected now and checked after the limit is lifted. An ASSERT that returned
    // in between would leave the limit on for later tests, and test output written to a file would
    // be subject to it.
    std::vector<int> results;
    for (int type : {Wq_Raster::PPM6, Wq_Raster::JPEG, Wq_Raster::TIFF_MM, Wq_Raster::EPS})
        results.push_back(save(picture, "image", type));
    // The limit goes back before the signal handler, so there is no moment when a large write
    // could end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    for (int result : results) EXPECT_EQ(result, -1);
    EXPECT_EQ(readFile(dir + "/image"), "old contents");
    EXPECT_EQ(listing(), std::vector<std::string>{"image"});
}

}  // namespace
