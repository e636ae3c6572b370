// Hostile soundings into both gridders: records of the input drive a tiled
// gridder (rule, cell size, soundings with radii, times and values, idle
// steps that replay the tiles, a tile deleted, the mosaic written) and a
// quadtree (points and boxes of every rule). Any bits make the numbers:
// infinities, NaNs, huge and negative sizes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "objects/QNV_Data.h"
#include "objects/Quadtree.h"
#include "objects/XYZPoint.h"
#include "objects/XYZPointAvg.h"
#include "objects/XYZPointMin.h"
#include "objects/XYZPointWA.h"
#include "objects/Zelk.h"
#include "objects/ZelkTree.h"

namespace {

class SoundingReader {
public:
    SoundingReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    double number() {
        const uint8_t kind = byte();
        // Mostly small numbers, which reach the same cells; now and then
        // raw bits.
        if (kind < 200)
            return (double(int8_t(byte())) * 4.0 + byte() / 64.0) * (kind & 1 ? 1.0 : 0.25);
        double v = 0.0;
        uint8_t bits[8] = {};
        for (uint8_t& b : bits)
            b = byte();
        std::memcpy(&v, bits, sizeof v);
        return v;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

const char* const soundingRules[] = {"s", "sa", "min", "swa", "other"};

bool mosaicIsSmall(ZelkTree& tree) {
    double w = 1e300, e = -1e300, s = 1e300, n = -1e300;
    for (Zelk* tile : tree.liveTiles()) {
        BBox box;
        tile->getBBox(box);
        w = std::min(w, box.w);
        e = std::max(e, box.e);
        s = std::min(s, box.s);
        n = std::max(n, box.n);
    }
    return (e - w) / tree.getCellSize() < 1000 && (n - s) / tree.getCellSize() < 1000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::setUpQuietObjects(1000);
        std::freopen("/dev/null", "w", stdout);
        fuzz::quietReaders();
        return true;
    }();
    (void)ready;
    SoundingReader in(data, size);
    const uint8_t setup = in.byte();
    auto tree = std::make_unique<ZelkTree>(setup & 1);
    tree->setPointType(soundingRules[(setup >> 1) % 5], 0.25 + (setup >> 4));
    Quadtree quadtree(in.number());
    XYZPoint median;
    XYZPointAvg mean;
    XYZPointMin shoalest;
    XYZPointWA weighted;
    QNV_Data* samples[] = {&median, &mean, &shoalest, &weighted};
    int steps = 0;
    while (in.more() && ++steps < 400) {
        const uint8_t op = in.byte();
        switch (op % 6) {
        case 0:
            tree->setPointType(soundingRules[(op >> 3) % 5], in.number());
            break;
        case 1: {
            const double point[3] = {in.number(), in.number(), in.number()};
            double radius = in.number();
            const double time = op & 8 ? in.number() : NAN;
            const float value = static_cast<float>(in.number());
            // Windows stay small and tiles few: the caps are the unit
            // tests' business.
            if (std::fabs(radius) > 8.0 * tree->getCellSize())
                radius = 0.0;
            if (tree->liveTiles().size() < 6)
                tree->addPoint(point, radius, time, value);
            break;
        }
        case 2: {
            const double time = in.number();
            for (Zelk* tile : tree->liveTiles())
                tile->Idle(time);
            break;
        }
        case 3: {
            const auto tiles = tree->liveTiles();
            if (!tiles.empty()) {
                // A script deletes a tile; the next soundings must not
                // write into it.
                Zelk* gone = tiles[(op >> 3) % tiles.size()];
                gone->markForDeletion();
                tree->removeObject(nullptr);
            }
            break;
        }
        case 4: {
            QNV_Data* sample = samples[(op >> 3) & 3];
            sample->x = static_cast<float>(in.number());
            sample->y = static_cast<float>(in.number());
            sample->z = static_cast<float>(in.number());
            sample->value = static_cast<float>(in.number());
            weighted.radius = static_cast<float>(in.number());
            const double x = sample->x, y = sample->y;
            if (op & 0x40) {
                const double half = std::fabs(double(weighted.radius));
                if (half < 4.0)
                    quadtree.insertInBox(*sample, x - half, y - half, x + half, y + half);
            } else if (quadtree.nodeCount() < 20000) {
                quadtree.insert(*sample, x, y);
            }
            break;
        }
        default:
            // The mosaic's size cap is the unit tests' business.
            if (steps % 16 == 0 && mosaicIsSmall(*tree)) {
                tree->writeMosaic(fuzz::ScratchFolder::get().path() + "/mosaic.zelk");
            }
            break;
        }
    }
    return 0;
}
