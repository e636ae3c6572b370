// The one reader of numbers from netCDF files, on files ncgen makes in the
// forms netCDF4-python and xarray write: each stored form against the
// numbers xarray's decoding gives for it (worked out by hand beside each
// case), the attributes it refuses with the variable and attribute named,
// reads cut into blocks along the file's chunks, and time axes in scene
// seconds. Series in one compressed chunk, and time axes in units below a
// second, are written by netCDF4-python itself and read against its (and
// cftime's) decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfVariable.h"
#include "tests/support/NetcdfFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

// Marks a place where a missing value is expected. NaN is unequal to everything, itself included,
// so a plain equality check could never pass on it; expectValues tests these places with isnan
// instead.
const double none = std::numeric_limits<double>::quiet_NaN();

// The file ncgen makes of the CDL, of its kind ("classic", "nc4").
std::string variableFile(const TempFolder& folder, const std::string& name, const std::string& cdl,
                         const std::string& kind = "classic") {
    // The CDL text is written beside the output, so both files belong to the caller's folder. The
    // quotes in the command keep a path with spaces as one argument, and 2>&1 puts ncgen's
    // complaints into the test's own output.
    const std::string source = folder.write(name + ".cdl", cdl).string();
    const std::string out = (folder.path / (name + ".nc")).string();
    const std::string command = "ncgen -k " + kind + " -o '" + out + "' '" + source + "' 2>&1";
    // A non-zero status from ncgen turns into an empty path rather than a failed check here, so a
    // caller has to test the path for emptiness before opening it.
    return std::system(command.c_str()) == 0 ? out : std::string();
}

// Compares element by element, with NaN matching only NaN. The helper has to return void because
// ASSERT_EQ leaves by a plain return; that ends this comparison before an index could run past the
// shorter vector, while the calling test carries on. The label in what tells which variable or
// step failed.
void expectValues(const std::vector<double>& got, const std::vector<double>& expected, const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The expected value picks the branch, so a number where a hole was wanted fails, and so
        // does NaN where a number was wanted, since EXPECT_DOUBLE_EQ never accepts NaN. Numbers
        // may differ by up to four units in the last place.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "] = " << got[i];
        else
            EXPECT_DOUBLE_EQ(got[i], expected[i]) << what << " [" << i << "]";
    }
}

// Opens the variable and reads its whole extent in one call, flattened with the last dimension
// varying fastest. The checks are EXPECT, as a function returning a vector cannot use ASSERT: a
// failed open or read is recorded with its problem text, and the function still runs on to return
// a vector.
std::vector<double> readAll(const NetcdfFile& file, const std::string& name,
                            NetcdfVariable::Kind kind = NetcdfVariable::Kind::Values) {
    NetcdfVariable variable;
    std::string problem;
    EXPECT_TRUE(variable.open(file, name, kind, problem)) << name << ": " << problem;
    // The product starts at 1, so a variable without dimensions would get room for its single
    // value. For the 2 by 7 by 5 grid below it comes to 70.
    std::size_t count = 1;
    for (std::size_t length : variable.lengths())
        count *= length;
    std::vector<double> values(count);
    const std::vector<std::size_t> corner(variable.lengths().size(), 0);
    EXPECT_TRUE(variable.read(corner.data(), variable.lengths().data(), values.data(), problem)) << problem;
    return values;
}

// One row of a decoding table: the variable's name in the file and the numbers a full read must
// give, in stored order, with none where the value is missing.
struct Decoded {
    const char* variable;
    std::vector<double> values;
};

