// Decoding the public sample pictures: every form of one picture must give
// the published sample checksums, and the broken files must be refused.
#include "wq/Wq_Raster.h"

#include "tests/wq/RasterMd5.h"
#include "tests/wq/ScratchFolder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Ends in a slash, so a bare file name from the tables can be appended directly.
const std::string kImages = std::string(TETHYRA_TESTDATA) + "/pillow/Tests/images/";

// Selects which channels of a pixel go into the checksum: three bytes for RGB, four for RGBA, one
// for Grey and Bit.
enum class Samples { RGB, RGBA, Grey, Bit };

// The raster's samples in the order the checksums were taken: rows top to
// bottom, channels interleaved.
std::vector<unsigned char> topDownSamples(const Wq_Raster& r, Samples kind) {
    std::vector<unsigned char> out;
    // The raster counts rows from the bottom, so the picture's top row is GetHeight() - 1. For a
    // height of 128 the walk runs from 127 down to 0; going upwards would hash a flipped picture
    // and change the checksum.
    for (int y = r.GetHeight() - 1; y >= 0; --y) {
        for (int x = 0; x < r.GetWidth(); ++x) {
            unsigned char red = r.GetByte(y, x, 0);
            switch (kind) {
            case Samples::RGB:
                out.push_back(red);
                out.push_back(r.GetByte(y, x, 1));
                out.push_back(r.GetByte(y, x, 2));
                break;
            case Samples::RGBA:
                for (int k = 0; k < 4; ++k) out.push_back(r.GetByte(y, x, k));
                break;
            case Samples::Grey:
                out.push_back(red);
                break;
            case Samples::Bit:
                // A plain bitmap file writes 1 for black, while the raster holds black as 0, so
                // the value is turned back. Each pixel gives a whole byte, not a packed bit.
                out.push_back(red == 0 ? 1 : 0);
                break;
            }
        }
    }
    return out;
}

// One expected decoding. The checksum covers just the channels chosen by kind, whereas corner and
// centre are compared on all four, so an opaque picture must also answer 255 for alpha.
struct Sample {
    const char* file;
    int type;
    int width, height;
    Samples kind;
    const char* md5;
    // Pixels at (0,0) and the centre, counted from the top-left corner.
    unsigned char corner[4], centre[4];
};

// Rows with the same md5 are one picture stored in different forms, which ties those readers to
// each other. The damage tests walk this table too, so a new row must also fail to load when cut
// to 90% of its length.
const Sample kSamples[] = {
    {"hopper.ppm", Wq_Raster::PPM6, 128, 128, Samples::RGB, "386b517fef2963e32dd215fcdc8f4a9b",
     {20, 20, 70, 255}, {173, 70, 55, 255}},
    {"hopper.rgb", Wq_Raster::IRIS_RGB, 128, 128, Samples::RGB,
     "386b517fef2963e32dd215fcdc8f4a9b", {20, 20, 70, 255}, {173, 70, 55, 255}},
    {"hopper.sgi", Wq_Raster::IRIS_RGB, 128, 128, Samples::RGB,
     "386b517fef2963e32dd215fcdc8f4a9b", {20, 20, 70, 255}, {173, 70, 55, 255}},
    {"hopper_8bit.ppm", Wq_Raster::PPM6, 128, 128, Samples::RGB,
     "bb601b90959df7a3994a52ecf2d8cc9f", {20, 21, 67, 255}, {173, 70, 55, 255}},
    {"hopper_8bit_plain.ppm", Wq_Raster::PPM3, 128, 128, Samples::RGB,
     "bb601b90959df7a3994a52ecf2d8cc9f", {20, 21, 67, 255}, {173, 70, 55, 255}},
    {"hopper.tif", Wq_Raster::TIFF_II, 128, 128, Samples::RGB, "bb601b90959df7a3994a52ecf2d8cc9f",
     {20, 21, 67, 255}, {173, 70, 55, 255}},
    {"hopper_lzw.tif", Wq_Raster::TIFF_II, 128, 128, Samples::RGB,
     "bb601b90959df7a3994a52ecf2d8cc9f", {20, 21, 67, 255}, {173, 70, 55, 255}},
    {"hopper_bigtiff.tif", Wq_Raster::TIFF_II, 128, 128, Samples::RGB,
     "bb601b90959df7a3994a52ecf2d8cc9f", {20, 21, 67, 255}, {173, 70, 55, 255}},
    {"hopper_8bit.pgm", Wq_Raster::PPM5, 128, 128, Samples::Grey,
     "85278ef41f94ea9d2f9b58fecdfa3512", {25, 25, 25, 255}, {99, 99, 99, 255}},
    {"hopper_8bit_plain.pgm", Wq_Raster::PPM2, 128, 128, Samples::Grey,
     "85278ef41f94ea9d2f9b58fecdfa3512", {25, 25, 25, 255}, {99, 99, 99, 255}},
    {"hopper_1bit_plain.pbm", Wq_Raster::PPM1, 128, 128, Samples::Bit,
     "d68b1104114306c56b54bcff72d70c8b", {0, 0, 0, 255}, {0, 0, 0, 255}},
    {"hopper.jpg", Wq_Raster::JPEG, 128, 128, Samples::RGB, "a66cca1f1c445a08f537fabaa463025e",
     {20, 21, 67, 255}, {173, 70, 55, 255}},
    {"hopper_gray.jpg", Wq_Raster::JPEG, 128, 128, Samples::Grey,
     "73d9d163945f2f5b7159183446b6e748", {26, 26, 26, 255}, {99, 99, 99, 255}},
    {"transparent.sgi", Wq_Raster::IRIS_RGB, 200, 150, Samples::RGBA,
     "bda722000484868564327c397029870f", {0, 0, 0, 0}, {138, 48, 48, 241}},
    {"pil136.tiff", Wq_Raster::TIFF_MM, 55, 43, Samples::RGBA, "9593beb8ab667cfe6f882452865eda23",
     {0, 0, 0, 0}, {0, 0, 0, 255}},
    {"hopper_jpg.tif", Wq_Raster::TIFF_II, 128, 128, Samples::RGB,
     "05e4ce29accd3e4846e6e0e75dc8a269", {20, 20, 70, 255}, {173, 70, 55, 255}},
};

