#include "engine/pose/RowInversion.h"

#include <cmath>
#include <utility>

#include "engine/pose/ProjectionSpec.h"

namespace {

// The longest stretch one cubic may stand for, in cells; shorter than
// this many cells a stretch is computed whole.
constexpr int kLongestStretch = 256;
constexpr int kShortestStretch = 8;

}  // namespace

void invertRow(ProjectionSpec& projection, double west, double step, double northing, std::vector<RowPosition>& row) {
    const int count = static_cast<int>(row.size());
    if (count == 0)
        return;
    // Which cells hold an exact position.
    std::vector<char> exactCells(count, 0);
    auto exact = [&](int j) -> const RowPosition& {
        RowPosition& p = row[j];
        if (!exactCells[j]) {
            p.ok = projection.invert(west + j * step, northing, p.lon, p.lat);
            exactCells[j] = 1;
        }
        return p;
    };
    std::vector<std::pair<int, int>> stretches{{0, count - 1}};
    while (!stretches.empty()) {
        // Plain names, not a structured binding: the lambdas below use them.
        const int a = stretches.back().first, b = stretches.back().second;
        stretches.pop_back();
        // A stretch's ends are exact (a split one's too).
        exact(a);
        exact(b);
        if (b - a < kShortestStretch) {
            for (int j = a + 1; j < b; ++j)
                exact(j);
            continue;
        }
        const int m = (a + b) / 2;
        if (b - a > kLongestStretch) {
            stretches.push_back({a, m});
            stretches.push_back({m, b});
            continue;
        }
        // The cubic through a, b and the cells a third of the way in from
        // each end, in t = (j - a) / (b - a).
        const double span = b - a;
        const int nodes[4] = {a, a + static_cast<int>(std::lround(span / 3)),
                              a + static_cast<int>(std::lround(2 * span / 3)), b};
        const RowPosition* at[4];
        double t[4];
        bool usable = true;
        for (int k = 0; k < 4; ++k) {
            at[k] = &exact(nodes[k]);
            usable = usable && at[k]->ok;
            t[k] = (nodes[k] - a) / span;
        }
        // Newton's divided differences of each coordinate, evaluated nested.
        double lonTerms[4], latTerms[4];
        for (int k = 0; k < 4; ++k) {
            lonTerms[k] = at[k]->lon;
            latTerms[k] = at[k]->lat;
        }
        for (int order = 1; order < 4; ++order)
            for (int k = 3; k >= order; --k) {
                lonTerms[k] = (lonTerms[k] - lonTerms[k - 1]) / (t[k] - t[k - order]);
                latTerms[k] = (latTerms[k] - latTerms[k - 1]) / (t[k] - t[k - order]);
            }
        auto along = [&](int j, double& lon, double& lat) {
            const double u = (j - a) / span;
            lon = lonTerms[3];
            lat = latTerms[3];
            for (int k = 2; k >= 0; --k) {
                lon = lon * (u - t[k]) + lonTerms[k];
                lat = lat * (u - t[k]) + latTerms[k];
            }
        };
        // Checked a sixth of the way in from each end, near where the
        // error of a cubic through these nodes is largest, and in the
        // middle, to half the tolerance: the error elsewhere stays within it.
        auto meets = [&](int j) {
            const RowPosition& p = exact(j);
            double lon, lat;
            along(j, lon, lat);
            return p.ok && std::fabs(lon - p.lon) <= kRowInversionTolerance / 2 &&
                   std::fabs(lat - p.lat) <= kRowInversionTolerance / 2;
        };
        if (!usable || !meets(a + static_cast<int>(std::lround(span / 6))) || !meets(m) ||
            !meets(a + static_cast<int>(std::lround(5 * span / 6)))) {
            stretches.push_back({a, m});
            stretches.push_back({m, b});
            continue;
        }
        for (int j = a + 1; j < b; ++j)
            if (!exactCells[j]) {
                RowPosition& p = row[j];
                along(j, p.lon, p.lat);
                p.ok = true;
            }
    }
}