// Classic files have no unsigned integer types, so bytes and shorts carry _Unsigned to be reread
// as unsigned. The table also covers scaling, offsets and the two ways of marking missing values,
// each alone or in combination.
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
    // In u8 the stored -56 becomes 256 - 56 = 200. In u8fill the stored -1 equals the fill value,
    // so it is missing rather than 255. In shifted, 500 gives 500 * 0.002 - 1 = 0, and -32767 is
    // matched in its stored form before any scaling. In missing, both listed values are holes but
    // the neighbouring -9998 is kept. For fillAsDouble the attribute is a double while the data
    // are floats: 1.e20 rounded to float differs from the double, so the match must allow for that
    // rounding.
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
    // The variable's name doubles as the label, so a mismatch is reported with the variable and
    // the index.
    for (const Decoded& c : cases)
        expectValues(readAll(file, c.variable), c.values, c.variable);
    // The same as floats, NaN and all.
    NetcdfVariable u16;
    // Reading into a float buffer is checked separately because readAll asks only for doubles.
    // Index 2 is stored as -32768 and must come out as 32768, which a float holds exactly; index 4
    // is the stored fill value -1 and must be NaN.
    std::string problem;
    ASSERT_TRUE(u16.open(file, "u16", NetcdfVariable::Kind::Values, problem));
    std::vector<float> floats(6);
    const std::size_t corner[1] = {0}, count[1] = {6};
    ASSERT_TRUE(u16.read(corner, count, floats.data(), problem));
    EXPECT_EQ(floats[2], 32768.0f);
    EXPECT_TRUE(std::isnan(floats[4]));
}

// These files need the nc4 kind, since the classic format has no unsigned, 64-bit or string types.
// Here the stored type itself says whether a number is signed, and _Unsigned can turn that round.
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
    // With _Unsigned "false" the ubyte 128 reads as 128 - 256 = -128 and 255 as -1. The others
    // reach past narrower types: 4000000000 * 0.5 would go wrong through a signed 32-bit integer,
    // 10000000000 - 1 needs 64 bits, and 18000000000000000000 lies above the largest signed 64-bit
    // integer.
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
    // Only worded is given data, which is enough: each refusal is expected from open, before a
    // single value is read.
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
    // The kind is part of each case because it decides which attributes matter. A scale factor is
    // ordinary for Values but refused for Bytes, where the stored 8-bit values are used directly,
    // and units are judged only for Time. The problem texts are compared whole, so rewording a
    // message means changing it here too.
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
    // A new variable and a new problem string for each case keep one refusal from leaking into the
    // next. After a refusal the variable must report itself as not open, besides having filled in
    // the problem.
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
    // The grid has 2 * 7 * 5 = 70 values in chunks of 1 by 3 by 5. Seven rows do not divide by
    // three, so the last chunk along the rows is only partly filled, and the blocks have to cope
    // with that edge.
    TempFolder folder("netcdf_variable");
    std::string cdl = "netcdf chunked {\ndimensions:\n time = 2 ;\n row = 7 ;\n col = 5 ;\nvariables:\n"
                      " short grid(time, row, col) ;\n  grid:scale_factor = 0.5 ;\n  grid:_FillValue = -1s ;\n"
                      "  grid:_ChunkSizes = 1, 3, 5 ;\n  grid:_DeflateLevel = 4 ;\ndata:\n grid = ";
    std::vector<double> expected;
    // Every eleventh value, beginning with the first, is stored as the fill value -1. The rest are
    // three times their index, so a value that lands in the wrong place shows up: index 4 is
    // stored as 12 and must read as 12 * 0.5 = 6.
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
    // The block size is a static setting shared by all variables, so the old value is kept here
    // and put back after the loop for the tests that follow.
    const std::size_t saved = NetcdfVariable::blockBytes;
    // A row is 5 shorts of 2 bytes, 10 bytes in all. The sizes are therefore two rows (20), five
    // rows (50), less than a row and not even a whole number of shorts (3), and 1 MiB, which takes
    // the 140 bytes of the grid in one block.
    for (std::size_t block : {std::size_t(2 * 5 * 2), std::size_t(5 * 5 * 2), std::size_t(3), std::size_t(1) << 20}) {
        NetcdfVariable::blockBytes = block;
        expectValues(readAll(file, "grid"), expected, "block of " + std::to_string(block) + " bytes");
        // A block inside the variable: time 1, rows 2 to 6, columns 1 to 3.
        NetcdfVariable grid;
        std::string problem;
        ASSERT_TRUE(grid.open(file, "grid", NetcdfVariable::Kind::Values, problem));
        // The corner is counted from zero and the second array gives lengths, not end positions: 5
        // rows from row 2 and 3 columns from column 1 make the 15 values of the buffer.
        const std::size_t corner[3] = {1, 2, 1}, count[3] = {1, 5, 3};
        std::vector<double> part(15);
        ASSERT_TRUE(grid.read(corner, count, part.data(), problem)) << problem;
        std::vector<double> wanted;
        // Time 1 starts at 1 * 7 * 5 = 35 in the flat list. The first value wanted is at 35 + 2 *
        // 5 + 1 = 46, stored as 138 and read as 69. Row 6, column 1 is index 66, a multiple of 11,
        // so the inner block contains a hole as well.
        for (int r = 2; r < 7; ++r)
            for (int c = 1; c < 4; ++c)
                wanted.push_back(expected[std::size_t(35 + r * 5 + c)]);
        expectValues(part, wanted, "inner block of " + std::to_string(block) + " bytes");
    }
    NetcdfVariable::blockBytes = saved;
}

