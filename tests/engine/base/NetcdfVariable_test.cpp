// The one reader of numbers from netCDF files, on files ncgen makes in the
// forms netCDF4-python and xarray write: each stored form against the
// numbers xarray's decoding gives for it (worked out by hand beside each
// case), the attributes it refuses with the variable and attribute named,
// reads cut into blocks along the file's chunks, and time axes in scene
// seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfVariable.h"
#include "tests/support/TempFolder.h"

namespace {

const double none = std::numeric_limits<double>::quiet_NaN();

// The file ncgen makes of the CDL, of its kind ("classic", "nc4").
std::string variableFile(const TempFolder& folder, const std::string& name, const std::string& cdl,
                         const std::string& kind = "classic") {
    const std::string source = folder.write(name + ".cdl", cdl).string();
    const std::string out = (folder.path / (name + ".nc")).string();
    const std::string command = "ncgen -k " + kind + " -o '" + out + "' '" + source + "' 2>&1";
    return std::system(command.c_str()) == 0 ? out : std::string();
}

void expectValues(const std::vector<double>& got, const std::vector<double>& expected, const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "] = " << got[i];
        else
            EXPECT_DOUBLE_EQ(got[i], expected[i]) << what << " [" << i << "]";
    }
}

std::vector<double> readAll(const NetcdfFile& file, const std::string& name,
                            NetcdfVariable::Kind kind = NetcdfVariable::Kind::Values) {
    NetcdfVariable variable;
    std::string problem;
    EXPECT_TRUE(variable.open(file, name, kind, problem)) << name << ": " << problem;
    std::size_t count = 1;
    for (std::size_t length : variable.lengths())
        count *= length;
    std::vector<double> values(count);
    const std::vector<std::size_t> corner(variable.lengths().size(), 0);
    EXPECT_TRUE(variable.read(corner.data(), variable.lengths().data(), values.data(), problem)) << problem;
    return values;
}

struct Decoded {
    const char* variable;
    std::vector<double> values;
};

TEST(NetcdfVariable, ClassicFilesDecodeAsXarrayDecodesThem) {
    TempFolder folder("netcdf_variable");
    const std::string path = variableFile(folder, "classic", R"(netcdf classic {
dimensions:
    n = 6 ;
variables:
    byte u8(n) ;
        u8:_Unsigned = "true" ;
    byte u8fill(n) ;
        u8fill:_Unsigned = "true" ;
        u8fill:_FillValue = -1b ;
    short u16(n) ;
        u16:_Unsigned = "true" ;
        u16:_FillValue = -1s ;
    byte s8(n) ;
    short milli(n) ;
        milli:scale_factor = 0.001 ;
    short shifted(n) ;
        shifted:scale_factor = 0.002 ;
        shifted:add_offset = -1. ;
        shifted:_FillValue = -32767s ;
    int offsetOnly(n) ;
        offsetOnly:add_offset = 1000. ;
    int missing(n) ;
        missing:missing_value = -9999, -8888 ;
    float filled(n) ;
        filled:_FillValue = 1.e20f ;
        filled:missing_value = 9.96921e+36f ;
    float fillAsDouble(n) ;
        fillAsDouble:missing_value = 1.e20 ;
    double nans(n) ;
        nans:_FillValue = NaN ;
data:
    u8 = 0, 1, 127, -128, -1, -56 ;
    u8fill = 0, 1, 127, -128, -1, -56 ;
    u16 = 0, 100, -32768, -2, -1, 5 ;
    s8 = 0, 1, 127, -128, -1, -56 ;
    milli = 1000, -2000, 5, 0, 32767, -32768 ;
    shifted = 500, 0, 1000, -32767, 250, -500 ;
    offsetOnly = 1, -1, 0, 2, 3, 4 ;
    missing = 1, -9999, 2, -8888, 3, -9998 ;
    filled = 1, 1.e20, 2.5, 9.96921e+36, -3, 0 ;
    fillAsDouble = 1, 1.e20, 2, 3, 4, 5 ;
    nans = 1, NaN, 2, 3, 4, 5 ;
}
)");
    ASSERT_FALSE(path.empty());
    NetcdfFile file(path);
    ASSERT_TRUE(file.isOpen());
    const Decoded cases[] = {
        {"u8", {0, 1, 127, 128, 255, 200}},
        {"u8fill", {0, 1, 127, 128, none, 200}},
        {"u16", {0, 100, 32768, 65534, none, 5}},
        {"s8", {0, 1, 127, -128, -1, -56}},
        {"milli", {1000 * 0.001, -2000 * 0.001, 5 * 0.001, 0, 32767 * 0.001, -32768 * 0.001}},
        {"shifted", {500 * 0.002 - 1, -1, 1000 * 0.002 - 1, none, 250 * 0.002 - 1, -500 * 0.002 - 1}},
        {"offsetOnly", {1001, 999, 1000, 1002, 1003, 1004}},
        {"missing", {1, none, 2, none, 3, -9998}},
        {"filled", {1, none, 2.5, none, -3, 0}},
        {"fillAsDouble", {1, none, 2, 3, 4, 5}},
        {"nans", {1, none, 2, 3, 4, 5}},
    };
    for (const Decoded& c : cases)
        expectValues(readAll(file, c.variable), c.values, c.variable);
    // The same as floats, NaN and all.
    NetcdfVariable u16;
    std::string problem;
    ASSERT_TRUE(u16.open(file, "u16", NetcdfVariable::Kind::Values, problem));
    std::vector<float> floats(6);
    const std::size_t corner[1] = {0}, count[1] = {6};
    ASSERT_TRUE(u16.read(corner, count, floats.data(), problem));
    EXPECT_EQ(floats[2], 32768.0f);
    EXPECT_TRUE(std::isnan(floats[4]));
}

