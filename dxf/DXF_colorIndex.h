// The DXF colour table (AutoCAD's colour index, group 62): red, green and
// blue from 0 to 1 for each of the 256 colour numbers, shared by entities
// and layers.
#pragma once

class DXF_colorIndex {
public:
    static constexpr int size = 256;
    // The three parallel tables, indexed by colour number.
    static const float* red();
    static const float* green();
    static const float* blue();

    // The colour of a number in 0..255; false (rgb untouched) for any other
    // number, which names no colour of the table (256 is "by layer",
    // negative numbers switch layers off).
    static bool lookup(int number, float rgb[3]);
};