// Scene seconds count from 1970-01-01 in UTC. Time variables go through the same scaling as others
// before their units are applied, and one without units keeps its numbers as they are.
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
    // From 1900-01-01 to 1970-01-01 is 25567 days, so 45290 leaves 19723 days, times 86400 gives
    // 1704067200. The extra quarter of a day is 21600 seconds.
    expectValues(readAll(file, "days", Kind::Time), {1704067200, 1704067200 + 21600}, "days");
    // Midnight at +05:00 is 19:00 UTC on the day before, 18000 seconds earlier than 1704067200.
    // Five hours on, the second value is UTC midnight itself.
    expectValues(readAll(file, "zoned", Kind::Time), {1704049200, 1704067200}, "zoned");
    // The scale comes first: 4 * 0.5 is 2 minutes, or 120 seconds, and 7 * 0.5 is 3.5 minutes, or
    // 210 seconds.
    expectValues(readAll(file, "packed", Kind::Time), {120, 210}, "packed");
    expectValues(readAll(file, "bare", Kind::Time), {45290, 12.5}, "bare");
    expectValues(readAll(file, "blank", Kind::Time), {1, 2}, "blank");
    NetcdfVariable hole;
    std::string problem;
    // A fill value on a time axis is no reason to refuse the open; it matters only if a missing
    // step is actually read. Under Kind::Values the same hole would read as NaN, but a step
    // without a time is an error, reported by its index counted from zero.
    ASSERT_TRUE(hole.open(file, "hole", Kind::Time, problem)) << problem;
    double times[2] = {0, 0};
    const std::size_t corner[1] = {0}, count[1] = {2};
    EXPECT_FALSE(hole.read(corner, count, times, problem));
    EXPECT_EQ(problem, "variable \"hole\" holds no time at step 1");
}

// Steps of a series stored as netCDF4-python writes them with zlib and
// chunksizes equal to the variable's shape (one chunk), or in chunks of
// four steps that cut rows and columns unevenly: reading the steps one by
// one, as a series, an image series or a flow does, inflates each chunk
// once. Under the library's own cache (here made small to stand for a
// chunk beyond its 64 MB) every step inflated the whole chunk again.
const char* const stepsWriter = R"(
path, chunks = sys.argv[1], [int(n) for n in sys.argv[2].split(',')]
rng = np.random.default_rng(105)
data = netCDF4.Dataset(path, 'w')
data.createDimension('time', 12)
data.createDimension('row', 100)
data.createDimension('col', 200)
grid = data.createVariable('grid', 'i2', ('time', 'row', 'col'), zlib=True, chunksizes=chunks, fill_value=-32767)
grid.scale_factor = 0.01
grid.add_offset = -50.0
values = rng.uniform(-300, 300, (12, 100, 200))
values[3, 10:20, 5] = np.nan
grid[:] = np.ma.masked_invalid(values)
data.close()
data = netCDF4.Dataset(path)
np.asarray(data['grid'][:].filled(np.nan), dtype='<f8').tofile(path + '.expected')
)";