TEST(NetcdfVariable, NetcdfFourTypesDecodeAsXarrayDecodesThem) {
    TempFolder folder("netcdf_variable");
    const std::string path = variableFile(folder, "four", R"(netcdf four {
dimensions:
    n = 4 ;
variables:
    ubyte ub(n) ;
    ubyte signedAgain(n) ;
        signedAgain:_Unsigned = "false" ;
    ushort us(n) ;
        us:_FillValue = 65535us ;
    uint ui(n) ;
        ui:scale_factor = 0.5 ;
    int64 big(n) ;
        big:add_offset = -1. ;
    uint64 ubig(n) ;
    string text(n) ;
data:
    ub = 0, 128, 255, 7 ;
    signedAgain = 0, 128, 255, 7 ;
    us = 0, 40000, 65535, 1 ;
    ui = 0, 3, 4000000000, 1 ;
    big = 0, 10000000000, -5, 1 ;
    ubig = 0, 1, 2, 18000000000000000000 ;
    text = "a", "b", "c", "d" ;
}
)",
                                            "nc4");
    ASSERT_FALSE(path.empty());
    NetcdfFile file(path);
    ASSERT_TRUE(file.isOpen());
    const Decoded cases[] = {
        {"ub", {0, 128, 255, 7}},
        {"signedAgain", {0, -128, -1, 7}},
        {"us", {0, 40000, none, 1}},
        {"ui", {0, 1.5, 2000000000, 0.5}},
        {"big", {-1, 9999999999, -6, 0}},
        {"ubig", {0, 1, 2, 18000000000000000000.0}},
    };
    for (const Decoded& c : cases)
        expectValues(readAll(file, c.variable), c.values, c.variable);
}

