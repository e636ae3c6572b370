// The far-field directivity of a uniform rectangular array of identical
// transducer elements (rectangular, line, circular or point), shown as a
// surface whose distance from the centre grows with the level in decibels,
// over a polar decibel scale in the object's x-z plane. Lengths are in
// wavelengths. Configured by its sub-commands (setters store, `update`
// recomputes) or by the attributes of its scene element; created by type
// name only.
#pragma once

#include <string>

#include "engine/scene/Object.h"
#include "kelp/Grid.h"
#include "kelp/Interval.h"
#include "kelp/RasterSurface.h"
#include "kelp/SphericalRaster.h"
#include "kelp/acoustic/UniformArray.h"

class BeamPattern : public Object {
public:
    // Limits that keep one update bounded and every division defined.
    static constexpr int kMinSamples = 2;
    static constexpr int kMaxSamples = 4096;
    static constexpr int kMaxElements = 1024;

    BeamPattern();
    ~BeamPattern() override;

    const char* className() const override { return "BeamPattern"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The array's shape and scale as its element reads them.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    void Draw(float detail, Window3D* window) override;
    std::string cursorReadout() override;

    // Recomputes the pattern from the parameters.
    void rebuild();
    // Fills the raster's cells with 10 log10(p^2) of the array's response p
    // to a wave of the amplitude from each cell's direction.
    static void evaluateBeamPattern(const kelp::acoustic::UniformArray& array,
                                    kelp::SphericalRaster<float>& raster, float amplitude);

    // --- for callers and tests ---
    const kelp::SphericalRaster<float>& getPattern() const { return pattern; }
    const kelp::RasterSurface& getSurface() const { return surface; }
    const kelp::Grid& getGrid() const { return grid; }
    const kelp::acoustic::UniformArray& getArray() const { return array; }
    int getN() const { return N; }
    int getM() const { return M; }
    double getMinDB() const { return MinDB; }
    // The scale (labels, -3 dB ring and angle ticks) alone.
    void drawScale();
    // Label i (0 at the centre, 5 at the rim) of a scale down to minDB.
    static std::string scaleLabel(int i, double minDB);

private:
    kelp::acoustic::UniformArray array;
    float Amplitude = 1.0f;
    kelp::RasterSurface surface;
    kelp::SphericalRaster<float> pattern;
    int thetaSamples = 180;
    int phiSamples = 180;
    kelp::Interval<float> thetaRange;
    kelp::Interval<float> phiRange;
    double Lx = 0.5;
    double Ly = 0.5;
    double NSpacing = 1.0;
    double MSpacing = 1.0;
    int N = 1;
    int M = 1;
    double MinDB = -30.0;
    double steeringX = 0.0;
    double steeringY = 0.0;
    std::string ElementType = "Rectangular";
    kelp::Grid grid;
};