// Found by GoogleTest through argument lookup, so it has to stay in the namespace of Sample.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const Sample& s, std::ostream* os) { *os << s.file; }

class RasterSampleTest : public ::testing::TestWithParam<Sample> {};

TEST_P(RasterSampleTest, DecodesToThePublishedSamples) {
    const Sample& s = GetParam();
    const std::string path = kImages + s.file;
    // Not fatal: the load below is given the table's type, so a wrong detection and a wrong
    // decoding are reported separately.
    EXPECT_EQ(Wq_Raster::FindRasterType(path.c_str()), s.type);

    Wq_Raster raster;
    ASSERT_EQ(raster.LoadFromFile(path.c_str(), s.type), 0);
    ASSERT_EQ(raster.GetWidth(), s.width);
    ASSERT_EQ(raster.GetHeight(), s.height);
    EXPECT_EQ(rasterMd5(topDownSamples(raster, s.kind)), s.md5);

    const int top = raster.GetHeight() - 1;
    // Turns the centre counted from the top into a raster row. With a height of 128, row 64 from
    // the top is 127 - 64 = 63; with 43 it is 42 - 21 = 21.
    const int cx = raster.GetWidth() / 2, cy = top - raster.GetHeight() / 2;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(raster.GetByte(top, 0, k), s.corner[k]) << "corner channel " << k;
        EXPECT_EQ(raster.GetByte(cy, cx, k), s.centre[k]) << "centre channel " << k;
    }
    // The checksum of these kinds reads channel 0 alone, so the other two colour channels are
    // checked here. The fatal assertion stops at the first unequal pixel instead of reporting
    // thousands.
    if (s.kind == Samples::Grey || s.kind == Samples::Bit) {
        for (int y = 0; y < raster.GetHeight(); ++y)
            for (int x = 0; x < raster.GetWidth(); ++x)
                ASSERT_TRUE(raster.GetByte(y, x, 0) == raster.GetByte(y, x, 1) &&
                            raster.GetByte(y, x, 1) == raster.GetByte(y, x, 2));
    }
}

