// A small solid symbol drawn at a point: built once, centred on its own
// origin with z up, drawn in the caller's matrix, colour and material. It
// can draw itself instead as a 16 x 16 two-tone screen marker.
#pragma once

class Glyph {
public:
    // Marker modes of Draw.
    enum MarkerMode { SOLID = 0, MARKER = 1, OVERLAY_MARKER = 2 };
    // A detail above this asks for the coarse form.
    static constexpr float COARSE_DETAIL = 0.1f;

    Glyph() = default;
    virtual ~Glyph() = default;
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    // Draws at the origin of the current coordinates.
    virtual void Draw(float detail, int markerMode) = 0;

    // The nine program-wide glyphs by kind (CON, CUB, CYL, DIA, INV, SPH,
    // UCU, UCY, USP); null outside 0 .. 8.
    static Glyph* programGlyph(int kind);
    static constexpr int PROGRAM_GLYPH_COUNT = 9;

protected:
    // A cone's mesh: `rim` points on a circle of the radius at height rimZ
    // (every 12 degrees), the apex at vertices[rim] at height apexZ, and
    // the normal of each face (apex, rim i, rim i + 1).
    static void buildConeMesh(double (*vertices)[3], short (*normals)[3], int rim, double radius,
                              double rimZ, double apexZ);
    // A cone's fan: apex at vertices[rim], then the rim, every `step`-th
    // point (the coarse form skips), closed on point 0.
    static void drawConeFan(const double (*vertices)[3], const short (*normals)[3], int rim,
                            int step);
    // The fill in the current colour, then a black outline, centred on the
    // origin (mode 1) or on the overlay (mode 2); the caller's colour
    // comes back.
    static void drawMarker(int markerMode, const unsigned char fill[32],
                           const unsigned char outline[32]);
    // The circle markers of the cylinder and the sphere.
    static const unsigned char circleFill[32];
    static const unsigned char circleOutline[32];
    // Unit normal of a mesh face as 16-bit integers (component x 32767,
    // truncated toward zero).
    static void shortNormal(const double normal[3], short out[3]);
};
