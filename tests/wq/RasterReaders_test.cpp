// The readers on small hand-made files: header forms, sample scaling, row
// order, and refusal of sizes, runs and tables that do not fit.
#include "wq/Wq_Raster.h"

#include "tests/wq/RasterPixels.h"
#include "tests/wq/ScratchFolder.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

// Every line a reader says names the raster and nothing else spills out
// (libtiff's and libjpeg's own messages in particular).
void expectOnlyOurLines(const std::string& said) {
    std::istringstream lines(said);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        // The last three prefixes are continuation lines of messages that the raster prints over
        // several lines, such as the cnt line after a short file. Calling rfind with position 0
        // tests for a prefix.
        bool ours = line.rfind("Wq_Raster", 0) == 0 || line.rfind("_ReadIrisRGB", 0) == 0 ||
                    line.rfind("cnt = ", 0) == 0 || line.rfind("Only values", 0) == 0 ||
                    line.rfind("2 Bytes", 0) == 0;
        EXPECT_TRUE(ours) << "stray line: " << line;
    }
}

// One raster serves all the loads of a test, so a later picture has to replace the earlier one
// completely. The text in said belongs to the latest load and has to be checked before the next
// one. gtest builds a new fixture for each test, so nothing carries over between tests.
class RasterReader : public ScratchFolder {
protected:
    // Loads the contents from a file of their own; answers the result and
    // keeps what was said.
    int load(const std::string& contents, int requested = 0) {
        // The counter gives f0, f1 and so on, so a load within a test does not reuse the file name
        // of an earlier one.
        std::string path = file("f" + std::to_string(files++), contents);
        testing::internal::CaptureStderr();
        int result = raster.LoadFromFile(path.c_str(), requested);
        said = testing::internal::GetCapturedStderr();
        return result;
    }
    Wq_Raster raster;
    std::string said;
    int files = 0;
};

// ---------------------------------------------------------------- Netpbm

TEST_F(RasterReader, NetpbmFirstFileRowIsTheTopRow) {
    // The picture is one pixel wide and two high. Rows are counted from the bottom, so the first
    // three bytes land at y = 1 and the last three at y = 0.
    ASSERT_EQ(load(std::string("P6\n1 2\n255\n") + "\x01\x02\x03" + "\x04\x05\x06"), 0);
    EXPECT_EQ(pixelAt(raster, 0, 1), (Bytes{1, 2, 3, 255}));
    EXPECT_EQ(pixelAt(raster, 0, 0), (Bytes{4, 5, 6, 255}));
}

TEST_F(RasterReader, NetpbmHeadersInAnyLayout) {
    // The whole header on one line, and comments between any two tokens.
    const std::string pixels = "\x0a\x0b\x0c\x0d\x0e\x0f";
    // The pixel bytes start with 0x0a to 0x0d, which are all white-space characters. A reader that
    // skipped more than the single separator after the maximum value would swallow samples and run
    // short, so these values pin down where the header ends.
    for (const std::string& header :
         {std::string("P6 2 1 255\n"), std::string("P6\n# made by hand\n2 1\n255\n"),
          std::string("P6 # magic\n2 # width\n1\n# height done\n255\n"),
          std::string("P6\t2\r\n1 255 ")}) {
        SCOPED_TRACE(header);
        ASSERT_EQ(load(header + pixels), 0) << said;
        EXPECT_EQ(pixelAt(raster, 0, 0), (Bytes{10, 11, 12, 255}));
        EXPECT_EQ(pixelAt(raster, 1, 0), (Bytes{13, 14, 15, 255}));
    }
    ASSERT_EQ(load("P3 2 1 255 1 2 3 4 5 6"), 0) << said;
    EXPECT_EQ(pixelAt(raster, 1, 0), (Bytes{4, 5, 6, 255}));
}

