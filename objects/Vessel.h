// The user's own ship: a basic vessel driven by up to four NMEA feeds (a
// GPS, an AIS receiver, a depth sounder and a rudder-angle sensor), each
// read from UDP, TCP or a file, or preloaded whole at load time. Each idle
// pass polls the feeds, records the GPS fix with course, speed, depth,
// rudder angle and cross-track error in the vessel history, plays the
// history back at the scene time and feeds the manoeuvre predictor. A live
// GPS drives the scene clock. Drawing adds the depth marker, the rudder,
// the predicted track and the cross-track line to the basic vessel.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "objects/BasicVessel.h"
#include "utilities/Mortal.h"

class Gps;
class NmeaSource;
class VesselHistory;
class VesselPredictor;
class VesselSnapshotNode;

class Vessel : public BasicVessel {
public:
    // The vessel's keywords follow the basic vessel's.
    enum Keyword {
        GPS_ADDRESS = 11,
        GPS_FILENAME,
        GPS_PORT,
        GPS_OFFSET,
        ANCHOR_OFFSET,
        GPS_UDP,
    };
    static const char* const keywords[];
    // Lines read at load time from a file feed that is not preloaded.
    static constexpr int warmUpLines = 50;
    static constexpr int keywordWarmUpLines = 5;

    // One feed's configuration and its source.
    struct Feed {
        std::unique_ptr<NmeaSource> source;
        std::string address;
        std::string fileName;
        int port = 0;
        bool udp = false;
        bool preload = false;
        // Read from the scene element, used while the feeds are built.
        std::string logName;
        std::string filterPrefix;
        bool hasFilterPrefix = false;
        // False when the element gave a port that names no port.
        bool portValid = true;
        // The prefix the element gave, kept for a saved scene after the
        // load has applied it.
        std::string elementFilterPrefix;
        bool elementHasFilterPrefix = false;

        bool isNetwork() const { return !address.empty() || udp; }
        // A preload counts for a file feed only: a network feed is polled.
        bool isPreloaded() const { return preload && !fileName.empty(); }
    };
    enum FeedIndex { GPS_FEED, AIS_FEED, SOUNDER_FEED, RUDDER_FEED, FEED_COUNT };

    Vessel();
    // Detaches a live GPS from the time bar, writes the pending dump row,
    // then releases the feeds (log writers before their log's owner).
    ~Vessel() override;