TEST(NetcdfVariable, AttributesThatCannotDecodeRefuseNamingVariableAndAttribute) {
    TempFolder folder("netcdf_variable");
    const std::string path = variableFile(folder, "refused", R"(netcdf refused {
dimensions:
    n = 2 ;
variables:
    short worded(n) ;
        worded:scale_factor = "half" ;
    short twice(n) ;
        twice:add_offset = 0.5, 2. ;
    short endless(n) ;
        endless:scale_factor = Infinity ;
    byte maybe(n) ;
        maybe:_Unsigned = "maybe" ;
    float floating(n) ;
        floating:_Unsigned = "true" ;
    short missingText(n) ;
        missingText:missing_value = "none" ;
    char letters(n) ;
    byte pixels(n) ;
        pixels:scale_factor = 2. ;
    byte holes(n) ;
        holes:missing_value = 0b ;
    double time(n) ;
        time:units = "months since 2000-01-01" ;
    double noleap(n) ;
        noleap:units = "days since 2000-01-01" ;
        noleap:calendar = "noleap" ;
    double numberUnits(n) ;
        numberUnits:units = 3 ;
data:
    worded = 1, 2 ;
}
)");
    ASSERT_FALSE(path.empty());
    NetcdfFile file(path);
    ASSERT_TRUE(file.isOpen());
    using Kind = NetcdfVariable::Kind;
    const struct {
        const char* variable;
        Kind kind;
        const char* problem;
    } cases[] = {
        {"worded", Kind::Values, "variable \"worded\": its scale_factor is text, not a number"},
        {"twice", Kind::Values, "variable \"twice\": its add_offset holds 2 values, not one number"},
        {"endless", Kind::Values, "variable \"endless\": its scale_factor is not a finite number"},
        {"maybe", Kind::Values, "variable \"maybe\": its _Unsigned \"maybe\" is neither \"true\" nor \"false\""},
        {"floating", Kind::Values, "variable \"floating\": its _Unsigned is given for floating-point numbers"},
        {"missingText", Kind::Values, "variable \"missingText\": its missing_value is text, not a number"},
        {"letters", Kind::Values, "variable \"letters\" holds text, not numbers"},
        {"pixels", Kind::Bytes, "variable \"pixels\": its scale_factor would scale 8-bit values that are used as stored"},
        {"holes", Kind::Bytes,
         "variable \"holes\": its missing_value would leave holes in 8-bit values that are used as stored"},
        {"time", Kind::Time,
         "variable \"time\": its units \"months since 2000-01-01\" are not nanoseconds, microseconds, milliseconds, "
         "seconds, minutes, hours or days since a date"},
        {"noleap", Kind::Time,
         "variable \"noleap\": its calendar \"noleap\" (of units \"days since 2000-01-01\") is not standard, "
         "gregorian or proleptic_gregorian"},
        {"numberUnits", Kind::Time, "variable \"numberUnits\": its units is of type int, not text"},
        {"absent", Kind::Values, "no variable \"absent\""},
    };
    for (const auto& c : cases) {
        NetcdfVariable variable;
        std::string problem;
        EXPECT_FALSE(variable.open(file, c.variable, c.kind, problem)) << c.variable;
        EXPECT_EQ(problem, c.problem);
        EXPECT_FALSE(variable.isOpen());
    }
    // The same units on a plain variable are no time axis: nothing to refuse.
    NetcdfVariable plain;
    std::string problem;
    EXPECT_TRUE(plain.open(file, "time", Kind::Values, problem)) << problem;
}