TEST_F(RasterReader, NetpbmSamplesScaleByTheMaximumValue) {
    ASSERT_EQ(load("P2\n3 1\n15\n15 0 7"), 0) << said;
    EXPECT_EQ(pixelAt(raster, 0, 0), (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(raster, 1, 0), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(raster.GetByte(0, 2, 0), 119);  // 7/15 of 255, rounded

    ASSERT_EQ(load("P3\n1 1\n1000\n1000 500 0"), 0) << said;
    // Half the maximum scales to 127.5, which rounds up to 128.
    EXPECT_EQ(pixelAt(raster, 0, 0), (Bytes{255, 128, 0, 255}));

    // Above the maximum value: saturates instead of wrapping.
    ASSERT_EQ(load("P2\n1 1\n255\n300"), 0) << said;
    // Plain truncation to a byte would give 300 - 256 = 44.
    EXPECT_EQ(raster.GetByte(0, 0, 0), 255);

    // Raw samples above 255 take two bytes, most significant first.
    ASSERT_EQ(load(std::string("P5\n2 1\n65535\n") + std::string("\xff\xff\x80\x00", 4)), 0) << said;
    EXPECT_EQ(raster.GetByte(0, 0, 0), 255);
    // The bytes 80 00 stand for 32768, and 32768 x 255 / 65535 is slightly above 127.5, so the
    // sample becomes 128. Reading the bytes in the other order would give 128 of 65535, which
    // scales to 0.
    EXPECT_EQ(raster.GetByte(0, 1, 0), 128);
    // 03 ff is the maximum, 1023, and 02 00 is 512, which scales to about 127.6 and rounds to 128.
    // The explicit length keeps the zero bytes; a string built from the bare literal would end at
    // the first one.
    ASSERT_EQ(load(std::string("P6\n1 1\n1023\n") + std::string("\x03\xff\x00\x00\x02\x00", 6)), 0);
    EXPECT_EQ(pixelAt(raster, 0, 0), (Bytes{255, 0, 128, 255}));

    ASSERT_EQ(load(std::string("P5\n2 1\n3\n") + std::string("\x03\x00", 2)), 0) << said;
    EXPECT_EQ(raster.GetByte(0, 0, 0), 255);
}

TEST_F(RasterReader, PlainBitmapsTakeOneCharacterPerPixel) {
    // Digits may run together; 1 is black.
    ASSERT_EQ(load("P1\n3 2\n101\n0 1\n1"), 0) << said;
    // Read in order, the digits are 1 0 1 for the top row and 0 1 1 for the bottom row, regardless
    // of the line breaks between them.
    EXPECT_EQ(pixelAt(raster, 0, 1), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(raster, 1, 1), (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(raster, 2, 0), (Bytes{0, 0, 0, 255}));
    // The character 2 is no bitmap digit, so the second pixel is missing and the load fails as if
    // the data had ended.
    EXPECT_EQ(load("P1\n2 1\n12"), -1);
    EXPECT_EQ(said, "Wq_Raster::_ReadPPM1() - Unexpected end of file.\n");
}

TEST_F(RasterReader, SmallFilesAreReadToo) {
    // A 2 x 2 raw PPM is far below 255 bytes.
    ASSERT_EQ(load(std::string("P6\n2 2\n255\n") + std::string(12, '\x7f')), 0) << said;
    EXPECT_EQ(raster.GetWidth(), 2);
    EXPECT_EQ(pixelAt(raster, 1, 1), (Bytes{127, 127, 127, 255}));
}

TEST_F(RasterReader, NetpbmBadHeadersAndShortDataFail) {
    // Messages are matched as substrings, so a short fragment is enough where the wording before
    // it does not matter. The thirty-digit width exceeds the built-in integer types and has to be
    // reported as out of range rather than wrap to a usable number. Ten bytes hold one complete
    // 6-byte row of the 2 x 2 picture, in line with cnt = 1. A minus sign or a letter where a
    // sample belongs counts as the end of the data.
    struct Case {
        std::string contents;
        std::string message;
    } cases[] = {
        {"P6\n99999 99999\n255\n", "Wq_Raster::_ReadPPM6() - Image size 99999 x 99999 is out of range.\n"},
        {"P6\n20000 20000\n255\n", "Wq_Raster::_ReadPPM6() - Image size 20000 x 20000 is out of range.\n"},
        {"P5\n123456789012345678901234567890 1\n255\n", "is out of range"},
        {"P6\n0 4\n255\n", "is out of range"},
        {"P6\n-1 5\n255\n", "Wq_Raster::_ReadPPM6() - Error reading image size.\n"},
        {"P6\n4\n", "Wq_Raster::_ReadPPM6() - Error reading image size.\n"},
        {"P6\n4x4\n255\n", "Wq_Raster::_ReadPPM6() - Error reading image size.\n"},
        {"P6\n4 4\n0\n", "Wq_Raster::_ReadPPM6() - Illegal maximum value 0.\n"},
        {"P5\n4 4\n70000\n", "Wq_Raster::_ReadPPM5() - Illegal maximum value 70000.\n"},
        {"P2\n4 4\n", "Wq_Raster::_ReadPPM2() - Error reading the maximum value.\n"},
        {"P6\n2 2\n255\n" + std::string(10, 'x'),
         "Wq_Raster::_ReadPPM6() - ERROR: File seems too short!\ncnt = 1\n"},
        {"P5\n2 2\n255\nabc", "Wq_Raster::_ReadPPM5() - ERROR: File seems too short!\n"},
        {"P5\n2 2\n65535\nabcdef", "Wq_Raster::_ReadPPM5() - ERROR: File seems too short!\n"},
        {"P2\n2 2\n255\n1 2 3", "Wq_Raster::_ReadPPM2() - Unexpected end of file.\n"},
        {"P3\n1 2\n255\n1 2 3 4 5 -6 ", "Wq_Raster::_ReadPPM3() - Unexpected end of file.\n"},
        {"P2\n2 1\n255\n1 x2", "Wq_Raster::_ReadPPM2() - Unexpected end of file.\n"},
        {"P1\n2 2\n1 0 1", "Wq_Raster::_ReadPPM1() - Unexpected end of file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        EXPECT_EQ(load(c.contents), -1);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

// ---------------------------------------------------------------- raw grey

TEST_F(RasterReader, RawGreyFormIsBottomRowFirst) {
    // Text after the magic word is passed over up to the end of the line. Then come the size and
    // one byte per pixel, which fills red, green and blue while alpha becomes 255.
    ASSERT_EQ(load("RGBQZV made by hand\n2 2\n\x01\x02\x03\x04"), 0) << said;
    EXPECT_EQ(pixelAt(raster, 0, 0), (Bytes{1, 1, 1, 255}));
    EXPECT_EQ(pixelAt(raster, 1, 0), (Bytes{2, 2, 2, 255}));
    EXPECT_EQ(pixelAt(raster, 0, 1), (Bytes{3, 3, 3, 255}));

    EXPECT_EQ(load("RGBQZV\n2 2\n\x01\x02\x03"), -1);
    EXPECT_EQ(said, "Wq_Raster::_ReadRGBQZV() - Unexpected end of file.\n");
    // Sizes that are missing, malformed, negative or too large all end in the same message here,
    // whereas the Netpbm readers report a size that is too large separately.
    for (const char* bad : {"RGBQZV\n2\n", "RGBQZV\nx y\n", "RGBQZV\n-2 2\n1234",
                            "RGBQZV\n70000 70000\n", "RGBQZV"}) {
        EXPECT_EQ(load(bad), -1) << bad;
        EXPECT_EQ(said, "Wq_Raster::_ReadRGBQZV() - Error reading image size.\n");
    }
}

// ---------------------------------------------------------------- SGI

// An SGI file: header, then for run-length storage the offset and length
// tables, then the row data as given.
struct SgiFile {
    // The defaults describe a valid verbatim picture of 2 x 2 pixels with three channels of one
    // byte, so a test sets only the fields it is about. Nothing is checked here, which lets tests
    // build headers that contradict their data.
    int storage = 0, bytesPerChannel = 1, dimension = 3, width = 2, height = 2, channels = 3;
    unsigned colourMap = 0;

    std::string header() const {
        // The header has a fixed size of 512 bytes, and fields not written below stay zero.
        // Numbers are stored most significant byte first: a width of 300 becomes 01 2C.
        std::string h(512, '\0');
        h[0] = '\x01';
        h[1] = '\xDA';
        h[2] = static_cast<char>(storage);
        h[3] = static_cast<char>(bytesPerChannel);
        auto put16 = [&](int at, int v) {
            h[at] = static_cast<char>(v >> 8);
            h[at + 1] = static_cast<char>(v);
        };
        put16(4, dimension);
        put16(6, width);
        put16(8, height);
        put16(10, channels);
        // The two halves form one 32-bit field at offset 16, the largest sample value, 255. The
        // smallest value at offset 12 stays zero.
        put16(16, 0);
        put16(18, 255);
        for (int i = 0; i < 4; ++i) h[104 + i] = static_cast<char>(colourMap >> (8 * (3 - i)));
        return h;
    }
    // Run-length rows, channel-major (index c * height + y).
    std::string runLength(const std::vector<std::string>& rows) const {
        std::string tables, body;
        // Each row takes four bytes in the offset table and four in the length table, so the first
        // row starts after 512 + 8 x rows bytes. With three rows that is 536. Offsets count from
        // the start of the file.
        std::size_t at = 512 + rows.size() * 8;
        std::string starts, lengths;
        auto put32 = [](std::string& s, std::size_t v) {
            for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
        };
        for (const std::string& row : rows) {
            put32(starts, at);
            put32(lengths, row.size());
            body += row;
            at += row.size();
        }
        // The tables are not interleaved: all the offsets come first, then all the lengths, both
        // in the order of rows.
        return header() + starts + lengths + body;
    }
};

TEST_F(RasterReader, SgiVerbatimChannelsAndRows) {
    SgiFile sgi;
    // Channel-major, each channel's rows bottom first.
    std::string rgb = sgi.header() + "\x01\x02\x03\x04" "\x11\x12\x13\x14" "\x21\x22\x23\x24";
    ASSERT_EQ(load(rgb), 0) << said;
    // Each plane takes four bytes, so pixel (0, 0) is made of data bytes 0, 4 and 8 and pixel (1,
    // 1) of bytes 3, 7 and 11.
    EXPECT_EQ(pixelAt(raster, 0, 0), (Bytes{0x01, 0x11, 0x21, 255}));
    EXPECT_EQ(pixelAt(raster, 1, 1), (Bytes{0x04, 0x14, 0x24, 255}));

    sgi.channels = 1;
    ASSERT_EQ(load(sgi.header() + "\x05\x06\x07\x08"), 0) << said;
    // A single channel is repeated in red, green and blue, and alpha is filled with 255.
    EXPECT_EQ(pixelAt(raster, 1, 0), (Bytes{6, 6, 6, 255}));

    sgi.channels = 4;
    // Twelve bytes of 9 fill the three colour planes and the last four bytes are the alpha plane.
    // Its first byte is zero, so the literal needs its length.
    ASSERT_EQ(load(sgi.header() + std::string(12, '\x09') + std::string("\x00\x40\x80\xff", 4)), 0) << said;
    EXPECT_EQ(pixelAt(raster, 0, 0), (Bytes{9, 9, 9, 0}));
    EXPECT_EQ(pixelAt(raster, 1, 1), (Bytes{9, 9, 9, 255}));
}

// Verbatim and run-length storage of one picture load alike for every
// channel count, over pictures taller than one read of the verbatim planes
// (two channels: red and green, blue 0, opaque).
TEST_F(RasterReader, SgiVerbatimMatchesRunLengthForEveryChannelCount) {
    for (int channels = 1; channels <= 4; ++channels) {
        SgiFile sgi;
        sgi.width = 300;
        sgi.height = 2000;
        sgi.channels = channels;
        std::string planes;
        std::vector<std::string> rows;
        unsigned seed = 12345u * channels;
        for (int c = 0; c < channels; ++c)
            for (int y = 0; y < sgi.height; ++y) {
                std::string row;
                for (int x = 0; x < sgi.width; ++x) {
                    // A linear congruential generator with a fixed seed gives the same picture on
                    // every run. The byte is taken from bit 16 upwards because the lowest bits of
                    // such a generator repeat after short cycles.
                    seed = seed * 1103515245u + 12345u;
                    row += static_cast<char>(seed >> 16);
                }
                planes += row;
                // Each row becomes three literal runs of 100 pixels. The count byte is 0x80 | 100
                // = 0xE4, where the high bit marks literal bytes, and a zero byte ends the row, so
                // a row takes 3 x 101 + 1 = 304 bytes.
                std::string encoded;
                for (int x = 0; x < sgi.width; x += 100)
                    encoded += static_cast<char>(0x80 | 100) + row.substr(x, 100);
                rows.push_back(encoded + '\0');
            }
        ASSERT_EQ(load(sgi.header() + planes), 0) << said;
        // The pixels are copied out because the next load puts the run-length picture into the
        // same raster.
        const std::vector<unsigned char> verbatim(
            raster.GetData(), raster.GetData() + std::size_t(sgi.width) * sgi.height * 4);
        sgi.storage = 1;
        ASSERT_EQ(load(sgi.runLength(rows)), 0) << said;
        EXPECT_TRUE(std::equal(verbatim.begin(), verbatim.end(), raster.GetData()))
            << channels << " channels";
        if (channels == 2) {
            // The green plane starts after the whole red plane, at byte 300 x 2000 = 600000.
            const Bytes first{static_cast<unsigned char>(planes[0]),
                              static_cast<unsigned char>(planes[std::size_t(300) * 2000]), 0, 255};
            EXPECT_EQ(pixelAt(raster, 0, 0), first);
        }
    }
}

TEST_F(RasterReader, SgiRunLengthRows) {
    SgiFile sgi;
    sgi.storage = 1;
    sgi.width = 4;
    sgi.height = 1;
    sgi.channels = 3;
    // A repeat run, a literal run, a terminator; rows may end without one.
    std::string contents = sgi.runLength({std::string("\x02\x07\x82\x08\x09\x00", 6),
                                          std::string("\x04\x11", 2),
                                          std::string("\x84\x21\x22\x23\x24\x00", 6)});
    // In the first row 02 07 repeats 7 twice, 82 08 09 copies two literal bytes and 00 ends the
    // row, giving 7 7 8 9. The second row, 04 11, fills all four pixels and stops where its table
    // length ends.
    ASSERT_EQ(load(contents), 0) << said;
    EXPECT_EQ(pixelAt(raster, 0, 0), (Bytes{7, 0x11, 0x21, 255}));
    EXPECT_EQ(pixelAt(raster, 2, 0), (Bytes{8, 0x11, 0x23, 255}));
    EXPECT_EQ(pixelAt(raster, 3, 0), (Bytes{9, 0x11, 0x24, 255}));

    // Rows padded far beyond their encoding (as some writers align them)
    // decode the same: only the bytes a row can use are read.
    std::string padding(5000, '\x55');
    // The padding is counted in the length table, so the first row claims 5006 bytes although its
    // encoding takes six. The terminator, not the table length, ends the decoding here.
    contents = sgi.runLength({std::string("\x02\x07\x82\x08\x09\x00", 6) + padding,
                              std::string("\x04\x11\x00", 3) + padding,
                              std::string("\x84\x21\x22\x23\x24\x00", 6) + padding});
    ASSERT_EQ(load(contents), 0) << said;
    EXPECT_EQ(pixelAt(raster, 0, 0), (Bytes{7, 0x11, 0x21, 255}));
    EXPECT_EQ(pixelAt(raster, 3, 0), (Bytes{9, 0x11, 0x24, 255}));
}

TEST_F(RasterReader, SgiRefusesWhatDoesNotFit) {
    // The base is one row of four pixels in one channel. The variants change a single field each,
    // so a refusal can be traced to that field.
    SgiFile base;
    base.width = 4;
    base.height = 1;
    base.channels = 1;
    SgiFile rle = base;
    rle.storage = 1;
    SgiFile six = base;
    six.channels = 6;
    SgiFile twoBytes = base;
    twoBytes.bytesPerChannel = 2;
    SgiFile flat = base;
    flat.dimension = 2;
    SgiFile mapped = base;
    mapped.colourMap = 1;
    SgiFile odd = base;
    odd.storage = 2;
    SgiFile empty = base;
    empty.width = 0;

    // The row table entry pointing past the file's end.
    std::string pastEnd = rle.header() + std::string("\x00\x00\x10\x00" "\x00\x00\x00\x04", 8);

    // The entry in pastEnd puts the row at offset 0x1000 = 4096, while that file has only 512 + 8
    // = 520 bytes. In the overrun cases, 05 01 asks for five pixels, 03 01 7f 01 for three and
    // then 127 more, and 85 for five literal ones, where the row has room for four. In the last
    // run-length cases, 84 promises four bytes but two follow, and 04 has no value after it.
    struct Case {
        std::string contents;
        std::string message;
    } cases[] = {
        {base.header().substr(0, 300),
         "Wq_Raster::_ReadIrisRGB() - Error reading header: Unexpected EOF.\n"},
        {base.header() + "\x01\x02", "Wq_Raster::_ReadIrisRGB() - Unexpected EOF.\n"},
        {rle.header() + std::string(4, '\0'), "Wq_Raster::_ReadIrisRGB() - Unexpected EOF.\n"},
        {pastEnd, "Wq_Raster::_ReadIrisRGB() - Unexpected EOF.\n"},
        // Runs beyond the row's four pixels, either repeated or literal.
        {rle.runLength({std::string("\x05\x01\x00", 3)}),
         "Wq_Raster::_ReadIrisRGB() - Run-length row overruns the image width.\n"},
        {rle.runLength({std::string("\x03\x01\x7f\x01\x00", 5)}),
         "Wq_Raster::_ReadIrisRGB() - Run-length row overruns the image width.\n"},
        {rle.runLength({std::string("\x85\x01\x02\x03\x04\x05", 6)}),
         "Wq_Raster::_ReadIrisRGB() - Run-length row overruns the image width.\n"},
        // Runs that need more bytes than the row holds.
        {rle.runLength({std::string("\x84\x01\x02", 3)}),
         "Wq_Raster::_ReadIrisRGB() - Run-length row ends inside a run.\n"},
        {rle.runLength({std::string("\x04", 1)}),
         "Wq_Raster::_ReadIrisRGB() - Run-length row ends inside a run.\n"},
        {six.header() + std::string(24, '\0'),
         "Wq_Raster::_ReadIrisRGB() - Unsupported number of channels: 6\n"},
        {twoBytes.header() + std::string(8, '\0'),
         "Wq_Raster::_ReadIrisRGB() - Error parsing header: Illegal number of bytes/colour: 2\n"
         "Only values of 1 and 2 are legal.  This class does not (currently) support\n"
         "2 Bytes/colour.\n"},
        {flat.header() + std::string(4, '\0'),
         "Wq_Raster::_ReadIrisRGB() - This doesn't appear to be a straight RGB/RGBA Image file.\n"},
        {mapped.header() + std::string(4, '\0'),
         "Wq_Raster::_ReadIrisRGB() - Error: unknown or obsolete Iris RGB file.\n"},
        {odd.header() + std::string(4, '\0'),
         "Wq_Raster::_ReadIrisRGB() - Error parsing header: Unknown file compression type: \x02\n"},
        {empty.header(), "is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(load(c.contents), -1);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

// ---------------------------------------------------------------- JPEG, TIFF

TEST_F(RasterReader, LibraryErrorsComeBackAsFailures) {
    // A JPEG that breaks off inside its header: libjpeg's fatal error must
    // return here rather than end the process.
    EXPECT_EQ(load(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(300, '\xAB')), -1);
    EXPECT_EQ(said.rfind("Wq_Raster::_ReadJPEG() - ", 0), 0u) << said;
    expectOnlyOurLines(said);

    // A TIFF whose first directory lies past the end: libtiff's complaint is
    // folded into our message instead of printed on its own.
    EXPECT_EQ(load(std::string("II*\0\xff\xff\x00\x00", 8) + std::string(300, '\0')), -1);
    // The offset bytes ff ff 00 00 are 65535 in little-endian order, while the file has 308 bytes.
    EXPECT_NE(said.find("Wq_Raster::_ReadTIFF() - Error reading TIFF file.\n"), std::string::npos);
    expectOnlyOurLines(said);
    // This big-endian header places the directory at offset 8, inside the file, but the entry
    // count there reads ff ff. That is 65535 entries of 12 bytes, with only 40 bytes present.
    EXPECT_EQ(load(std::string("MM\0*\0\0\0\x08", 8) + std::string(40, '\xff')), -1);
    expectOnlyOurLines(said);
}

// libjpeg writing a CMYK picture, which the reader cannot show.
std::string cmykJpeg() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // an error through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // With a null buffer and size 0, jpeg_mem_dest allocates the memory itself and enlarges it as
    // needed. Destroying the compressor does not release it, so the bytes are copied into a string
    // and the buffer is freed by hand.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space, so that is set first. The call also turns the
    // JFIF header off for CMYK, so the flag below has to be set after it.
    jpeg_set_defaults(&cinfo);
    cinfo.write_JFIF_header = TRUE;  // so that detection takes it for a JPEG
    jpeg_start_compress(&cinfo, TRUE);
    unsigned char row[32] = {};
    JSAMPROW rows[1] = {row};
    for (int y = 0; y < 8; ++y) jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

TEST_F(RasterReader, JpegWithFourComponentsIsRefused) {
    std::string cmyk = cmykJpeg();
    // Byte 3 is the second byte of the first marker after FF D8. If it were not E0, the file might
    // not be taken for a JPEG and the refusal below would test something else.
    ASSERT_EQ(static_cast<unsigned char>(cmyk[3]), 0xE0) << "needs a JFIF-style marker";
    EXPECT_EQ(load(cmyk), -1);
    EXPECT_EQ(said, "Wq_Raster::_ReadJPEG() - Unsupported number of colour components: 4\n");
}

// ---------------------------------------------------------------- claims beyond the file

// A small picture written by the raster itself, then the file's bytes.
std::string smallFile(const std::string& path, int type) {
    const float colour[4] = {0.2f, 0.5f, 0.7f, 1.0f};
    Wq_Raster picture(16, 16, colour, WQR_RGBA);
    EXPECT_EQ(picture.SaveToFile(path.c_str(), type), 0);
    return readFile(path);
}

// The JPEG with its frame header claiming width x height.
std::string claimJpegSize(std::string jpeg, unsigned width, unsigned height) {
    // Starts behind the two bytes FF D8 and walks from segment to segment. A segment is FF, a
    // marker byte and a big-endian length that counts its own two bytes but not the marker, hence
    // the step of 2 plus the length.
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        // C0 to C2 are the baseline, extended and progressive frame headers. After marker and
        // length comes one byte of sample precision, so the height sits at offset 5 and the width
        // at offset 7. For 16384 the two bytes are 40 00.
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[at + 5] = static_cast<char>(height >> 8);
            jpeg[at + 6] = static_cast<char>(height);
            jpeg[at + 7] = static_cast<char>(width >> 8);
            jpeg[at + 8] = static_cast<char>(width);
            return jpeg;
        }
        at += 2 + ((static_cast<unsigned char>(jpeg[at + 2]) << 8) |
                   static_cast<unsigned char>(jpeg[at + 3]));
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A little-endian TIFF of 2 x 2 RGB pixels in one strip, its size tags then
// set to claim width x height in that one strip.
std::string claimingTiff(const std::string& path, uint16_t compression, unsigned width,
                         unsigned height) {
    // The l in the mode fixes little-endian order in the file, which the memcpy calls below take
    // to be the order of the host as well.
    TIFF* tif = TIFFOpen(path.c_str(), "wl");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    unsigned char pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    TIFFWriteEncodedStrip(tif, 0, pixels, sizeof pixels);
    TIFFClose(tif);
    std::string bytes = readFile(path);
    // Bytes 4 to 7 of the file header hold the offset of the directory, and the directory begins
    // with a 16-bit count of its entries. TIFFClose has to come before this, since it writes the
    // directory.
    uint32_t directory;
    std::memcpy(&directory, &bytes[4], 4);
    uint16_t entries;
    std::memcpy(&entries, &bytes[directory], 2);
    for (int i = 0; i < entries; ++i) {
        // An entry has 12 bytes: tag, type, a 32-bit count and, at offset 8, the value.
        char* entry = &bytes[directory + 2 + 12 * i];
        uint16_t tag, type;
        std::memcpy(&tag, entry, 2);
        std::memcpy(&type, entry + 2, 2);
        // The rows per strip receive the height as well, so the single strip claims the whole
        // picture while its data still encodes 2 x 2 pixels.
        uint32_t value = tag == TIFFTAG_IMAGEWIDTH ? width : height;
        if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH && tag != TIFFTAG_ROWSPERSTRIP)
            continue;
        if (type == TIFF_SHORT) {
            // A 16-bit value occupies the first two bytes of the value field, so writing four
            // would touch the unused half. 16384 fits into 16 bits.
            const uint16_t shortValue = static_cast<uint16_t>(value);
            std::memcpy(entry + 8, &shortValue, 2);
        } else {
            std::memcpy(entry + 8, &value, 4);
        }
    }
    return bytes;
}

// Bytes of address space the process has mapped now.
std::size_t mappedBytes() {
    // The first number in statm is the total size in pages. If it cannot be read the result is 0.
    std::size_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The sanitizer maps terabytes of shadow.
constexpr bool kAddressSpaceCanBeLimited = !TETHYRA_ADDRESS_SANITIZER;

// Small files whose headers claim 16384 x 16384 pixels (1 GiB of RGBA):
// each is refused for what its data can hold, with at most a little memory
// taken on the way (the address space is limited to 256 MiB more than is
// mapped now, so a 1 GiB image could not be had), and the raster keeps the
// picture it had.
TEST_F(RasterReader, SmallFilesClaimingHugeImagesAreRefusedBeforeAllocating) {
    const std::string jpeg = smallFile(file("small.jpg", ""), Wq_Raster::JPEG);
    ASSERT_LT(jpeg.size(), 1000u);
    struct Case {
        std::string name;
        std::string contents;
        const char* message;
    } cases[] = {
        {"JPEG", claimJpegSize(jpeg, 16384, 16384),
         "Wq_Raster::_ReadJPEG() - Image size 16384 x 16384 is more than the file's "},
        {"uncompressed TIFF", claimingTiff(file("none.tif", ""), COMPRESSION_NONE, 16384, 16384),
         "Wq_Raster::_ReadTIFF() - Image size 16384 x 16384 is more than the file's "},
        {"LZW TIFF", claimingTiff(file("lzw.tif", ""), COMPRESSION_LZW, 16384, 16384),
         "Wq_Raster::_ReadTIFF() - Image size 16384 x 16384 is more than the file's "},
        {"PackBits TIFF", claimingTiff(file("packbits.tif", ""), COMPRESSION_PACKBITS, 16384, 16384),
         "Wq_Raster::_ReadTIFF() - Image size 16384 x 16384 is more than the file's "},
    };
    // The last pixel has an alpha of 4, so a refused load that touched alpha alone would also show
    // in the comparison.
    const unsigned char before[4][4] = {
        {10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}, {1, 2, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.contents.size(), 1000u);
        // Each case starts from this known 2 x 2 picture, whatever the case before it did to the
        // raster.
        ASSERT_EQ(raster.LoadFromMemory(&before[0][0], 2, 2, WQR_RGBA), 0);

        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
        if (kAddressSpaceCanBeLimited) {
            rlimit limited = saved;
            // Only the soft limit is lowered. The hard limit stays as it was, so the process may
            // raise the soft one again without privileges.
            limited.rlim_cur = mappedBytes() + (std::size_t(256) << 20);
            ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
        }
        const int result = load(c.contents);
        // Restored before the checks, because building failure messages takes memory too and the
        // next case measures from the normal limit.
        setrlimit(RLIMIT_AS, &saved);

        EXPECT_EQ(result, -1);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        // A reader that tried the allocation and failed would return -1 as well. The absence of
        // this text shows that the size was refused beforehand.
        EXPECT_EQ(said.find("OUT OF MEMORY"), std::string::npos) << said;
        expectOnlyOurLines(said);
        ASSERT_EQ(raster.GetWidth(), 2);
        ASSERT_EQ(raster.GetHeight(), 2);
        EXPECT_EQ(std::memcmp(raster.GetData(), before, sizeof before), 0);
    }

    // The unpatched files still load.
    EXPECT_EQ(load(jpeg), 0);
    EXPECT_EQ(raster.GetWidth(), 16);
    EXPECT_EQ(load(smallFile(file("back.tif", ""), Wq_Raster::TIFF_MM)), 0);
    EXPECT_EQ(raster.GetWidth(), 16);
}

// A flat white picture compresses as far as each scheme can go, so it is
// the one closest to the bounds above: every scheme still loads it, in
// strips and in tiles.
TEST_F(RasterReader, FlatPicturesInEveryCompressionStillLoad) {
    struct Case {
        uint16_t compression;
        bool bilevel;
    } cases[] = {{COMPRESSION_NONE, false},      {COMPRESSION_PACKBITS, false},
                 {COMPRESSION_LZW, false},       {COMPRESSION_ADOBE_DEFLATE, false},
                 {COMPRESSION_CCITTFAX4, true},  {COMPRESSION_CCITTFAX3, true},
                 {COMPRESSION_CCITTRLE, true},   {COMPRESSION_PACKBITS, true}};
    const uint32_t side = 1024;
    for (const Case& c : cases) {
        // libtiff can be built without some of its codecs, and those cannot write the test
        // picture.
        if (!TIFFIsCODECConfigured(c.compression)) continue;
        for (bool tiled : {false, true}) {
            if (tiled && c.bilevel) continue;  // fax codings come in strips
            SCOPED_TRACE(std::to_string(c.compression) + (tiled ? " tiled" : " strips"));
            const std::string path = file("flat.tif", "");
            TIFF* tif = TIFFOpen(path.c_str(), "w");
            const uint16_t samples = c.bilevel ? 1 : 3;
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bilevel ? 1 : 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            // In MINISWHITE a zero bit is white, so the bilevel picture is filled with 0, while
            // white in RGB needs 255.
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                         c.bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
            // A bilevel row packs eight pixels into a byte, 1024 / 8 = 128 bytes, and an RGB row
            // takes 1024 x 3 = 3072.
            const std::size_t row = c.bilevel ? side / 8 : side * 3;
            const unsigned char fill = c.bilevel ? 0 : 255;
            if (tiled) {
                TIFFSetField(tif, TIFFTAG_TILEWIDTH, 256);
                TIFFSetField(tif, TIFFTAG_TILELENGTH, 256);
                // Sixteen tiles of 256 x 256 cover the picture. The tile fields have to be set
                // before TIFFTileSize, which computes the buffer size from them.
                std::vector<unsigned char> tile(static_cast<std::size_t>(TIFFTileSize(tif)), fill);
                for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t)
                    ASSERT_GE(TIFFWriteEncodedTile(tif, t, tile.data(), TIFFTileSize(tif)), 0);
            } else {
                // One strip holds the whole picture, so the compressor works across all the rows
                // without starting afresh.
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
                std::vector<unsigned char> strip(row * side, fill);
                ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, strip.data(), strip.size()), 0);
            }
            // The file is complete only after closing, so it is read back afterwards.
            TIFFClose(tif);
            EXPECT_EQ(load(readFile(path)), 0) << said;
            EXPECT_EQ(raster.GetWidth(), static_cast<int>(side));
            // The far corner shows that the decoding reached the ends of rows and columns, and
            // that white arrived as 255 in the bilevel cases too.
            EXPECT_EQ(raster.GetByte(side - 1, side - 1, 0), 255);
        }
    }

    // JPEG, baseline, progressive and arithmetic-coded (which can describe
    // a flat picture in less than a bit per block), grey and colour.
    for (const char* coding : {"baseline", "progressive", "arithmetic"}) {
        const bool progressive = std::string(coding) == "progressive";
        const bool arithmetic = std::string(coding) == "arithmetic";
        for (int components : {1, 3}) {
            SCOPED_TRACE(std::string(coding) + " " + std::to_string(components));
            jpeg_compress_struct cinfo;
            jpeg_error_mgr err;
            cinfo.err = jpeg_std_error(&err);
            jpeg_create_compress(&cinfo);
            unsigned char* buffer = nullptr;
            unsigned long size = 0;
            jpeg_mem_dest(&cinfo, &buffer, &size);
            cinfo.image_width = side;
            cinfo.image_height = side;
            cinfo.input_components = components;
            cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
            jpeg_set_defaults(&cinfo);
            // Set after jpeg_set_defaults, which would overwrite these choices. Optimized Huffman
            // tables do not apply to arithmetic coding, so the flag is off there.
            cinfo.optimize_coding = !arithmetic;  // the shortest codes libjpeg can make
            if (progressive) jpeg_simple_progression(&cinfo);
            cinfo.arith_code = arithmetic;
            jpeg_start_compress(&cinfo, TRUE);
            std::vector<unsigned char> line(side * components, 255);
            JSAMPROW rows[1] = {line.data()};
            for (uint32_t y = 0; y < side; ++y) jpeg_write_scanlines(&cinfo, rows, 1);
            jpeg_finish_compress(&cinfo);
            jpeg_destroy_compress(&cinfo);
            std::string bytes(reinterpret_cast<char*>(buffer), size);
            free(buffer);
            if (arithmetic) {
                // There are 1024 x 1024 / 64 = 16384 blocks per component, and at one bit each
                // they take 2048 bytes, which is side x side / 512. Staying below that confirms
                // that the file really is the extreme case, so a size check assuming a full bit
                // per block would refuse it.
                EXPECT_LT(bytes.size(), side * side / 512);
            }
            EXPECT_EQ(load(bytes), 0) << said;
            EXPECT_EQ(raster.GetWidth(), static_cast<int>(side));
        }
    }
}

// A reader failing part-way leaves the raster as it was, not the part read.
TEST_F(RasterReader, FailedLoadsLeaveTheRasterAsItWas) {
    const std::string jpeg = smallFile(file("small.jpg", ""), Wq_Raster::JPEG);
    const std::string tiff = smallFile(file("small.tif", ""), Wq_Raster::TIFF_MM);
    // The 40 x 40 picture wants 4800 bytes and gets 300. The last case supplies three of its 48
    // samples before a letter stops the reader, so it fails after some pixels have been read.
    const std::string cases[] = {
        jpeg.substr(0, jpeg.size() * 3 / 4),  // data breaks off
        tiff.substr(0, tiff.size() / 2),
        "P6\n4 4\n255\n" + std::string(300, '\x7f'),  // 48 bytes wanted, more given: loads
        "P6\n40 40\n255\n" + std::string(300, '\x7f'),  // too short
        "P3\n4 4\n255\n" + std::string(300, ' ') + "1 2 3 x",
    };
    const unsigned char before[4] = {9, 8, 7, 6};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The picture is put back before each case because the one that loads replaces it.
        ASSERT_EQ(raster.LoadFromMemory(before, 1, 1, WQR_RGBA), 0);
        const int result = load(cases[i]);
        // A successful load has to show the new width of 4; a failed one goes on to the checks
        // that the single old pixel is still there, alpha included.
        if (result == 0) {
            EXPECT_EQ(raster.GetWidth(), 4);
            continue;
        }
        ASSERT_EQ(raster.GetWidth(), 1);
        ASSERT_EQ(raster.GetHeight(), 1);
        EXPECT_EQ(std::memcmp(raster.GetData(), before, 4), 0);
    }
}

}  // namespace