    const char* className() const override { return "Vessel"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // The basic vessel's settings, then predictor, predictorArray and
    // lookahead (with a predictor), currentDirection, currentStrength
    // (metres a second) and crosstrack.
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    // Each feed its file gives as before goes on from the old vessel's
    // source (its input, its log, its socket, the clock it drives), and
    // the dump log and the planned track stay.
    void takeTiesFrom(Object& old) override;
    // The track heard so far, with each fix's rudder, sounder and
    // cross-track values, when the file gave no track of its own.
    void takeLiveDataFrom(Object& old) override;
    void followSuccessors(const ObjectSuccession& succession) override;
    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The basic vessel's element, the feeds as the element set them up and
    // the sensor offsets.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    void Draw(float detail, Window3D* window) override;
    void Idle(double time) override;

    // Appends one GPS fix to the vessel history (made on first use); a fix
    // that is not finite is not recorded.
    void recordFix(double x, double y, double z, const Orientation& orientation, double time);
    // The cross-track error of a position against the chosen path's first
    // line; false (offset and difference 0) without a path or a nearest
    // point.
    bool crossTrackError(float x, float y, float heading, float& offsetX, float& offsetY,
                         float& headingDifference);

    // --- what the commands, the drawing and the tests read ---
    Feed& getFeed(FeedIndex which) { return feeds[which]; }
    Gps* getGps() const;
    // The network GPS that a GPS file replaced (it may own a shared log).
    NmeaSource* getReplacedGps() const { return replacedGps.get(); }
    VesselPredictor* getPredictor() const { return predictor.get(); }
    VesselHistory* getVesselHistory() const { return vesselHistory; }
    // The snapshot being filled (the latest fix's), or null.
    VesselSnapshotNode* getCurrentSnapshot() const;
    const float* getSounderOffset() const { return sounderOffset; }
    const float* getRudderOffset() const { return rudderOffset; }
    const float* getAnchorOffset() const { return anchorOffset; }
    float getDepth() const { return depth; }
    float getRudderAngle() const { return rudderAngle; }
    float getDepthReading() const { return depthReading; }
    float getRudderReading() const { return rudderReading; }
    float getLastSpeed() const { return lastSpeed; }
    bool isPredictorShown() const { return predictorShown != 0; }
    float getCurrentDirection() const { return currentDirection; }
    float getCurrentStrength() const { return currentStrength; }
    float getCrossTrackX() const { return crossTrackX; }
    float getCrossTrackY() const { return crossTrackY; }
    Object* getCrossTrackPath() const { return crossTrackPath.get(); }
    int getCrossTrackShown() const { return crossTrackShown; }
    int getCrossTrackSegment() const { return crossTrackSegment; }
    // The depth label's text: the depth itself.
    std::string depthLabel() const;
    // Whether the label shows at this view scale and pitch (degrees).
    bool showsDepthLabel(double viewScale, double viewPitch) const;
    bool hasDumpLog() const { return dumpLog != nullptr; }
    // Opens (appending, a regular file only) or, for an empty name,
    // closes the dump log; the pending row is written first. False when
    // the file cannot be opened.
    bool openDumpLog(const std::string& name);

    // Degrees of an angle's whole degrees, minutes and seconds: the text
    // getGPSinfo answers ("%d°%02d'%02d\"", the degree sign Latin-1).
    static std::string formatDegreesMinutesSeconds(int degrees, float minutes);
    static std::string formatDegreesMinutes(int degrees, float minutes);

private:
    // The feed sources, built once at the end of the load.
    void buildFeeds(const std::string& gpsLogName);
    void buildKeywordFeed();
    // Names the sources under the vessel's node; the live GPS drives the
    // clock; a rudder feed gets a predictor.
    void finishFeeds();
    void applyFilter(Feed& feed);
    // Reads a whole file feed with the progress dialog.
    void preloadFeed(Feed& feed, const char* title, bool gps);
    // A port that is no port builds no feed: false, with a message.
    bool checkPort(const char* what, Feed& feed);
    // Reads a triple attribute that must be finite; false (value kept)
    // with a message otherwise.
    bool readOffset(kelp::Xml& xml, const char* name, float offset[3]);
    void readFeedAttributes(kelp::Xml& xml, const std::string& directory, const char* prefix,
                            Feed& feed);
    // Writes the row of the snapshot being filled, if any, to the dump log.
    void flushDumpRow();
    // Drops the vessel history; the next fix starts a new one.
    void discardHistory();
    // The GPS lock point at the offset.
    void makeGpsPoint(const float offset[3]);
    // Whether the object is a line data set that can be a planned track,
    // and the points of its first line.
    static bool isLineDataSet(Object* object);
    bool pathLine(const double (*&points)[3], std::size_t& count);

    // The sub-commands.
    int getGPSinfoCommand(int argc, const char** argv, Tcl_Interp* interp);
    int predictorCommand(int argc, const char** argv, Tcl_Interp* interp);
    int lookaheadCommand(int argc, const char** argv, Tcl_Interp* interp);
    int currentCommand(int argc, const char** argv, Tcl_Interp* interp);
    int logfileCommand(int argc, const char** argv, Tcl_Interp* interp);
    int dumplogCommand(int argc, const char** argv, Tcl_Interp* interp);
    int infileCommand(int argc, const char** argv, Tcl_Interp* interp);
    int crosstrackCommand(int argc, const char** argv, Tcl_Interp* interp);
    // The feed that a sub-command's second word names (the GPS by
    // default); the index of its target word.
    Feed& chooseFeed(int argc, const char** argv, int& targetIndex, const char*& feedName);
    std::string ownAddress();

    Feed feeds[FEED_COUNT];
    // The GPS log as the element named it (relative to the working folder).
    std::string gpsLogNameRead;
    std::unique_ptr<NmeaSource> replacedGps;
    float depthReading = 0;
    float sounderOffset[3] = {0, 0, 0};
    float depth = 0;
    float rudderReading = 0;
    float rudderOffset[3] = {0, 0, 0};
    float rudderAngle = 0;
    float lastSpeed = 0;
    std::unique_ptr<VesselPredictor> predictor;
    unsigned char predictorShown = 1;
    float anchorOffset[3] = {0, 0, 0};
    // The object's history while it is the vessel history (owned there).
    VesselHistory* vesselHistory = nullptr;
    // The heading recorded with the latest fix.
    float currentSnapshotHeading = 0;
    float currentDirection = 0;
    float currentStrength = 0;
    float crossTrackX = 0;
    float crossTrackY = 0;
    // Not owned: a path deleted from the scene is forgotten.
    Watch<Object> crossTrackPath;
    int crossTrackShown = 0;
    int crossTrackSegment = 0;
    FILE* dumpLog = nullptr;
    double lastGpsHeading = 0;
};
