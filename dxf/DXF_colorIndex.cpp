#include "dxf/DXF_colorIndex.h"

#include <array>

namespace {

struct Table {
    std::array<float, DXF_colorIndex::size> r{}, g{}, b{};

    void put(int i, float red, float green, float blue) {
        r[i] = red;
        g[i] = green;
        b[i] = blue;
    }

    // The fully saturated colour of a hue at full value, with linear ramps
    // between the primaries and secondaries.
    static void hue(float degrees, float rgb[3]) {
        const float sector = degrees / 60.0f;
        const int whole = static_cast<int>(sector);
        const float up = sector - static_cast<float>(whole);
        const float down = 1.0f - up;
        switch (whole) {
        case 0: rgb[0] = 1; rgb[1] = up; rgb[2] = 0; break;
        case 1: rgb[0] = down; rgb[1] = 1; rgb[2] = 0; break;
        case 2: rgb[0] = 0; rgb[1] = 1; rgb[2] = up; break;
        case 3: rgb[0] = 0; rgb[1] = down; rgb[2] = 1; break;
        case 4: rgb[0] = up; rgb[1] = 0; rgb[2] = 1; break;
        default: rgb[0] = 1; rgb[1] = 0; rgb[2] = down; break;
        }
    }

    Table() {
        put(0, 0, 0, 0);
        put(1, 1, 0, 0);
        put(2, 1, 1, 0);
        put(3, 0, 1, 0);
        put(4, 0, 1, 1);
        put(5, 0, 0, 1);
        put(6, 1, 0, 1);
        // 8 and 9 are white here, not AutoCAD's greys.
        for (int i = 7; i <= 9; ++i)
            put(i, 1, 1, 1);
        // 24 hues of ten shades: even shades the pure hue at a value, odd
        // ones the hue half-mixed with white at that value.
        static const float values[5] = {1.0f, 0.65f, 0.5f, 0.3f, 0.15f};
        for (int i = 10; i < 250; ++i) {
            float full[3];
            hue(15.0f * static_cast<float>(i / 10 - 1), full);
            const int shade = i % 10;
            const float v = values[shade / 2];
            float rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = shade % 2 == 0 ? v * full[c] : v * (0.5f + 0.5f * full[c]);
            put(i, rgb[0], rgb[1], rgb[2]);
        }
        static const float greys[6] = {0.33f, 0.464f, 0.598f, 0.732f, 0.866f, 1.0f};
        for (int i = 0; i < 6; ++i)
            put(250 + i, greys[i], greys[i], greys[i]);
    }
};

const Table& table() {
    static const Table built;
    return built;
}

}  // namespace

const float* DXF_colorIndex::red() { return table().r.data(); }
const float* DXF_colorIndex::green() { return table().g.data(); }
const float* DXF_colorIndex::blue() { return table().b.data(); }

bool DXF_colorIndex::lookup(int number, float rgb[3]) {
    if (number < 0 || number >= size)
        return false;
    const Table& t = table();
    rgb[0] = t.r[number];
    rgb[1] = t.g[number];
    rgb[2] = t.b[number];
    return true;
}
