// A school of fish: acoustic targets, each a position and a time, of which
// those inside a sliding time window that ends at the scene time are shown
// (as points, spheres or squares facing each target's normal), so that
// playing the scene time animates the school. Targets come from a netCDF
// target file (FishTargetFile) and live as 32-byte datagrams on the
// object's connected socket; positions are kept relative to a UTM base
// point and times to a base time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "acoustics/FishTargetFile.h"
#include "engine/scene/Object.h"

class FishSchool : public Object {
public:
    // What one live datagram carries (32 bytes, little-endian).
    static constexpr std::size_t datagramBytes = 32;

    FishSchool();
    // Reads the target file at path.
    explicit FishSchool(const std::string& path);
    ~FishSchool() override;

    const char* className() const override { return "FishSchool"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The target file and every display setting.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    void Draw(float detail, Window3D* window) override;
    // Takes in datagrams, then moves the visible range to the scene time.
    void Idle(double time) override;
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    // The shared settings, then the kind's own (as its element names
    // them).
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;

    // Reads targetFile (a name not ending in ".nc" is no target file): the
    // school changes only when the whole file was read; the reader's
    // message goes to the standard error stream otherwise.
    void readTargetFile();
    // Takes one datagram as received; false when it is not a target (wrong
    // length, a value that is not finite, or the school is full).
    bool takeDatagram(const unsigned char* data, std::size_t length);
    // Makes room for n targets (doubling from 1024); always true.
    bool ensureCapacity(std::size_t n);

    std::size_t getCount() const { return targets.size(); }
    const FishTarget* getTarget(std::size_t i) const { return &targets[i]; }
    double getBaseTime() const { return baseTime; }
    double getBaseEasting() const { return baseUtmEasting; }
    double getBaseNorthing() const { return baseUtmNorthing; }
    int getBaseUtmZone() const { return baseUtmZone; }
    // The drawn targets: indices from the first up to, not including, the
    // last.
    std::size_t getFirstVisible() const { return firstVisible; }
    std::size_t getLastVisible() const { return lastVisible; }
    double getTimeWindow() const { return timeWindow; }
    const std::string& getTargetFile() const { return targetFile; }
    int getExtraFormat() const { return extraFormat; }
    // A format word other than the two known stays as given (answered
    // "invalid").
    void setExtraFormat(int format) { extraFormat = format; }

    // Largest number of targets a school holds; later datagrams are
    // dropped (said once).
    static void setTargetLimit(std::size_t limit) { targetLimit = limit; }
    static std::size_t getTargetLimit() { return targetLimit; }
    // Longest time one idle step spends taking in datagrams, seconds.
    static void setDrainBudget(double seconds) { drainBudget = seconds; }
    // What one frame spends on spheres and squares: the seconds it compiles
    // lists for (at least one block of them), and the shapes it draws
    // directly; further targets are drawn as points meanwhile.
    static void setCompileBudget(double seconds) { compileBudget = seconds; }
    static constexpr std::size_t shapesPerFrame = 1000;
    // Lists compiled so far: the first ones.
    std::size_t getCompiledLists() const { return compiledLists; }

    // First index whose time is after t, searched from a previous answer.
    std::size_t firstAfter(std::size_t from, float t) const;

private:
    void receiveDatagrams();
    void moveVisibleRange(double time);
    // Target i as a sphere or square (shape), or as a point inside a run of
    // points.
    void drawTarget(std::size_t i, bool withColour, bool withSize, bool shape);
    // Targets from up to, not including, to: shapes (spheres or squares)
    // while this frame's budget lasts, points beyond it.
    void drawShapes(std::size_t from, std::size_t to, std::size_t& budget);
    void drawPoints(std::size_t from, std::size_t to);
    void drawSquare(const FishTarget& target);
    // Compiles the lists of the next targets for this frame's budget.
    void compileLists();
    void releaseLists();
    float sizeOf(const FishTarget& target) const { return target.sizeCode * sizeScale + baseSize; }

    std::string targetFile;
    // Whether an element named the target file (else targetFile is only
    // the scene's folder).
    bool targetFileNamed = false;
    std::vector<FishTarget> targets;
    std::size_t firstVisible = 0;
    std::size_t lastVisible = 0;
    double baseTime = 0.0;
    double timeWindow = std::numeric_limits<double>::max();
    int baseUtmZone = 0;
    double baseUtmEasting = 0.0;
    double baseUtmNorthing = 0.0;
    bool lighting = true;
    bool useClut = false;
    bool usePoly = false;
    float baseSize = 1.0f;
    float sizeScale = 0.0f;
    // One display list per target, for the targets held when the names
    // were reserved (listCount of them); later ones are drawn directly.
    unsigned listBase = 0;
    std::size_t listCount = 0;
    std::vector<unsigned> listIds;
    bool needListNames = true;
    bool needCompile = true;
    // Lists compiled so far (the first ones): a frame compiles for its
    // budget, and the targets whose lists are still to come show as points
    // meanwhile, so that a school of millions fills in over frames instead
    // of holding the window for minutes in one.
    std::size_t compiledLists = 0;
    int extraFormat = 0;  // 0 colour, 1 normal
    bool limitReported = false;
    bool nonFiniteReported = false;
    std::vector<unsigned char> receiveBuffer;

    static std::size_t targetLimit;
    static double drainBudget;
    static double compileBudget;
};
