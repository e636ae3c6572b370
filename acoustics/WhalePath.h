// The recorded dive of a tagged animal: positions with roll, elevation and
// azimuth read from the scene element. From the orientations it derives
// the body frame sample by sample and the change of elevation between
// samples, whose rhythm shows the fluke strokes. It draws the track as a
// band that rolls and pitches with the body, a curtain of the stroke
// signal, a marker at a cursor sample with a bar graph of the averaged
// stroke, and `advance` moves the cursor, finding the stroke wavelength
// around it and moving the pose "cursor" under the object's address there.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "engine/scene/Object.h"

class PosableStateBase;

class WhalePath : public Object {
public:
    // Most samples read from an element.
    static constexpr std::size_t maxSamples = 100000;
    // Samples the stroke search reads from the cursor on (five periods of
    // at most 20.5 samples, and one more).
    static constexpr std::size_t searchSpan = 103;
    using Vec3 = std::array<float, 3>;

    WhalePath();
    ~WhalePath() override;

    const char* className() const override { return "WhalePath"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The samples as read, before the analysis halved them.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    void attachSubAddresses() override;
    void Draw(float detail, Window3D* window) override;
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;

    // Adds one sample as read (before the analysis); false once full.
    bool addSample(const float position[3], const float orientation[3]);
    // Halves the samples and derives the body frames, rates, stroke signal
    // and band geometry.
    void analyseMotion();
    // Moves the cursor by n samples (kept on the path), finds the
    // wavelength there and moves the cursor pose.
    void advance(int n);
    // Folds the stroke signal at candidate periods from the cursor on and
    // keeps the strongest; reports it on the standard error stream.
    void findWavelength();

    std::size_t getSampleCount() const { return sampleCount; }
    int getOffset() const { return offset; }
    float getWavelength() const { return wavelength; }
    const std::array<float, 100>& getStrokeTemplate() const { return strokeTemplate; }
    const std::vector<float>& getElevation() const { return elevation; }
    const std::vector<float>& getRoll() const { return roll; }
    const std::vector<float>& getStrokeSignal() const { return strokeSignal; }
    const std::vector<float>& getPathX() const { return pathX; }
    PosableStateBase* getCursorPose() const { return cursorPose.get(); }
    // Replaces the stroke signal (tests and benchmarks of the search).
    void setStrokeSignal(std::vector<float> signal) { strokeSignal = std::move(signal); }

private:
    // Whether the analysed path has frames to draw and search.
    bool drawable() const { return sampleCount >= 2 && analysed; }
    void clampOffset();

    std::vector<float> pathX, pathY, pathZ, roll, elevation, azimuth;
    // Position and orientation of every sample as read: what a scene keeps.
    std::vector<std::array<float, 6>> rawSamples;
    std::vector<float> strokeSignal;
    std::size_t sampleCount = 0;
    bool analysed = false;
    std::vector<Vec3> bandTopA, bandTopB, bandBottomA, bandBottomB, sidewaysAt, dorsalAt,
        ventralAt, strokeTip, strokeColour;
    int offset = 590;
    std::array<float, 100> strokeTemplate{};
    float wavelength = 0.0f;
    Watch<PosableStateBase> cursorPose;
};