// A compressed variable chunked by three rows, read with blocks of at
// most two or five rows' bytes, and with blocks smaller than one row: every
// value lands where a whole read puts it.
TEST(NetcdfVariable, BlocksFollowTheChunksAndLandInPlace) {
    TempFolder folder("netcdf_variable");
    std::string cdl = "netcdf chunked {\ndimensions:\n time = 2 ;\n row = 7 ;\n col = 5 ;\nvariables:\n"
                      " short grid(time, row, col) ;\n  grid:scale_factor = 0.5 ;\n  grid:_FillValue = -1s ;\n"
                      "  grid:_ChunkSizes = 1, 3, 5 ;\n  grid:_DeflateLevel = 4 ;\ndata:\n grid = ";
    std::vector<double> expected;
    for (int i = 0; i < 70; ++i) {
        const int stored = i % 11 == 0 ? -1 : i * 3;
        cdl += (i ? ", " : "") + std::to_string(stored);
        expected.push_back(stored == -1 ? none : stored * 0.5);
    }
    cdl += " ;\n}\n";
    const std::string path = variableFile(folder, "chunked", cdl, "nc4");
    ASSERT_FALSE(path.empty());
    NetcdfFile file(path);
    ASSERT_TRUE(file.isOpen());
    const std::size_t saved = NetcdfVariable::blockBytes;
    for (std::size_t block : {std::size_t(2 * 5 * 2), std::size_t(5 * 5 * 2), std::size_t(3), std::size_t(1) << 20}) {
        NetcdfVariable::blockBytes = block;
        expectValues(readAll(file, "grid"), expected, "block of " + std::to_string(block) + " bytes");
        // A block inside the variable: time 1, rows 2 to 6, columns 1 to 3.
        NetcdfVariable grid;
        std::string problem;
        ASSERT_TRUE(grid.open(file, "grid", NetcdfVariable::Kind::Values, problem));
        const std::size_t corner[3] = {1, 2, 1}, count[3] = {1, 5, 3};
        std::vector<double> part(15);
        ASSERT_TRUE(grid.read(corner, count, part.data(), problem)) << problem;
        std::vector<double> wanted;
        for (int r = 2; r < 7; ++r)
            for (int c = 1; c < 4; ++c)
                wanted.push_back(expected[std::size_t(35 + r * 5 + c)]);
        expectValues(part, wanted, "inner block of " + std::to_string(block) + " bytes");
    }
    NetcdfVariable::blockBytes = saved;
}

TEST(NetcdfVariable, TimeAxesReadAsSceneSeconds) {
    TempFolder folder("netcdf_variable");
    const std::string path = variableFile(folder, "times", R"(netcdf times {
dimensions:
    n = 2 ;
variables:
    double days(n) ;
        days:units = "days since 1900-01-01" ;
        days:calendar = "gregorian" ;
    int zoned(n) ;
        zoned:units = "hours since 2024-01-01 00:00:00 +05:00" ;
    short packed(n) ;
        packed:units = "minutes since 1970-01-01" ;
        packed:scale_factor = 0.5 ;
    double bare(n) ;
    double blank(n) ;
        blank:units = "" ;
    double hole(n) ;
        hole:units = "seconds since 2000-01-01" ;
        hole:_FillValue = -1. ;
data:
    days = 45290, 45290.25 ;
    zoned = 0, 5 ;
    packed = 4, 7 ;
    bare = 45290, 12.5 ;
    blank = 1, 2 ;
    hole = 10, -1 ;
}
)");
    ASSERT_FALSE(path.empty());
    NetcdfFile file(path);
    ASSERT_TRUE(file.isOpen());
    using Kind = NetcdfVariable::Kind;
    expectValues(readAll(file, "days", Kind::Time), {1704067200, 1704067200 + 21600}, "days");
    expectValues(readAll(file, "zoned", Kind::Time), {1704049200, 1704067200}, "zoned");
    expectValues(readAll(file, "packed", Kind::Time), {120, 210}, "packed");
    expectValues(readAll(file, "bare", Kind::Time), {45290, 12.5}, "bare");
    expectValues(readAll(file, "blank", Kind::Time), {1, 2}, "blank");
    NetcdfVariable hole;
    std::string problem;
    ASSERT_TRUE(hole.open(file, "hole", Kind::Time, problem)) << problem;
    double times[2] = {0, 0};
    const std::size_t corner[1] = {0}, count[1] = {2};
    EXPECT_FALSE(hole.read(corner, count, times, problem));
    EXPECT_EQ(problem, "variable \"hole\" holds no time at step 1");
}

}  // namespace
