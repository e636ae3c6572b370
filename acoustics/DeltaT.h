// A recorded eight-element multibeam sonar: a file of "837" records (a
// 100-byte header, then raw complex samples of every element) that plays
// in step with the scene time. The record for the current time is read in
// the idle step, formed into a fan of beams by phase shifts and drawn as
// grey cells in the object's x-z plane, with optional panels of the raw
// samples (magnitude, phase needle, bits) and of the beams as a plain
// rectangle. Sub-commands change the array geometry and the displays.
// Files ".dt" and ".837".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/ObjectCollection.h"
#include "kelp/DisplayList.h"

class DeltaT : public ObjectCollection {
public:
    static constexpr int kHeaderSize = 100;
    static constexpr int kIuxBlock = 8092;
    static constexpr int kIvxBlock = 16284;
    static constexpr int kElements = 8;
    static constexpr int kSamples = 500;
    static constexpr int kMaxBeams = 1024;
    // Cell floats: 8 phase corrections, the amplitude, 4 corners (x, z).
    static constexpr int kCellFloats = 17;
    static constexpr int kAmplitude = 8;
    static constexpr int kCorners = 9;

    using Cell = std::array<float, kCellFloats>;
    using Beam = std::vector<Cell>;

    DeltaT();
    ~DeltaT() override;

    const char* className() const override { return "DeltaT"; }
    static Object* create();
    // Registers "DeltaT" (.dt) and its alias "DeltaT837" (.837), once;
    // called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // The shared settings, then the fan's: elementSpacing, swathAngle,
    // beamCount, the display flags and elementsEnabled (a 0 or 1 each).
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    // Opens the file (kept open) and indexes the time of every record; 0
    // on success, 1 with the reason logged. Names the object "deltat"
    // either way.
    int Load() override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void Idle(double time) override;

    // The record index for scene time t (the last whose time is at or
    // before t, the first before them all), walking from `from`.
    std::size_t selectRecord(double t, std::size_t from) const;
    // Reads record k; false (nothing changed) when it cannot be read or
    // its header lacks "837".
    bool readRecord(std::size_t k);
    // Forms the beams of the current kind-10 record; nothing before one.
    void formBeams();

    // --- for callers and tests ---
    const std::vector<double>& getTimes() const { return times; }
    std::size_t getCurrentRecord() const { return currentRecord; }
    const std::vector<Beam>& getBeams() const { return beams; }
    float getSoundSpeed() const { return soundSpeed; }
    float getSampleSpacing() const { return sampleSpacing; }
    float getRange() const { return range; }
    int getEnabledCount() const { return enabledCount; }
    bool hasIux() const { return iuxData != nullptr; }
    bool hasIvx() const { return ivxData != nullptr; }
    // How many times the geometry tables were computed.
    int getGeometryBuilds() const { return geometryBuilds; }
    // The fan, panels and rectangle as the display list holds them.
    void drawRecord();
    // The seconds since 1970 a header's text fields give; `month` is the
    // month index tried first and becomes the one found (-1 for none).
    static double headerTime(const unsigned char* header, int& month);
    // Sound speed from header bytes 46-47 (1500 unless bit 15 is set).
    static float headerSoundSpeed(const unsigned char* header, bool* zeroTaken = nullptr);

private:
    int blockSize() const { return kind == 10 ? kIuxBlock : kIvxBlock; }
    // Reads the index; false when the file breaks it at once.
    void buidTimeIndex();
    void updateBeamGeometry();
    // Form the beams anew and announce the change.
    void reform();
    int flagCommand(int argc, const char** argv, Tcl_Interp* interp, bool& flag);

    unsigned char header[kHeaderSize] = {};
    std::unique_ptr<unsigned char[]> iuxData;
    std::unique_ptr<unsigned char[]> ivxData;
    unsigned char kind = 0;
    unsigned recordLength = 0;
    std::vector<double> times;
    std::size_t currentRecord = 0;
    bool dirty = false;
    kelp::DisplayList displayList;
    int beamCount = 25;
    float swathAngle = 2.0943952f;
    float elementSpacing = 0.0057692f;
    bool elementEnabled[kElements] = {true, true, true, true, true, true, true, true};
    bool showRaw = false;
    bool showBeamformedRectangle = false;
    bool showRawPhase = false;
    bool showRawBits = false;
    bool flipElements = false;
    std::vector<Beam> beams;
    // (cos, sin) of each cell's corrections, made with them.
    std::vector<std::vector<std::array<float, 2 * kElements>>> rotations;
    // What the geometry was last computed with; unset (NaN, -1) at first.
    float soundSpeed;
    float geometrySpacing;
    float frequency;
    int geometryBeams = -1;
    float geometrySwath;
    float range;
    int enabledCount = 0;
    float sampleSpacing = 0.0f;
    float beamWidth = 0.0f;
    float startAngle = 0.0f;
    int geometryFlip = -1;

    // The walk's bound: the file's size at load.
    long long fileSize = 0;
    // Whether the idle step has read a record yet: the first selection is
    // read even when it is record 0.
    bool recordTried = false;
    int geometryBuilds = 0;
};
