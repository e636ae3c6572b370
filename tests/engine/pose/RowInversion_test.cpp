// Rows of projected cells inverted with few exact inversions: every cell
// against its own exact inversion, in UTM rows across a zone (mid and high
// latitudes), a Mercator row and polar stereographic rows that cross the
// date line or pass near the pole.

#include "engine/pose/RowInversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/pose/ProjectionSpec.h"

TEST(RowInversion, EveryCellLiesWithinTheToleranceOfItsExactInversion) {
    CategoryNodes::attachToRoot();
    ProjectionSpec::init();
    struct Case {
        const char* name;
        int kind;
        double p0, p1;
        double west, step, south, rowStep;
        int cells, rows;
    } cases[] = {
        // The conversion benchmark's tile: a degree west of the central
        // meridian at 42 N, cells of 50 m.
        {"UTM 42N", ProjectionSpec::UTM, -69.0, 42.0, 375000.0, 50.0, 4650000.0, 4999.0, 1700, 20},
        // Nearly a whole zone wide at 70 N, cells of 100 m.
        {"UTM 70N", ProjectionSpec::UTM, 15.0, 70.0, 170000.0, 100.0, 7700000.0, 20011.0, 6600, 10},
        {"Mercator", ProjectionSpec::MERCATOR, 0.0, 0.0, -2000000.0, 500.0, 4000000.0, 250001.0, 8000, 8},
        // Rows north of the pole cross the date line; one passes 500 m
        // from the pole.
        {"polar", ProjectionSpec::POLAR, 0.0, 90.0, -1000000.0, 250.0, -1000500.0, 250000.0, 8000, 9},
    };
    for (const Case& c : cases) {
        ProjectionSpec spec("", false);
        spec.setParameters(c.kind, c.p0, c.p1, 0.0, 0.0);
        std::vector<RowPosition> row(c.cells);
        double worst = 0.0;
        int compared = 0;
        for (int r = 0; r < c.rows; ++r) {
            const double northing = c.south + r * c.rowStep;
            invertRow(spec, c.west, c.step, northing, row);
            for (int j = 0; j < c.cells; ++j) {
                double lon, lat;
                const bool ok = spec.invert(c.west + j * c.step, northing, lon, lat);
                ASSERT_EQ(row[j].ok, ok) << c.name << " row " << r << " cell " << j;
                if (!ok)
                    continue;
                worst = std::max({worst, std::fabs(row[j].lon - lon), std::fabs(row[j].lat - lat)});
                ++compared;
            }
        }
        EXPECT_EQ(compared, c.cells * c.rows) << c.name;
        EXPECT_LE(worst, kRowInversionTolerance) << c.name;
    }
}
