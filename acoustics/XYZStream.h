// A sounding stream: grids soundings into a terrain tree (ZelkTree) as they
// arrive, from a text file of soundings read a slice per idle pass (plain
// projected x y z, longitude latitude z, or vehicle-log lines), from
// 32-byte sounding datagrams of the peer its socket is connected to, from
// "Depth" elements and fish-school target files of its scene element, and
// from the sub-command addPoint. Described by a keyword block (".sss") or
// its scene element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/ObjectCollection.h"
#include "utilities/LineFeed.h"
#include "utilities/Mortal.h"

class ZelkTree;

class XYZStream : public ObjectCollection {
public:
    // One datagram: little-endian time (double), x, y (doubles), z (float
    // at 24) and the alternate value (byte 31).
    static constexpr std::size_t datagramBytes = 32;
    // Longest line of the keyword block and of a sounding file.
    static constexpr std::size_t keywordLineLimit = 499;
    static constexpr std::size_t soundingLineLimit = 199;
    // A pass reads this many lines of a sounding file ("Remus": one).
    static constexpr int linesPerPass = 100;
    // A pass takes at most this many datagrams, or this many seconds.
    static constexpr int datagramsPerPass = 10000;
    static constexpr double drainSeconds = 0.005;
    static constexpr const char* usage = "Usage: initialize resolution [type [radius]]";
    // A sounding file's last line without its line end counts once the
    // file has not grown for this many seconds: till then it may be a
    // line still being written.
    static void setUnendedSettleSeconds(double seconds) { unendedSettleSeconds = seconds; }

    XYZStream();
    ~XYZStream() override;
    const char* className() const override { return "XYZStream"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // The shared settings, then showquad, paused and gridDegradation.
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    // The alternate data a reloaded stream grids into from the start.
    void prepareReloadOf(const Object& old) override;
    // The soundings that came live into the stream it replaces (no part of
    // its file) are gridded again here, with the windows and values they
    // were gridded with, into a tree made as the old one was and with the
    // window a script gave it since, when the file describes the same.
    void takeLiveDataFrom(Object& old) override;
    // Live soundings beyond those kept (setKeptSoundingLimit): a reload
    // cannot grid them again.
    std::string unkeptByReload() override;
    // The keyword block; 1 (naming the file) without its BEGIN line or for
    // a resolution or radius the tree cannot take.
    int readFrom(FILE* in) override;
    int writeKeywords(FILE* out) override { return 0; }
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // A scene element's Object is read here, not as an empty collection.
    bool readsOwnElement() const override { return true; }
    // A stream made from its scene element writes that element back as
    // read (and its flags as they are); one from a keyword file keeps
    // naming the file. Soundings that came live (addPoint, datagrams) are
    // written after the element's own as Depth children, each with the
    // window and alternate value it was gridded with where they are not
    // the element's, so that the scene grids what the user saw: a stream
    // of a keyword file is then written as the element its file describes,
    // and one made by type as the element of its tree.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    // Soundings that came live beyond those kept (setKeptSoundingLimit).
    std::string unkeptByScenes() override;
    // The live soundings kept for scenes (a million); more are gridded,
    // and told of when a scene is saved.
    static void setKeptSoundingLimit(std::size_t limit) { keptSoundingLimit = limit; }
    void info(int argc, const char** argv) override;
    // The children's idle step, a slice of the sounding file, then the
    // datagrams waiting.
    void Idle(double time) override;

    // Makes the tree at the first call (or after a script deleted it);
    // later calls change only the resolution and radius. False, with
    // nothing changed, for values refusal() refuses.
    bool initialize(double resolution, const std::string& type, double radius);
    // Why the tree could not grid with these values (a cell size tiles
    // cannot keep, a radius not finite and 0 or more, or a window wider
    // than a sounding may reach), naming the value by its word when one
    // is given; empty when they are taken.
    std::string refusal(double resolution, double radius, const char* resolutionWord = nullptr,
                        const char* radiusWord = nullptr) const;
    // Opens a sounding file and initializes; false, said on the error
    // stream, when it cannot be opened or the values are refused.
    bool open(const std::string& path, const std::string& type, double resolution, double radius);
    // One sounding to the tree (dropped without a tree, or when a value is
    // not finite); time and value NaN for none. True when gridded. Why the
    // tree refused it goes into refusal when one is given, else to the
    // error stream.
    bool addSounding(const double point[3], double radius, double time, float value,
                     std::string* refusal = nullptr);
    // One datagram as received; false when it is not a sounding.
    bool takeDatagram(const unsigned char* data, std::size_t length);
    // The point of one sounding-file line by the input type; false for a
    // line that is not a sounding (or lies outside the globe).
    bool pointOfLine(const char* line, double point[3]);
    // Reads up to a pass's lines; the number of soundings gridded.
    int readSlice();
    // Every target of a fish-school target file; the number gridded.
    long readFishSchool(const std::string& path, double radius);

    ZelkTree* getTree() const { return tree.get(); }
    long getSoundingCount() const { return soundingCount; }
    double getResolution() const { return resolution; }
    double getRadius() const { return radius; }
    bool isPaused() const { return paused; }
    bool showsQuadtree() const { return showQuadtree; }
    const std::string& getInputType() const { return inputType; }
    bool hasPositiveDepth() const { return positiveDepth; }
    bool usesAlternateData() const { return useAlternateData; }
    int getMaxDegradation() const { return maxDegradation; }
    std::uint8_t getStreamDegradation() const { return degradation; }
    bool hasOpenFile() const { return input.isOpen(); }

private:
    // The first sounding places the stream (and projects for "llxyz").
    void placeAtFirstPoint();
    void receiveDatagrams();
    bool projectLongLat(double longitude, double latitude, double& x, double& y);

    static double unendedSettleSeconds;
    static std::size_t keptSoundingLimit;

    Watch<ZelkTree> tree;
    long soundingCount = 0;
    std::uint8_t degradation = 0;
    double resolution = 0.0;
    int maxDegradation = 0;
    bool showQuadtree = false;
    bool paused = false;
    double radius = 0.0;
    LineFeed input{soundingLineLimit, false};
    std::string inputType;
    bool positiveDepth = false;
    bool useAlternateData = false;
    bool socketErrorSaid = false;
    std::vector<unsigned char> receiveBuffer;

    // A live sounding gridded: kept for scenes while there is room.
    void keepLive(const double point[3], double withRadius, double time, float value);

    // What the scene element gave, and the soundings that came live after
    // it, kept so that a save writes them again.
    struct ElementItem {
        double position[3] = {0.0, 0.0, 0.0};
        double time = 0.0;
        double radius = 0.0;  // the window it was gridded with
        float value = 0.0f;   // its alternate value; NaN for none
        bool isDepth = true;
        bool hasTime = false;
        bool live = false;  // came live, not from the element
        std::uint32_t input = 0;  // an Input's index in elementInputs
    };
    struct ElementInput {
        std::string type;
        std::string path;  // joined with the scene's folder
    };
    std::vector<ElementInput> elementInputs;
    std::size_t liveKept = 0;
    std::size_t liveUnkept = 0;
    bool madeFromElement = false;
    bool elementHasType = false;
    double elementResolution = 1.0;
    double elementRadius = 0.0;
    bool elementHasHandler = false;
    std::string elementHandler;
    std::string elementStream;  // joined with the scene's folder; empty for none
    std::vector<ElementItem> elementItems;
};