INSTANTIATE_TEST_SUITE_P(PillowSamples, RasterSampleTest, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a case
                             // name, so "hopper.jpg" becomes "hopper_jpg". The results must stay
                             // unique: two files differing just in punctuation would clash.
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(RasterSamples, SizeQueryAnswersTheJpegAndTiffSizes) {
    Wq_Raster raster;
    int w = 0, h = 0;
    EXPECT_EQ(raster.GetSize((kImages + "hopper.jpg").c_str(), w, h), 0);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    // Reuses w and h, so the second query has to overwrite the 128s. The unequal sides, 55 and 43,
    // would also reveal swapped results.
    EXPECT_EQ(raster.GetSize((kImages + "pil136.tiff").c_str(), w, h), 0);
    EXPECT_EQ(w, 55);
    EXPECT_EQ(h, 43);
    // Asking for the size must not leave a picture in the raster.
    EXPECT_FALSE(raster.HasImage());
}

struct Broken {
    const char* file;
    const char* message;  // a fragment of what must be said
};

// Some fragments give the exact reason, others just the reader that refused the file. The last
// entry is refused because its form is not implemented.
const Broken kBroken[] = {
    {"hopper.bw", "doesn't appear to be a straight RGB/RGBA Image file"},
    {"hopper16.rgb", "Illegal number of bytes/colour: 2"},
    {"ossfuzz-5730089102868480.sgi", "Wq_Raster::_ReadIrisRGB()"},
    {"crash-754d9c7ec485ffb76a90eeaab191ef69a2a3a3cd.sgi", "Wq_Raster::_ReadIrisRGB()"},
    {"sgi_overrun_expandrow.bin", "Wq_Raster::_ReadIrisRGB()"},
    {"negative_size.ppm", "Wq_Raster::_ReadPPM6()"},
    {"hopper_1bit.pbm", "Reading PPM4 files is currently unimplemented"},
};

TEST(RasterSamples, BrokenFilesAreRefusedWithAMessage) {
    for (const Broken& b : kBroken) {
        SCOPED_TRACE(b.file);
        Wq_Raster raster;
        // Only one capture may be open at a time, so it is closed by GetCapturedStderr before any
        // check and before the next file.
        testing::internal::CaptureStderr();
        int result = raster.LoadFromFile((kImages + b.file).c_str());
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1);
        EXPECT_NE(said.find(b.message), std::string::npos) << said;
    }
}

TEST(RasterSamples, SixteenBitTiffLoadsOrFailsCleanly) {
    Wq_Raster raster;
    testing::internal::CaptureStderr();
    int result = raster.LoadFromFile((kImages + "tiff_16bit_RGBa.tiff").c_str());
    // Ends the capture; the text is dropped because either outcome is accepted.
    testing::internal::GetCapturedStderr();
    if (result == 0) {
        EXPECT_GT(raster.GetWidth(), 0);
        EXPECT_GT(raster.GetHeight(), 0);
    }
}

class RasterDamageTest : public ScratchFolder {
protected:
    // Loads the bytes from a file into the raster; answers the result and
    // keeps what was said.
    int load(Wq_Raster& raster, const std::string& bytes) {
        // Without an extension, the name gives no hint of the format.
        const std::string path = dir + "/damaged";
        writeFile(path, bytes);
        testing::internal::CaptureStderr();
        int result = raster.LoadFromFile(path.c_str());
        said = testing::internal::GetCapturedStderr();
        return result;
    }
    // Replaced by every load, so it must be read before the next one.
    std::string said;
};

// Every readable form cut short at several places fails with -1.
TEST_F(RasterDamageTest, TruncatedFilesFail) {
    for (const Sample& s : kSamples) {
        std::string whole = readFile(kImages + s.file);
        // An unreadable sample would otherwise be cut to nothing and its refusal would pass for
        // the wrong reason.
        ASSERT_FALSE(whole.empty());
        for (double fraction : {0.1, 0.5, 0.9}) {
            SCOPED_TRACE(std::string(s.file) + " cut at " + std::to_string(fraction));
            Wq_Raster raster;
            int result =
                load(raster, whole.substr(0, static_cast<std::size_t>(whole.size() * fraction)));
            EXPECT_EQ(result, -1);
            EXPECT_FALSE(said.empty());
        }
    }
}

// Random byte damage must never crash or hang a reader; the result may be
// either success or failure.
TEST_F(RasterDamageTest, RandomlyDamagedFilesNeverCrash) {
    // The fixed seed repeats the same damage on every run. One sequence serves all samples, so
    // inserting or reordering table rows changes the damage done to later files.
    std::mt19937 random(1234);
    for (const Sample& s : kSamples) {
        std::string whole = readFile(kImages + s.file);
        for (int round = 0; round < 30; ++round) {
            std::string damaged = whole;
            // Gives 1 to 8 overwritten bytes, each round starting again from the intact file.
            int hits = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < hits; ++i) {
                // Favour the header, where sizes and offsets live.
                std::size_t limit = (random() % 2) ? std::min<std::size_t>(damaged.size(), 1024)
                                                   : damaged.size();
                // The offset falls within the first 1024 bytes for about half the hits, and
                // anywhere in the file for the rest.
                damaged[random() % limit] = static_cast<char>(random());
            }
            Wq_Raster raster;
            int result = load(raster, damaged);
            EXPECT_TRUE(result == 0 || result == -1);
            // A damaged file may still load, but success must then come with a picture.
            if (result == 0) {
                EXPECT_TRUE(raster.HasImage());
            }
        }
    }
}

}  // namespace