TEST(NetcdfVariable, StepsOfASeriesInOneChunkInflateItOnce) {
    TempFolder folder("netcdf_variable");
    for (const std::string chunks : {"12,100,200", "4,30,70"}) {
        // The length of the chunk text, 10 or 7 characters, gives the two passes different file
        // names in the shared folder.
        const std::filesystem::path path = folder.path / ("steps" + std::to_string(chunks.size()) + ".nc");
        std::string printed;
        ASSERT_TRUE(netcdf_fixtures::runNetcdf4Python(folder.path, stepsWriter, {path.string(), chunks}, printed))
            << printed;
        // The numbers come from netCDF4-python reading back its own file, so they already include
        // the rounding to packed shorts; the random values before packing would not match.
        const std::vector<double> expected = netcdf_fixtures::readDoubles(path.string() + ".expected");
        ASSERT_EQ(expected.size(), 12u * 100 * 200);
        // The small cache is in place before the file is opened and lasts until the end of this
        // pass. With it, keeping inflated chunks between reads is up to NetcdfVariable.
        netcdf_fixtures::SmallChunkCache small;
        // The count starts before the file is opened, so reading the header is included in the
        // total checked below.
        const std::uint64_t before = netcdf_fixtures::bytesReadSoFar();
        NetcdfFile file(path.string());
        ASSERT_TRUE(file.isOpen());
        NetcdfVariable grid;
        std::string problem;
        ASSERT_TRUE(grid.open(file, "grid", NetcdfVariable::Kind::Values, problem)) << problem;
        std::vector<double> step(100 * 200);
        for (std::size_t t = 0; t < 12; ++t) {
            // One whole time step per read, always through the same open variable. Anything kept
            // from one step to the next lives in that variable, so opening it anew inside the loop
            // would defeat the check.
            const std::size_t corner[3] = {t, 0, 0}, count[3] = {1, 100, 200};
            ASSERT_TRUE(grid.read(corner, count, step.data(), problem)) << problem;
            const std::vector<double> wanted(expected.begin() + std::ptrdiff_t(t * step.size()),
                                             expected.begin() + std::ptrdiff_t((t + 1) * step.size()));
            expectValues(step, wanted, chunks + " step " + std::to_string(t));
        }
        const std::uint64_t read = netcdf_fixtures::bytesReadSoFar() - before;
        // Bytes read stand in for chunks inflated. Fetching a single 12-step chunk again for each
        // step would cost about twelve times its size, far above this limit of one and a quarter
        // file sizes plus 64 KiB, which leaves room for the header and other bookkeeping.
        EXPECT_LT(read, netcdf_fixtures::fileBytes(path) * 5 / 4 + (64 << 10))
            << chunks << ": " << read << " bytes read from a file of " << netcdf_fixtures::fileBytes(path);
    }
}

