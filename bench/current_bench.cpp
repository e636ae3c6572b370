// Ocean currents through a generated netCDF scene of a 500 x 500 layer of
// 48 steps and 10000 drogues: floaters per second (a 1000-step track
// through the layer) beside the same Euler steps on flat arrays, the frame
// cost of the layer's arrows beside a bare GL loop of the same lines, and
// a drogue flow's forward step beside bare nc_get_vara_double reads of
// the same hyperslabs.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <netcdf.h>
#include <tcl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "acoustics/Current.h"
#include "acoustics/CurrentLayer.h"
#include "acoustics/Floater.h"
#include "acoustics/Flow.h"
#include "engine/events/CategoryNodes.h"
#include "engine/scene/Scene3D.h"
#include "main/ObjectTypes.h"
#include "tq/tqCommandInterface.h"

#include "PbufferContext.h"

namespace {

// A temporary netCDF file is generated from two formulas, loaded through Scene3D, and its layer
// and flow are then shared by the benchmarks. The scene and the GL context are built on first use,
// before any timed loop, and live until the program exits. Each measurement of the program's own
// classes has a floor beside it that works on the same formulas or the same file. A failed load
// leaves null pointers, which the benchmarks test before they skip themselves.
constexpr int side = 500, steps = 48, drogues = 10000;
// The 48 steps thus span 47 * 600 = 28200 seconds.
constexpr double stepSeconds = 600.0;

// The file and the flat arrays are both filled from these two functions, so the floors work on the
// same field. Neither component exceeds 0.25 in magnitude.
float eastAt(int t, int r, int c) { return 0.2f * std::sin(0.01f * (r + t)) + 0.05f * std::cos(0.02f * c); }
float northAt(int t, int r, int c) { return 0.2f * std::cos(0.013f * (c - t)) + 0.05f * std::sin(0.03f * r); }

// Owns the temporary file and the loaded scene; layer and flow merely point at objects found in
// that scene. The constructor returns early on failure and leaves both null.
struct Scene {
    std::string path;
    Tcl_Interp* interp = nullptr;
    std::unique_ptr<Scene3D> scene;
    std::unique_ptr<tqCommandInterface> commands;
    CurrentLayer* layer = nullptr;
    Flow* flow = nullptr;

    Scene() {
        // mkdtemp replaces the X's in place, so this has to be a writable array. If it fails, path
        // stays empty and the destructor has nothing to remove.
        char folder[] = "/tmp/current_benchXXXXXX";
        if (!mkdtemp(folder))
            return;
        path = std::string(folder) + "/currents.nc";
        if (!write())
            return;
        // Categories and object types are registered before LoadXML meets the Current and Flow
        // elements.
        CategoryNodes::attachToRoot();
        ObjectTypes::registerAll();
        interp = Tcl_CreateInterp();
        scene = std::make_unique<Scene3D>(0, nullptr);
        commands = std::make_unique<tqCommandInterface>();
        commands->createCommand(interp);
        // Defines a command that accepts any arguments and does nothing, so a script calling it in
        // this bare interpreter does not fail.
        Tcl_Eval(interp, "proc appendObjectInfo {args} {}");
        // The path is the netCDF file itself; write() stored the scene's XML in its tqx attribute.
        scene->LoadXML(path, interp, nullptr);
        if (auto* current = dynamic_cast<Current*>(scene->findObjectByName("Current")))
            layer = dynamic_cast<CurrentLayer*>(current->findByName("Layer"));
        // The name is the label given in that XML. A missing object or one of another type gives
        // null here.
        flow = dynamic_cast<Flow*>(scene->findObjectByName("drogues"));
        if (layer) {
            BBox box;
            layer->getBBox(box);
            // This is 24 * 600 + 100 = 14500 seconds, just past step 24, the step whose values
            // ArrowsFrameBareGL draws.
            layer->Idle(steps / 2 * stepSeconds + 100.0);
        }
    }

    // The model file is this run's own: it goes with the run (an open
    // handle keeps reading it until the scene closes).
    ~Scene() {
        if (path.empty())
            return;
        // The file goes first, since rmdir removes only an empty folder.
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }

    // Defines all dimensions, variables and attributes first, then writes the data one time step
    // at a time, so only one step's values are held in memory.
    bool write() {
        int ncid = -1;
        if (nc_create(path.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &ncid) != NC_NOERR)
            return false;
        int dims[3], dd[3], timeVar, u, v, d;
        nc_def_dim(ncid, "time", steps, &dims[0]);
        nc_def_dim(ncid, "row", side, &dims[1]);
        nc_def_dim(ncid, "col", side, &dims[2]);
        // NetCDF names are case-sensitive, so this is a separate dimension from "time" above.
        nc_def_dim(ncid, "Time", steps, &dd[0]);
        nc_def_dim(ncid, "Count", drogues, &dd[1]);
        nc_def_dim(ncid, "Coordinate", 3, &dd[2]);
        nc_def_var(ncid, "time", NC_DOUBLE, 1, dims, &timeVar);
        nc_def_var(ncid, "u", NC_FLOAT, 3, dims, &u);
        nc_def_var(ncid, "v", NC_FLOAT, 3, dims, &v);
        nc_def_var(ncid, "Drogues", NC_DOUBLE, 3, dd, &d);
        const int timestep = int(stepSeconds);
        nc_put_att_int(ncid, d, "Timestep", NC_INT, 1, &timestep);
        const double zero = 0.0;
        // With 500 cells of 10 units the grid points run from 0 to 4990; both floors use the same
        // spacing.
        const float cell = 10.0f;
        nc_put_att_double(ncid, NC_GLOBAL, "localx", NC_DOUBLE, 1, &zero);
        nc_put_att_double(ncid, NC_GLOBAL, "localy", NC_DOUBLE, 1, &zero);
        nc_put_att_double(ncid, NC_GLOBAL, "localz", NC_DOUBLE, 1, &zero);
        nc_put_att_float(ncid, NC_GLOBAL, "cellsize", NC_FLOAT, 1, &cell);
        // The names here must agree with the constructor's lookups of "Current", "Layer" and
        // "drogues".
        const std::string tqx = "<TQ><Object type=\"Current\"><Layer/></Object>"
                                "<Object type=\"Flow\" label=\"drogues\" length=\"4\"/></TQ>";
        nc_put_att_text(ncid, NC_GLOBAL, "tqx", tqx.size(), tqx.c_str());
        // Leaves define mode; the data writes below would be refused before this.
        nc_enddef(ncid);
        std::vector<double> times(steps);
        for (int t = 0; t < steps; ++t)
            times[size_t(t)] = t * stepSeconds;
        nc_put_var_double(ncid, timeVar, times.data());
        std::vector<float> east(size_t(side) * side), north(east.size());
        for (size_t t = 0; t < steps; ++t) {
            for (int r = 0; r < side; ++r)
                for (int c = 0; c < side; ++c) {
                    east[size_t(r) * side + c] = eastAt(int(t), r, c);
                    north[size_t(r) * side + c] = northAt(int(t), r, c);
                }
            // Selects one whole layer: a single step, then every row and column.
            const size_t corner[3] = {t, 0, 0}, counts[3] = {1, side, side};
            nc_put_vara_float(ncid, u, corner, counts, east.data());
            nc_put_vara_float(ncid, v, corner, counts, north.data());
        }
        std::vector<double> positions(size_t(drogues) * 3);
        for (size_t t = 0; t < steps; ++t) {
            for (size_t i = 0; i < size_t(drogues); ++i) {
                // Drogues stand 100 to a row, 50 units apart, and shift by one unit a step while
                // sinking by one. Drogue 250 at step 3 is at 2503, 103, -3.
                positions[i * 3] = double(i % 100) * 50.0 + t;
                positions[i * 3 + 1] = double(i / 100) * 50.0 + t;
                positions[i * 3 + 2] = -double(t);
            }
            const size_t corner[3] = {t, 0, 0}, counts[3] = {1, size_t(drogues), 3};
            nc_put_vara_double(ncid, d, corner, counts, positions.data());
        }
        // Closing flushes what is still buffered, so its status belongs to the result.
        return nc_close(ncid) == NC_NOERR;
    }
};

// One context for every drawing benchmark: made once, kept for the run.
PbufferContext& sharedContext() {
    static PbufferContext context(256, 256, 16);
    return context;
}

Scene& theScene() {
    static Scene scene;
    return scene;
}

void FloaterTrack(benchmark::State& state) {
    Scene& s = theScene();
    if (!s.layer) {
        state.SkipWithError("the current scene did not load");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        Floater floater;
        // Starting points cycle through a 50 x 50 grid: i = 75 gives 2250, 1050, and the pattern
        // repeats after 2500 tracks.
        floater.setPositionXYZ(1000.0 + (i % 50) * 50.0, 1000.0 + (i / 50 % 50) * 50.0, 0.0);
        floater.computeTrack(s.layer, 0.0);
        benchmark::DoNotOptimize(floater.getTrack().back().dx);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FloaterTrack)->Unit(benchmark::kMicrosecond);

// The floor: the same Euler steps, bilinear in space and linear in time,
// on flat arrays with nothing around them.
void FloaterTrackFlatArrays(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the grids are filled once, outside the timing.
    static const auto grids = [] {
        std::vector<float> east(size_t(steps) * side * side), north(east.size());
        for (int t = 0; t < steps; ++t)
            for (int r = 0; r < side; ++r)
                for (int c = 0; c < side; ++c) {
                    east[(size_t(t) * side + r) * side + c] = eastAt(t, r, c);
                    north[(size_t(t) * side + r) * side + c] = northAt(t, r, c);
                }
        return std::make_pair(east, north);
    }();
    const float cell = 10.0f;
    // The step is 28200 / 1000 = 28.2 seconds.
    const double end = (steps - 1) * stepSeconds, dt = end / 1000.0;
    int i = 0;
    for (auto _ : state) {
        double x = 1000.0 + (i % 50) * 50.0, y = 1000.0 + (i / 50 % 50) * 50.0, t = 0.0;
        std::vector<double> track(3000);
        for (int n = 1; n < 1000; ++n) {
            t += dt;
            // k is held to 46 at most so that step k + 1 exists. At n = 30, t is 846, which gives
            // k = 1 and ft = 246 / 600 = 0.41.
            int k = std::min(int(t / stepSeconds), steps - 2);
            const double ft = (t - k * stepSeconds) / stepSeconds;
            const double gx = x / cell, gy = y / cell;
            const int c = int(gx), r = int(gy);
            double u = 0.0, v = 0.0;
            // The interpolation reads row r + 1 and column c + 1, so the last usable index is 498.
            // Outside that the velocity stays zero and the point no longer moves.
            if (c >= 0 && r >= 0 && c < side - 1 && r < side - 1) {
                const double fx = gx - c, fy = gy - r;
                // Blends one grid corner between steps k and k + 1; the arrays are laid out by
                // step, then row, then column.
                auto at = [&](const std::vector<float>& w, int rr, int cc) {
                    return ft * w[(size_t(k + 1) * side + rr) * side + cc] + (1 - ft) * w[(size_t(k) * side + rr) * side + cc];
                };
                // The four weights add up to 1: fx = 0.4 and fy = 0.5 give 0.3, 0.2, 0.3 and 0.2.
                auto bilinear = [&](const std::vector<float>& w) {
                    return at(w, r, c) * (1 - fx) * (1 - fy) + at(w, r, c + 1) * fx * (1 - fy) +
                           at(w, r + 1, c) * (1 - fx) * fy + at(w, r + 1, c + 1) * fx * fy;
                };
                u = bilinear(grids.first);
                v = bilinear(grids.second);
            }
            // Both velocities were computed before either coordinate changes, so x and y advance
            // from the same old position.
            x += u * dt;
            y += v * dt;
            track[size_t(n) * 3] = x;
            track[size_t(n) * 3 + 1] = y;
        }
        benchmark::DoNotOptimize(track.data());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FloaterTrackFlatArrays)->Unit(benchmark::kMicrosecond);

void ArrowsFrame(benchmark::State& state) {
    PbufferContext& gl = sharedContext();
    Scene& s = theScene();
    if (!gl.ok() || !s.layer) {
        state.SkipWithError("no GL context or no layer");
        return;
    }
    for (auto _ : state) {
        s.layer->Draw(0.0f, nullptr);
        // Waits until the drawing is done; otherwise the loop might time only the handing over of
        // commands.
        glFinish();
    }
    // Counted in grid points, 250,000 a frame, so that the rate compares directly with the bare
    // loop.
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(ArrowsFrame)->Unit(benchmark::kMillisecond);

// The floor: the same lines and points straight from flat arrays.
void ArrowsFrameBareGL(benchmark::State& state) {
    PbufferContext& gl = sharedContext();
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<float> east(size_t(side) * side), north(east.size());
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            // Step 24 is the one the layer was set near by Idle in the scene's constructor.
            east[size_t(r) * side + c] = eastAt(24, r, c);
            north[size_t(r) * side + c] = northAt(24, r, c);
        }
    for (auto _ : state) {
        glBegin(GL_LINES);
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                glColor3f(1, 1, 1);
                glVertex3f(c * 10.0f, r * 10.0f, 0.0f);
                glColor3f(1, 1, 1);
                glVertex3f(c * 10.0f + east[size_t(r) * side + c], r * 10.0f + north[size_t(r) * side + c], 0.0f);
            }
        glEnd();
        // A second pass puts a point on the tip of each line.
        glBegin(GL_POINTS);
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                glVertex3f(c * 10.0f + east[size_t(r) * side + c], r * 10.0f + north[size_t(r) * side + c], 0.0f);
        glEnd();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(ArrowsFrameBareGL)->Unit(benchmark::kMillisecond);

void FlowForwardStep(benchmark::State& state) {
    Scene& s = theScene();
    if (!s.flow || s.flow->getDrogueCount() == 0) {
        state.SkipWithError("the flow did not load");
        return;
    }
    // Puts the flow at step 0 beforehand, so the first timed load goes from 0 to 1.
    s.flow->loadTimeStep(0);
    int k = 0;
    for (auto _ : state) {
        k = k + 1 < steps ? k + 1 : 0;
        // The jump from step 47 back to 0 is no forward step, so it is loaded with the clock
        // stopped.
        if (k == 0) {
            state.PauseTiming();
            s.flow->loadTimeStep(0);
            state.ResumeTiming();
            continue;
        }
        s.flow->loadTimeStep(k);
    }
}
BENCHMARK(FlowForwardStep)->Unit(benchmark::kMicrosecond);

// The floor: the three hyperslabs (one coordinate of every drogue at one
// step) read straight from the file.
void FlowForwardStepBareRead(benchmark::State& state) {
    Scene& s = theScene();
    int ncid = -1, var = -1;
    // Opens a handle of its own on the generated file, so this floor needs the file but not a
    // loaded flow.
    if (s.path.empty() || nc_open(s.path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR ||
        nc_inq_varid(ncid, "Drogues", &var) != NC_NOERR) {
        state.SkipWithError("no drogue file");
        return;
    }
    std::vector<double> buffer(drogues);
    int k = 0;
    for (auto _ : state) {
        // The wrap to step 0 needs no special care here, because each read is independent of the
        // one before.
        k = k + 1 < steps ? k + 1 : 0;
        for (size_t a = 0; a < 3; ++a) {
            // Coordinate a of all 10,000 drogues at step k. The three coordinates of a drogue lie
            // side by side in the file, so each read picks out every third value.
            const size_t corner[3] = {size_t(k), 0, a}, counts[3] = {1, size_t(drogues), 1};
            nc_get_vara_double(ncid, var, corner, counts, buffer.data());
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    nc_close(ncid);
}
BENCHMARK(FlowForwardStepBareRead)->Unit(benchmark::kMicrosecond);

}  // namespace
