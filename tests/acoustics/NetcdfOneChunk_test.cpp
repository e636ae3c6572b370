// The acoustics readers of netCDF files (a current model's sigma layers,
// drogue tracks and fish-school targets) on files netCDF4-python writes
// with zlib and one chunk a variable, loaded as scenes load them under a
// library cache that holds no chunk (standing for one chunk beyond the
// library's 64 MB): each reads the numbers netCDF4-python reads, and a
// whole load, or a play through every step, inflates each chunk once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "acoustics/Current.h"
#include "acoustics/CurrentLayer.h"
#include "acoustics/FishSchool.h"
#include "acoustics/Flow.h"
#include "kelp/Xml.h"
#include "tests/acoustics/AcousticsTestSupport.h"
#include "tests/support/NetcdfFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

using acoustics_test::TclScene;
namespace fixtures = netcdf_fixtures;

// What a load may read: the file once, and its header and metadata again.
std::uint64_t oneChunkReadBound(const std::filesystem::path& file) {
    return fixtures::fileBytes(file) * 5 / 4 + (64 << 10);
}

// Four sigma levels of u and v in one chunk each: every layer reads its
// level of the chunk, which a layer before it inflated. u is the level
// plus a tenth of the step everywhere; v is noise, so that the chunk
// does not shrink to nothing.
TEST(NetcdfOneChunk, TheLayersOfACurrentModelInflateItsChunksOnce) {
    TempFolder folder("onechunk_current");
    const std::filesystem::path path = folder.path / "current.nc";
    std::string printed;
    ASSERT_TRUE(fixtures::runNetcdf4Python(folder.path, R"(
path = sys.argv[1]
rng = np.random.default_rng(9101)
steps, levels, rows, cols = 6, 4, 60, 80
data = netCDF4.Dataset(path, 'w')
for name, size in (('time', steps), ('sigma', levels), ('row', rows), ('col', cols)):
    data.createDimension(name, size)
time = data.createVariable('time', 'f8', ('time',))
time[:] = 100.0 * np.arange(steps)
sigma = data.createVariable('sigma', 'f4', ('sigma',))
sigma[:] = [0.0, 0.25, 0.5, 0.75]
shape = (steps, levels, rows, cols)
u = data.createVariable('u', 'f4', ('time', 'sigma', 'row', 'col'), zlib=True, chunksizes=shape)
u.units = 'm/s'
u[:] = np.arange(levels)[None, :, None, None] + 0.1 * np.arange(steps)[:, None, None, None] + np.zeros(shape)
v = data.createVariable('v', 'f4', ('time', 'sigma', 'row', 'col'), zlib=True, chunksizes=shape)
v[:] = rng.uniform(-1, 1, shape)
data.localx = 100.0
data.localy = 200.0
data.localz = 5.0
data.cellsize = 10.0
data.tqx = ('<TQ><Object type="Current" hassigma="true"><Layer index="0"/><Layer index="1"/>'
            '<Layer index="2"/><Layer index="3"/></Object></TQ>')
data.close()
)",
                                         {path.string()}, printed))
        << printed;
    fixtures::SmallChunkCache small;
    TclScene tcl;
    const std::uint64_t before = fixtures::bytesReadSoFar();
    testing::internal::CaptureStderr();
    tcl.scene.LoadXML(path.string(), tcl.tcl, nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::uint64_t read = fixtures::bytesReadSoFar() - before;
    auto* current = tcl.find<Current>("Current");
    ASSERT_NE(current, nullptr) << said;
    ASSERT_EQ(current->childCount(), 4) << said;
    const char* const names[] = {"Sigma_0_000000", "Sigma_0_250000", "Sigma_0_500000", "Sigma_0_750000"};
    for (int level = 0; level < 4; ++level) {
        auto* layer = dynamic_cast<CurrentLayer*>(current->findByName(names[level]));
        ASSERT_NE(layer, nullptr) << names[level];
        BBox box;
        layer->getBBox(box);
        float u = 0.0f, v = 0.0f;
        ASSERT_TRUE(layer->velocityAt(305.0f, 405.0f, 200.0, u, v)) << level;
        EXPECT_FLOAT_EQ(u, float(level) + 0.2f) << level;
    }
    EXPECT_LT(read, oneChunkReadBound(path)) << read << " bytes read from a file of " << fixtures::fileBytes(path);
}