// A variable stored in chunks larger than one variable may hold inflated
// is refused on open; one whose chunks are small enough, but a read of
// part of which would need more of them held, is refused at that read.
TEST(NetcdfVariable, ChunksBeyondWhatAVariableMayHoldAreRefusedNamingIt) {
    // The same data are written in two layouts, one chunk for everything and small tiles, so that
    // the two refusals can be told apart under one limit.
    TempFolder folder("netcdf_variable");
    const std::filesystem::path one = folder.path / "one.nc", tiles = folder.path / "tiles.nc";
    std::string printed;
    ASSERT_TRUE(netcdf_fixtures::runNetcdf4Python(folder.path, stepsWriter, {one.string(), "12,100,200"}, printed))
        << printed;
    ASSERT_TRUE(netcdf_fixtures::runNetcdf4Python(folder.path, stepsWriter, {tiles.string(), "4,30,70"}, printed))
        << printed;
    const std::size_t saved = NetcdfVariable::heldChunkBytes;
    // The limit of 100 KiB falls between the sizes involved. The single chunk is 12 * 100 * 200 *
    // 2 = 480000 bytes, reported as 469 kB, while one tile is 4 * 30 * 70 * 2 = 16800 bytes and
    // fits easily.
    NetcdfVariable::heldChunkBytes = std::size_t(100) << 10;
    NetcdfFile whole(one.string()), cut(tiles.string());
    NetcdfVariable grid;
    std::string problem;
    EXPECT_FALSE(grid.open(whole, "grid", NetcdfVariable::Kind::Values, problem));
    EXPECT_EQ(problem, "variable \"grid\" is stored in chunks of 469 kB, more than the 100 kB one variable may hold "
                       "inflated at once");
    // The same object is opened again after its refusal, so a failed open must leave it usable.
    ASSERT_TRUE(grid.open(cut, "grid", NetcdfVariable::Kind::Values, problem)) << problem;
    std::vector<float> step(100 * 200);
    // Step 1 lies inside the first layer of tiles, which covers steps 0 to 3. A full step touches
    // 4 tiles down and 3 across, and since each is used only in part, all 12 would have to be
    // kept: 12 * 16800 = 201600 bytes, reported as 197 kB.
    const std::size_t corner[3] = {1, 0, 0}, count[3] = {1, 100, 200};
    EXPECT_FALSE(grid.read(corner, count, step.data(), problem));
    EXPECT_EQ(problem, "variable \"grid\": a read of part of 12 of its chunks needs 197 kB of them held inflated for "
                       "the reads that follow, more than the 100 kB one variable may hold");
    // Four steps read whole leave nothing for later reads.
    std::vector<float> four(4 * 100 * 200);
    // Steps 4 to 7 are exactly the second layer of tiles. The read uses up each tile it touches,
    // so the limit on held chunks does not apply, although the same 12 tiles per layer are
    // involved. It also shows that the refused read left the variable open.
    const std::size_t whole4[3] = {4, 0, 0}, count4[3] = {4, 100, 200};
    EXPECT_TRUE(grid.read(whole4, count4, four.data(), problem)) << problem;
    NetcdfVariable::heldChunkBytes = saved;
}

// A file that passes the header check but that the library itself
// refuses (no signature of any format it reads) is named with the
// library's own reason, not only as a file that cannot be opened.
TEST(NetcdfVariable, AFileTheLibraryRefusesIsNamedWithItsReason) {
    // The name ends in .nc but the content is plain text, so only looking into the file can show
    // that it is not netCDF.
    TempFolder folder("netcdf_variable");
    const std::filesystem::path text = folder.write("notes.nc", "depth,x,y\n-12,1,2\n");
    NetcdfFile file(text.string());
    EXPECT_FALSE(file.isOpen());
    // Calling rfind with position 0 can match only at the very start, so this tests that the
    // message begins with the given words. The next check asks merely that something follows them,
    // because the reason is the library's own wording and may differ between versions.
    EXPECT_EQ(file.failure().rfind("the netCDF file " + text.string() + " cannot be opened: ", 0), 0u)
        << file.failure();
    EXPECT_GT(file.failure().size(), ("the netCDF file " + text.string() + " cannot be opened: ").size());
}

// Time axes as xarray writes sub-second times (the coarsest unit that
// holds them exactly, int64, "proleptic_gregorian") and as
// netCDF4-python's date2num writes them in the other calendars: each
// value lands on cftime's instant, exact to the last bit a double scene
// time holds.
TEST(NetcdfVariable, SubSecondTimeAxesReadAsCftimePlacesThem) {
    TempFolder folder("netcdf_variable");
    const std::filesystem::path path = folder.path / "subsecond.nc";
    std::string printed;
    // The script computes the expected seconds with exact fractions and rounds once, in the final
    // float call. Fractional seconds of the start date are split off and added back exactly, and a
    // zone of +05:30 is subtracted as 19800 seconds. The start dates include 29 February 1500, a
    // day that exists in the Julian part of the standard calendar but not in the Gregorian one.
    ASSERT_TRUE(netcdf_fixtures::runNetcdf4Python(folder.path, R"(
import cftime
from fractions import Fraction
path = sys.argv[1]
axes = [
    ('ns', 'nanoseconds since 2024-03-01 12:00:00', 'proleptic_gregorian', 'i8',
     [0, 100000000, 1700000000123456789 - 1709294400000000000, 86399999999999]),
    ('us', 'microseconds since 2024-03-01T12:00:00', 'proleptic_gregorian', 'i8', [0, 100000, 3, -7]),
    ('ms', 'milliseconds since 1970-01-01 00:00:00', 'standard', 'i8', [1709294400000, 1709294400100, -1, 5]),
    ('msf', 'msecs since 1582-10-15 00:00:00.5', 'gregorian', 'f8', [0.25, 1.5e12, -2.0, 86400000.0]),
    ('usj', 'usec since 1500-02-29 +05:30', 'standard', 'f8', [0.0, 1.0, 2.5e6, -3.0e12]),
]
data = netCDF4.Dataset(path, 'w')
data.createDimension('n', 4)
expected = []
for name, units, calendar, kind, values in axes:
    axis = data.createVariable(name, kind, ('n',))
    axis.units = units
    axis.calendar = calendar
    axis[:] = values
    base, zone = units.split(' since ')[1], Fraction(0)
    if base.endswith('+05:30'):
        base, zone = base[:-7], Fraction(5 * 3600 + 30 * 60)
    date = cftime.num2date(0, 'seconds since ' + base, calendar)
    origin = Fraction(cftime.date2num(date.replace(microsecond=0), 'seconds since 1970-01-01', calendar))         + Fraction(date.microsecond, 10**6) - zone
    per = {'ns': 10**9, 'us': 10**6, 'ms': 10**3, 'msf': 10**3, 'usj': 10**6}[name]
    expected += [float(origin + Fraction(v) / per) for v in values]
data.close()
np.asarray(expected, dtype='<f8').tofile(path + '.expected')
)",
                                                 {path.string()}, printed))
        << printed;
    const std::vector<double> expected = netcdf_fixtures::readDoubles(path.string() + ".expected");
    ASSERT_EQ(expected.size(), 20u);
    NetcdfFile file(path.string());
    ASSERT_TRUE(file.isOpen());
    // The order must be that of the axes in the script, because the expected values lie in one
    // flat list of four per axis: value i of axis a is at a * 4 + i.
    const char* const names[] = {"ns", "us", "ms", "msf", "usj"};
    for (std::size_t a = 0; a < 5; ++a) {
        const std::vector<double> got = readAll(file, names[a], NetcdfVariable::Kind::Time);
        ASSERT_EQ(got.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const double wanted = expected[a * 4 + i];
            // The nearest double, or the one beside it.
            const double ulp = std::nextafter(std::fabs(wanted), INFINITY) - std::fabs(wanted);
            // Stricter than EXPECT_DOUBLE_EQ, which would allow four steps between neighbouring
            // doubles. Near 1.7e9 seconds one step is about 2.4e-7 seconds, so even here
            // nanoseconds cannot be told apart.
            EXPECT_NEAR(got[i], wanted, ulp) << names[a] << " [" << i << "]";
        }
    }
}

}  // namespace