// Drogue tracks in one chunk, played step by step: each step's
// positions are netCDF4-python's, and the play inflates the chunk once,
// where each coordinate of each step inflated it again.
TEST(NetcdfOneChunk, AFlowPlayedThroughItsStepsInflatesItsChunkOnce) {
    TempFolder folder("onechunk_flow");
    const std::filesystem::path path = folder.path / "flow.nc";
    std::string printed;
    ASSERT_TRUE(fixtures::runNetcdf4Python(folder.path, R"(
path = sys.argv[1]
rng = np.random.default_rng(9106)
data = netCDF4.Dataset(path, 'w')
for name, size in (('Time', 12), ('Count', 4000), ('Coordinate', 3)):
    data.createDimension(name, size)
drogues = data.createVariable('Drogues', 'f8', ('Time', 'Count', 'Coordinate'), zlib=True,
                              chunksizes=(12, 4000, 3))
drogues.Timestep = 10
drogues[:] = rng.uniform(0, 1000, (12, 4000, 3))
data.tqx = '<TQ><Object type="Flow" label="drogues" length="2"/></TQ>'
data.close()
data = netCDF4.Dataset(path)
np.asarray(data['Drogues'][:], dtype='<f8').tofile(path + '.expected')
)",
                                         {path.string()}, printed))
        << printed;
    const std::vector<double> expected = fixtures::readDoubles(path.string() + ".expected");
    ASSERT_EQ(expected.size(), 12u * 4000 * 3);
    fixtures::SmallChunkCache small;
    TclScene tcl;
    const std::uint64_t before = fixtures::bytesReadSoFar();
    testing::internal::CaptureStderr();
    tcl.scene.LoadXML(path.string(), tcl.tcl, nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    auto* flow = tcl.find<Flow>("drogues");
    ASSERT_NE(flow, nullptr) << said;
    // The ring's buffer 2 (its length) holds the step shown.
    for (int step = 0; step < 12; ++step) {
        flow->Idle(10.0 * step + 5.0);
        int wrong = 0;
        for (int drogue = 0; drogue < 4000; ++drogue)
            for (int a = 0; a < 3; ++a)
                wrong += flow->positionOf(a, 2, drogue) != expected[(std::size_t(step) * 4000 + drogue) * 3 + a];
        EXPECT_EQ(wrong, 0) << "step " << step;
    }
    const std::uint64_t read = fixtures::bytesReadSoFar() - before;
    EXPECT_LT(read, oneChunkReadBound(path)) << read << " bytes read from a file of " << fixtures::fileBytes(path);
}

// 70,000 targets in one chunk: the reader's blocks of 65,536 records (and
// its look for a written record first) inflate the chunk once, and every
// record is netCDF4-python's bytes.
TEST(NetcdfOneChunk, FishTargetsInOneChunkInflateItOnce) {
    TempFolder folder("onechunk_fish");
    const std::filesystem::path path = folder.path / "targets.nc";
    std::string printed;
    ASSERT_TRUE(fixtures::runNetcdf4Python(folder.path, R"(
path = sys.argv[1]
rng = np.random.default_rng(9105)
data = netCDF4.Dataset(path, 'w')
for name, size in (('count', 70000), ('target', 20), ('time', 1), ('position', 3)):
    data.createDimension(name, size)
targets = data.createVariable('targets', 'i1', ('count', 'target'), zlib=True, chunksizes=(70000, 20))
records = rng.integers(-128, 128, (70000, 20), dtype='i1')
targets[:] = records
for name, kind, value in (('baseTime', 'f8', 5000.0), ('baseUtmZone', 'i4', 27),
                          ('baseUtmEasting', 'f8', 500000.0), ('baseUtmNorthing', 'f8', 7100000.0)):
    data.createVariable(name, kind)[...] = value
data.close()
np.asarray(records.view('u1'), dtype='<f8').tofile(path + '.expected')
)",
                                         {path.string()}, printed))
        << printed;
    const std::vector<double> expected = fixtures::readDoubles(path.string() + ".expected");
    ASSERT_EQ(expected.size(), 70000u * 20);
    fixtures::SmallChunkCache small;
    const std::uint64_t before = fixtures::bytesReadSoFar();
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<Object type=\"FishSchool\" targetfile=\"targets.nc\" timewindow=\"0\"/>"));
    FishSchool school;
    testing::internal::CaptureStderr();
    school.LoadXML(xml, folder.path.string());
    const std::string said = testing::internal::GetCapturedStderr();
    const std::uint64_t read = fixtures::bytesReadSoFar() - before;
    EXPECT_EQ(school.getCount(), 70000u) << said;
    FishTargetFile file;
    ASSERT_EQ(file.read(path.string()), FishTargetFile::Result::Read) << file.message();
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.getTargets().data());
    int wrong = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        wrong += bytes[i] != expected[i];
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(read, oneChunkReadBound(path)) << read << " bytes read from a file of " << fixtures::fileBytes(path);
}

}  // namespace
