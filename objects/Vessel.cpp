// The own ship: its scene element and keyword file, the feed sources built
// from them, the idle step that records GPS fixes in the vessel history and
// plays it back, the dump log and the cross-track measurement.

#include "objects/Vessel.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "feeds/Ais.h"
#include "feeds/Gps.h"
#include "feeds/NmeaSource.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/ScenePaths.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/view/TimeControl.h"
#include "kelp/Xml.h"
#include "objects/CrossTrack.h"
#include "geodata/DataLines.h"
#include "objects/VesselPredictor.h"
#include "relationships/VesselHistory.h"
#include "utilities/AppendFile.h"
#include "utilities/DottedAddress.h"

namespace {

// Null until registerType has run, so getTypeInfo gives null before that.
ObjectTypeInfo* vesselType = nullptr;

// Selects the vessel's present orientation when its pose is asked for one; the preload, the GPS
// point and the predictor all ask with this same mask.
constexpr std::uint32_t CURRENT_ORIENTATION = PoseMask::CURRENT | PoseMask::ORIENTATION;
constexpr int predictorCapacity = 40;
// The sentences of the sounder and the rudder sensor.
constexpr int sentenceCode = 3;

// An empty leaf stays empty, so a feed without a file still counts as having none. With "data" and
// "gps.txt" the result is "data/gps.txt"; an absolute leaf replaces the directory altogether, by
// the path rules of std::filesystem.
std::string joined(const std::string& directory, const std::string& leaf) {
    if (directory.empty() || leaf.empty())
        return leaf;
    return (std::filesystem::path(directory) / leaf).generic_string();
}

// A FIFO, a device or a folder: something a preload would never finish.
bool isStream(const std::string& path) {
    // A path that stat cannot reach counts as no stream, so its preload flag is left as it was; a
    // symbolic link is judged by its target.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// A GPS has a fix once it projected a position and has a clock.
bool hasFix(const Gps& gps) {
    // Either a date or a synthetic clock will do as the time source. The finite checks matter
    // because these values go straight into the vessel's position and its recorded track.
    return gps.getProjection() && (gps.hasDate() || gps.hasSyntheticClock()) &&
           std::isfinite(gps.getX()) && std::isfinite(gps.getY()) &&
           std::isfinite(gps.getAltitude()) && std::isfinite(gps.getTime());
}

}  // namespace

// parseKeyword handles GPS_ADDRESS through GPS_UDP itself and passes any other index on to
// BasicVessel. The order here has to agree with the keyword constants it switches on.
const char* const Vessel::keywords[] = {
    "PROJECT",      "LOCAL_ORIGIN", "REVERSED_XY",  "DEGRADATION",   "ON",
    "OFF",          "BOW_SIZE",     "HULL_SIZE",    "STERN_SIZE",    "BRIDGE_SIZE",
    "SHADOW",       "GPS_ADDRESS",  "GPS_FILENAME", "GPS_PORT",      "GPS_OFFSET",
    "ANCHOR_OFFSET", "GPS_UDP",     "",
};

// The file type and keyword table are set here, before any keyword file can be read.
Vessel::Vessel() {
    setFileType("VESSEL", 1, 0);
    setKeywords(keywords);
    color[0] = 0.7f;
    color[1] = 0.98f;
    color[2] = 0.5f;
    drawTail = 0;
}

// The order of teardown matters: the clock lets go of the feeds first, then the last log row is
// written while its snapshot still exists, then the feeds go, and the history goes last.
Vessel::~Vessel() {
    // Watchers see the vessel dead before its feeds go.
    declareDead();
    // The time control holds a plain pointer to its clock source. If one of this vessel's sources
    // drives it, the pointer has to be cleared before that source is destroyed.
    if (timeControl) {
        RTSource* clock = timeControl->getRTSource();
        for (const Feed& feed : feeds)
            if (feed.source && clock == feed.source.get())
                timeControl->setRTSource(nullptr);
        if (replacedGps && clock == replacedGps.get())
            timeControl->setRTSource(nullptr);
    }
    // Needs both the open dump log and the living history, so it comes before the close below and
    // before the history is released.
    flushDumpRow();
    if (dumpLog)
        std::fclose(dumpLog);
    dumpLog = nullptr;
    // Sources that write into another's log go before the log's owner.
    feeds[RUDDER_FEED].source.reset();
    feeds[SOUNDER_FEED].source.reset();
    feeds[AIS_FEED].source.reset();
    feeds[GPS_FEED].source.reset();
    // The GPS source displaced by a file may own the log that the AIS, sounder and rudder feeds
    // write into, so it is released after them.
    replacedGps.reset();
    predictor.reset();
    // This is a plain pointer to the history, cleared before the owner in the next line destroys
    // the object.
    vesselHistory = nullptr;
    history.reset();
}

Object* Vessel::create() { return new Vessel(); }

void Vessel::registerType() {
    // A second call does nothing, so the type is registered once.
    if (!vesselType)
        vesselType = ObjectTypeRegistry::registerType("Vessel", "vessel", &Vessel::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Vessel::getTypeInfo() { return vesselType; }

// Null until the first fix is recorded and again after discardHistory, so callers have to test the
// result.
VesselSnapshotNode* Vessel::getCurrentSnapshot() const {
    return vesselHistory ? vesselHistory->getCurrentSnapshot() : nullptr;
}

// The cast relies on a rule: the GPS slot is filled with nothing but Gps objects, as buildFeeds
// and buildKeywordFeed do. An empty slot gives null.
Gps* Vessel::getGps() const { return static_cast<Gps*>(feeds[GPS_FEED].source.get()); }

// ---------------------------------------------------------------------------
// The scene element

bool Vessel::readOffset(kelp::Xml& xml, const char* name, float offset[3]) {
    // Works on a copy, so a malformed or non-finite attribute leaves the caller's offset
    // untouched.
    float read[3] = {offset[0], offset[1], offset[2]};
    if (!xml.getFloatTriple(read, name)) {
        // A missing attribute is normal and passes in silence; one that is present but unreadable
        // is reported. Both return false.
        if (xml.hasProperty(name))
            std::cerr << "Vessel: " << name << " is not three numbers; ignored\n";
        return false;
    }
    if (!std::isfinite(read[0]) || !std::isfinite(read[1]) || !std::isfinite(read[2])) {
        std::cerr << "Vessel: " << name << " is not finite; ignored\n";
        return false;
    }
    std::copy(read, read + 3, offset);
    return true;
}

// Serves the sounder, rudder and AIS feeds, whose attributes share one pattern behind the prefix.
// The GPS feed uses the bare names "preload" and "logfile", so LoadXML reads it separately.
// Attributes that are absent leave the feed's fields as they were.
void Vessel::readFeedAttributes(kelp::Xml& xml, const std::string& directory, const char* prefix,
                                Feed& feed) {
    const std::string p = prefix;
    std::string text;
    if (xml.getFilename(text, p + "_filename", directory))
        feed.fileName = joined(directory, text);
    xml.getBool(feed.preload, p + "_preload");
    xml.getBool(feed.udp, p + "_udp");
    xml.getString(feed.address, p + "_address");
    // Tells a port that is no number from one that was not given. checkPort later refuses the feed
    // on this flag, and the save leaves the port out.
    if (!xml.getInt(feed.port, p + "_port") && xml.hasProperty(p + "_port"))
        feed.portValid = false;
    if (xml.getFilename(text, p + "_logfile", directory))
        feed.logName = joined(directory, text);
}

// Writes the names that LoadXML reads, so a new feed attribute has to be added in both places.
// Nothing is added here if the basic vessel's part fails.
bool Vessel::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    if (!BasicVessel::sceneElementState(parts, basePath))
        return false;
    auto add = [&](const std::string& name, const std::string& value) {
        parts.attributes.emplace_back(name, value);
    };
    auto feedAttributes = [&](const Feed& feed, const std::string& prefix, bool gps) {
        if (!feed.fileName.empty())
            add(prefix + "_filename", scenePaths::nameForScene(feed.fileName, basePath));
        if (feed.preload)
            add(gps ? "preload" : prefix + "_preload", "true");
        if (feed.udp)
            add(prefix + "_udp", "true");
        if (!feed.address.empty())
            add(prefix + "_address", feed.address);
        // Zero stands for a port that was not set.
        if (feed.port != 0 && feed.portValid)
            add(prefix + "_port", std::to_string(feed.port));
        // The GPS log name goes back exactly as it was read, while other feeds' log names were
        // joined to the scene folder and are turned back into scene names.
        if (gps && !gpsLogNameRead.empty())
            add("logfile", gpsLogNameRead);
        else if (!gps && !feed.logName.empty())
            add(prefix + "_logfile", scenePaths::nameForScene(feed.logName, basePath));
        // Uses the copies kept by buildFeeds, since the working prefix is cleared at the end of a
        // load.
        if (feed.elementHasFilterPrefix)
            add(prefix + "_filter_prefix", feed.elementFilterPrefix);
    };
    feedAttributes(feeds[GPS_FEED], "gps", true);
    feedAttributes(feeds[AIS_FEED], "ais", false);
    feedAttributes(feeds[SOUNDER_FEED], "sounder", false);
    feedAttributes(feeds[RUDDER_FEED], "rudder", false);
    add("sounder_offset", SceneElementParts::triple(sounderOffset));
    // An offset of zero reads as "at the transom", which the load gives
    // anyway: only another offset is written.
    const bool atOrigin = rudderOffset[0] == 0.0f && rudderOffset[1] == 0.0f && rudderOffset[2] == 0.0f;
    const bool atTransom = rudderOffset[0] == 0.0f && rudderOffset[1] == -lengths[2] && rudderOffset[2] == 0.0f;
    if (!atOrigin && !atTransom)
        add("rudder_offset", SceneElementParts::triple(rudderOffset));
    add("anchor_offset", SceneElementParts::triple(anchorOffset));
    return true;
}

// Collects the feed settings first, lets the basic vessel load, and only then opens the feeds, so
// a failed load opens none here. The filter prefixes read here are consumed by applyFilter during
// buildFeeds.
Object* Vessel::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Feed& sounder = feeds[SOUNDER_FEED];
    readFeedAttributes(xml, baseDirectory, "sounder", sounder);
    readOffset(xml, "sounder_offset", sounderOffset);
    sounder.hasFilterPrefix = xml.getString(sounder.filterPrefix, "sounder_filter_prefix");

    Feed& rudder = feeds[RUDDER_FEED];
    readFeedAttributes(xml, baseDirectory, "rudder", rudder);
    readOffset(xml, "rudder_offset", rudderOffset);
    rudder.hasFilterPrefix = xml.getString(rudder.filterPrefix, "rudder_filter_prefix");
    // The rudder sits at the transom unless the element says otherwise;
    // the element's own stern size is read later.
    if (rudderOffset[0] == 0.0f && rudderOffset[1] == 0.0f && rudderOffset[2] == 0.0f)
        rudderOffset[1] = -lengths[2];

    Feed& ais = feeds[AIS_FEED];
    readFeedAttributes(xml, baseDirectory, "ais", ais);
    ais.hasFilterPrefix = xml.getString(ais.filterPrefix, "ais_filter_prefix");

    Feed& gps = feeds[GPS_FEED];
    std::string text;
    if (xml.getFilename(text, "gps_filename", baseDirectory))
        gps.fileName = joined(baseDirectory, text);
    xml.getBool(gps.preload, "preload");
    xml.getBool(gps.udp, "gps_udp");
    xml.getString(gps.address, "gps_address");
    if (!xml.getInt(gps.port, "gps_port") && xml.hasProperty("gps_port"))
        gps.portValid = false;
    // The GPS log is named as written (relative to the working folder);
    // "logfile" wins over "gps_logfile".
    std::string gpsLogName;
    xml.getFilename(gpsLogName, "gps_logfile", "");
    xml.getFilename(gpsLogName, "logfile", "");
    // Kept as a member for the save, because the local name is only handed on to buildFeeds.
    gpsLogNameRead = gpsLogName;
    gps.hasFilterPrefix = xml.getString(gps.filterPrefix, "gps_filter_prefix");
    readOffset(xml, "anchor_offset", anchorOffset);

    // The GPS point's offset is the basic vessel's attribute; a point at an
    // offset that is no number is not kept.
    float gpsOffset[3] = {0, 0, 0};
    // The test has to come first but the removal waits until after the basic load, which reads the
    // same attribute and may make the point. An absent attribute is not a bad one, so it never
    // triggers the removal.
    const bool badGpsOffset =
        xml.hasProperty("gps_offset") && !readOffset(xml, "gps_offset", gpsOffset);

    Object* result = BasicVessel::LoadXML(xml, baseDirectory, sceneNcid);
    if (badGpsOffset)
        deleteLockPoint(gpsPoint, gpsLock);
    if (!result)
        return result;
    buildFeeds(gpsLogName);
    return result;
}

// ---------------------------------------------------------------------------
// The keyword file

int Vessel::parseKeyword(int index, char** fields) {
    // Field 0 is the keyword itself, so values start at field 1.
    int next = 1;
    switch (index) {
    case GPS_ADDRESS:
        // A keyword without a value gives an empty address, which clears one set by an earlier
        // line.
        feeds[GPS_FEED].address = getNumFields() > 1 && fields[1] ? fields[1] : "";
        return 0;
    case GPS_FILENAME:
        feeds[GPS_FEED].fileName = getNumFields() > 1 && fields[1] ? fields[1] : "";
        return 0;
    case GPS_PORT:
        feeds[GPS_FEED].port = getInt(next);
        return 0;
    case GPS_OFFSET: {
        float offset[3] = {0, 0, 0};
        getFloatXYZ(offset, next, false);
        // A bad offset is reported yet returns 0, the same result as an accepted line. The GPS
        // point is then neither made nor moved.
        if (!std::isfinite(offset[0]) || !std::isfinite(offset[1]) || !std::isfinite(offset[2])) {
            std::cerr << "Vessel: GPS_OFFSET is not finite; ignored\n";
            return 0;
        }
        makeGpsPoint(offset);
        return 0;
    }
    case ANCHOR_OFFSET: {
        float offset[3] = {0, 0, 0};
        getFloatXYZ(offset, next, false);
        if (std::isfinite(offset[0]) && std::isfinite(offset[1]) && std::isfinite(offset[2]))
            std::copy(offset, offset + 3, anchorOffset);
        else
            std::cerr << "Vessel: ANCHOR_OFFSET is not finite; ignored\n";
        return 0;
    }
    case GPS_UDP:
        feeds[GPS_FEED].udp = true;
        return 0;
    default:
        // Keywords not handled above belong to the basic vessel.
        return BasicVessel::parseKeyword(index, fields);
    }
}

// The feed is built after the whole file is read, because address, port, UDP and file name are
// separate lines and may come in any order.
int Vessel::readFrom(FILE* in) {
    if (BasicVessel::readFrom(in) != 0)
        return 1;
    buildKeywordFeed();
    return 0;
}

// Here a network address wins over a file name, the reverse of buildFeeds. If the address is given
// with a bad port, no source is made and the file is not tried either.
void Vessel::buildKeywordFeed() {
    Feed& gps = feeds[GPS_FEED];
    if (gps.isNetwork()) {
        if (checkPort("GPS", gps))
            gps.source = std::make_unique<Gps>(gps.address, gps.port, gps.udp, std::string());
    } else if (!gps.fileName.empty()) {
        // Beside the vessel's own file.
        const std::filesystem::path own = getFileName();
        // The joined path replaces the name in the feed itself; an absolute name stays as it is.
        gps.fileName = joined(own.parent_path().generic_string(), gps.fileName);
        gps.source = std::make_unique<Gps>(std::filesystem::path(gps.fileName));
        // Reads a limited number of lines ahead, in the hope of a fix to place the vessel at.
        // Without one the vessel keeps its position.
        for (int i = 0; i < keywordWarmUpLines; ++i)
            gps.source->poll(false);
        if (hasFix(*getGps()))
            setPositionXYZ(getGps()->getX(), getGps()->getY(), 0.0);
    }
    if (gps.source)
        courseFromWake = 0;
    finishFeeds();
}

// ---------------------------------------------------------------------------
// Building the feeds

bool Vessel::checkPort(const char* what, Feed& feed) {
    // Ports 1 and 65535 pass; 0 and 65536 do not. A port that was no number fails whatever value
    // the field holds, which is why the flag is tested as well.
    if (feed.portValid && feed.port >= 1 && feed.port <= 65535)
        return true;
    std::cerr << "Vessel: the " << what << " port " << feed.port
              << (feed.portValid ? "" : " (not a number)")
              << " is not a port from 1 to 65535; no " << what << " network feed\n";
    return false;
}

// Has to run after the source is made and before lines are polled, or the first lines would come
// through unfiltered. A missing or empty prefix leaves the source without a filter.
void Vessel::applyFilter(Feed& feed) {
    if (!feed.source || !feed.hasFilterPrefix || feed.filterPrefix.empty())
        return;
    feed.source->setFilterPrefix(feed.filterPrefix);
    // A tilde as third character inverts the filter: "AB~" sets the prefix and inverts it, while
    // "AB" only sets it. The source is given the whole text, tilde included.
    if (feed.filterPrefix.size() >= 3 && feed.filterPrefix[2] == '~')
        feed.source->setFilterInverted(true);
}

// Polls the source until it closes, so it must be a file that ends; buildFeeds drops the preload
// flag for streams beforehand. For the GPS, each fix is also entered as a timed position of the
// vessel.
void Vessel::preloadFeed(Feed& feed, const char* title, bool gps) {
    NmeaSource* source = feed.source.get();
    showProgress(title);
    // No percentage equals -1, so the first one is shown even if it is 0.
    int shown = -1;
    // Fetched through the GPS slot, so the flag may be true only when the feed passed in is the
    // GPS feed.
    Gps* receiver = gps ? getGps() : nullptr;
    bool placed = false;
    while (source->isOpen()) {
        source->poll(false);
        if (receiver) {
            lastGpsHeading = receiver->getHeading();
            // Nothing is recorded before the GPS has a position and a time.
            if (hasFix(*receiver)) {
                // The vessel starts where its track starts (no warm-up
                // line is read before a preload).
                if (!placed)
                    setPositionXYZ(receiver->getX(), receiver->getY(), 0.0);
                placed = true;
                PosableStateBase* pose = getPosableState();
                const Orientation* orientation =
                    pose ? pose->getOrientation(CURRENT_ORIENTATION) : nullptr;
                // The time is the fix's own, not the scene's, so the track keeps the timing of the
                // log. The orientation is the vessel's present one, or a default if it has no
                // pose; the GPS heading goes to the GPS point below.
                setPositionOrientationTime(receiver->getX(), receiver->getY(),
                                           receiver->getAltitude(),
                                           orientation ? *orientation : Orientation(),
                                           receiver->getTime(), -1.0f);
                if (gpsPoint)
                    gpsPoint->setPitchHeading(0.0, lastGpsHeading, CURRENT_ORIENTATION);
            }
        }
        const int percent = static_cast<int>(source->progress() * 100.0);
        // The display is updated only when the whole percentage changes, not for every line: 0.251
        // and 0.259 both count as 25.
        if (percent != shown) {
            shown = percent;
            updateProgress(percent);
        }
    }
    hideProgress();
}

// The order carries meaning: the network GPS comes first because the other feeds may write into
// its log, then the files, which replace network sources of the same feed, then the sounder and
// rudder fields. The filter prefixes are cleared at the end, once each source has had its chance
// to use them.
void Vessel::buildFeeds(const std::string& gpsLogName) {
    // Network feeds: GPS, AIS, sounder, rudder.
    Feed& gps = feeds[GPS_FEED];
    if (gps.isNetwork() && checkPort("GPS", gps)) {
        gps.source = std::make_unique<Gps>(gps.address, gps.port, gps.udp, gpsLogName);
        courseFromWake = 0;
        applyFilter(gps);
    }
    const char* names[FEED_COUNT] = {"GPS", "AIS", "depth sounder", "rudder"};
    for (int i = AIS_FEED; i < FEED_COUNT; ++i) {
        Feed& feed = feeds[i];
        // The port is checked only for a feed that has a network address, so a feed that was never
        // asked for gives no message.
        if (!feed.isNetwork() || !checkPort(names[i], feed))
            continue;
        NmeaSource* gpsSource = gps.source.get();
        // A feed without a log name shares the GPS source's log. If there is no network GPS to
        // share with, it takes the other constructor with its empty log name.
        const bool ownLog = !feed.logName.empty() || !gpsSource;
        if (i == AIS_FEED) {
            if (ownLog)
                feed.source =
                    std::make_unique<Ais>(feed.address, feed.port, feed.udp, feed.logName);
            else
                feed.source = std::make_unique<Ais>(feed.address, feed.port, feed.udp, gpsSource);
        } else if (ownLog) {
            feed.source =
                std::make_unique<NmeaSource>(feed.address, feed.port, feed.udp, feed.logName);
        } else {
            feed.source =
                std::make_unique<NmeaSource>(feed.address, feed.port, feed.udp, gpsSource);
        }
    }

    // A preload counts for regular files only: a FIFO or device never ends.
    for (Feed& feed : feeds)
        if (feed.preload && !feed.fileName.empty() && isStream(feed.fileName)) {
            std::cerr << "Vessel: " << feed.fileName
                      << " is not a regular file and is read as it comes, not preloaded\n";
            feed.preload = false;
        }

    // The GPS file wins over a GPS address; the network source it replaces
    // stays alive, since other feeds may write into its log.
    if (!gps.fileName.empty()) {
        // The source is moved, not destroyed, because feeds made above may hold a plain pointer to
        // it.
        if (gps.source)
            replacedGps = std::move(gps.source);
        gps.source = std::make_unique<Gps>(std::filesystem::path(gps.fileName));
        applyFilter(gps);
        courseFromWake = 0;
        if (gps.preload) {
            // Every fix of a preloaded track goes into the history: no
            // warm-up lines are read past it first.
            preloadFeed(gps, "GPS file", true);
            // Set only for a preloaded track, whose whole time span has been read by this point.
            limitToHistoryTime = true;
        } else {
            // A GPS file that is not preloaded is read a little way ahead to find a starting
            // position.
            for (int i = 0; i < warmUpLines; ++i)
                gps.source->poll(false);
            // The vessel starts at the last fix read, if there was one.
            if (hasFix(*getGps()))
                setPositionXYZ(getGps()->getX(), getGps()->getY(), 0.0);
        }
    }

    Feed& ais = feeds[AIS_FEED];
    // Replaces a network AIS source if both were given. The filter is applied after this, so it
    // reaches whichever source remains.
    if (!ais.fileName.empty())
        ais.source = std::make_unique<Ais>(std::filesystem::path(ais.fileName));
    applyFilter(ais);
    if (!ais.fileName.empty()) {
        if (ais.preload)
            preloadFeed(ais, "AIS file", false);
        else if (!gps.isPreloaded())
            for (int i = 0; i < warmUpLines; ++i)
                ais.source->poll(false);
        // Beside a preloaded track the AIS file is read only in step with
        // the scene clock, once it replays the track: reports of a log
        // without time records, read now, would take the time of loading,
        // years from the track's.
    }

    // Describes one sensor value: which feed carries it, the sentence and field to take it from,
    // and the member that receives it.
    struct Reading {
        FeedIndex index;
        const char* identifier;
        int field;
        float* destination;
        const char* title;
    };
    const Reading readings[2] = {
        {SOUNDER_FEED, "DBS", 2, &depthReading, "Depth sounder file"},
        {RUDDER_FEED, "RSA", 0, &rudderReading, "Rudder Sensor file"},
    };
    for (const Reading& reading : readings) {
        Feed& feed = feeds[reading.index];
        if (!feed.fileName.empty())
            feed.source = std::make_unique<NmeaSource>(std::filesystem::path(feed.fileName));
        if (feed.source) {
            // The source is given the address of a member of this vessel and writes there as it is
            // polled. Idle picks the value up after its poll, so the member has to live as long as
            // the source.
            feed.source->addField('$', reading.identifier, sentenceCode, reading.field,
                                  NmeaSource::FloatField, reading.destination);
            applyFilter(feed);
        }
        // A network source has no file to preload or read ahead; it is first polled in Idle.
        if (feed.fileName.empty())
            continue;
        if (feed.preload)
            preloadFeed(feed, reading.title, false);
        else
            for (int i = 0; i < warmUpLines; ++i)
                feed.source->poll(false);
    }
    // Prefixes do not outlive the load.
    for (Feed& feed : feeds) {
        // Copies the prefix for sceneElementState before the working copy is cleared, so a later
        // save still writes the attribute.
        feed.elementFilterPrefix = feed.filterPrefix;
        feed.elementHasFilterPrefix = feed.hasFilterPrefix;
        feed.filterPrefix.clear();
        feed.hasFilterPrefix = false;
    }
    finishFeeds();
}

// The last step of both ways to build feeds, from the scene element and from the keyword file. It
// names the sources, hands the clock to a live GPS and makes the predictor.
void Vessel::finishFeeds() {
    if (DottedAddress* own = getAddress()) {
        const struct {
            FeedIndex index;
            const char* name;
        } names[] = {{GPS_FEED, "sourceGPS"},
                     {AIS_FEED, "sourceAIS"},
                     {RUDDER_FEED, "sourceRudder"},
                     {SOUNDER_FEED, "sourceDepthSounder"}};
        for (const auto& entry : names) {
            NmeaSource* source = feeds[entry.index].source.get();
            if (!source)
                continue;
            source->setName(entry.name);
            // Puts the source's address node beneath the vessel's own; without an own address the
            // naming is skipped too.
            if (DottedAddress* node = source->getAddress())
                node->reparent(own);
        }
    }
    // A live GPS drives the scene clock.
    if (feeds[GPS_FEED].source && !feeds[GPS_FEED].isPreloaded() && timeControl) {
        // Stores a plain pointer, which the destructor has to withdraw before the source goes.
        timeControl->setRTSource(feeds[GPS_FEED].source.get());
        timeControl->setRealTime();
    }
    // The predictor depends on a rudder angle, so it is made only beside a rudder feed, and only
    // once.
    if (feeds[RUDDER_FEED].source && !predictor)
        predictor = std::make_unique<VesselPredictor>(this, predictorCapacity);
}

// ---------------------------------------------------------------------------
// The idle step

void Vessel::recordFix(double x, double y, double z, const Orientation& orientation,
                       double time) {
    // A fix that is not finite would corrupt the track and its time range.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(time))
        return;
    // The history is made at the first usable fix. One pointer owns it and the other is used for
    // access, and both must be set together.
    if (!vesselHistory) {
        auto made = std::make_unique<VesselHistory>(this);
        vesselHistory = made.get();
        history = std::move(made);
    }
    // Taken before the new sample starts, since that may change which snapshot is current.
    VesselSnapshotNode* previous = vesselHistory->getCurrentSnapshot();
    VesselSnapshotNode* node =
        vesselHistory->startSample(time, static_cast<float>(x), static_cast<float>(y),
                                   static_cast<float>(z), orientation);
    // Without a snapshot, neither the time range nor the track's extent grows.
    if (!node)
        return;
    currentSnapshotHeading = static_cast<float>(orientation.o2);
    // Each row is written once, with its own time, when its snapshot is
    // complete.
    if (dumpLog && previous && previous != node && !previous->isLogged()) {
        previous->writeLogRow(previous->getTime(), dumpLog);
        previous->setLogged();
    }
    extendTimeRange(time);
    const double point[3] = {x, y, z};
    extendToTrackPoint(point);
}

// Runs in order: poll a live GPS and record its fix, attach sensor readings to the current
// snapshot, let the basic vessel move, then take the shown values from the history. Readings go in
// after the fix so that they land in the newest snapshot.
void Vessel::Idle(double time) {
    float course = 0.0f;
    float speed = 0.0f;
    Orientation orientation = Orientation::identity(ORIENTATION_PITCH_HEADING);
    Gps* gps = getGps();
    if (gps && !feeds[GPS_FEED].isPreloaded()) {
        gps->poll(false);
        // A measured heading is preferred; otherwise the course serves as the heading. With
        // neither, the orientation stays the identity and turnAlongPath is left as it was.
        if (gps->hasHeading()) {
            lastGpsHeading = gps->getHeading();
            orientation.o2 = lastGpsHeading;
            if (gps->hasCourse()) {
                course = static_cast<float>(gps->getCourse());
                setCourse(course, false);
            }
            turnAlongPath = 0;
        } else if (gps->hasCourse()) {
            course = static_cast<float>(gps->getCourse());
            setCourse(course, false);
            orientation.o2 = course;
            turnAlongPath = 0;
        }
        if (gps->hasSpeed()) {
            // Speeds of 5, 0, 0 are taken as 5, 5, 5, because the held value does not replace
            // lastSpeed. Speeds of 5, 0.8, 0 pass unchanged, since 0.8 is not above the limit of
            // 1.
            speed = static_cast<float>(gps->getSpeed());
            // A zero after real way is taken for a dropout.
            if (speed == 0.0f && lastSpeed > 1.0f)
                speed = lastSpeed;
            else
                lastSpeed = speed;
            setSpeed(speed);
        }
        // Nothing is recorded before the GPS has a position and a time.
        if (hasFix(*gps))
            recordFix(gps->getX(), gps->getY(), gps->getAltitude(), orientation, gps->getTime());
        // May be the snapshot of an earlier fix if this step brought none.
        if (VesselSnapshotNode* snapshot = getCurrentSnapshot()) {
            if (!turnAlongPath)
                snapshot->setCogSog(course, speed);
            const double* at = snapshot->getPosition();
            if (crossTrackPath && at) {
                float offsetX = 0, offsetY = 0, difference = 0;
                // The result is not tested: on failure the three values are zero, and those zeros
                // are stored.
                crossTrackError(static_cast<float>(at[0]), static_cast<float>(at[1]),
                                currentSnapshotHeading, offsetX, offsetY, difference);
                snapshot->setCrossTrackError(offsetX, offsetY, difference);
            }
        }
        // Cleared so that the live values are not mistaken for ones looked up in the history
        // below.
        course = speed = 0.0f;
    }

    // Without a GPS, or with one whose sentences carry their time, the
    // other feeds replay in step with the scene clock.
    const bool paced = !(gps && gps->hasSyntheticClock());
    for (int i = AIS_FEED; i < FEED_COUNT; ++i) {
        Feed& feed = feeds[i];
        // A preloaded feed was read to its end during the load, so it is not polled again.
        if (!feed.source || feed.isPreloaded())
            continue;
        feed.source->poll(paced);
        VesselSnapshotNode* snapshot = getCurrentSnapshot();
        if (!snapshot)
            continue;
        // The last reading is stored at each step, whether or not the poll brought a new sentence.
        // The AIS feed has no reading to store.
        if (i == SOUNDER_FEED)
            snapshot->setSounder(depthReading, sounderOffset);
        else if (i == RUDDER_FEED)
            snapshot->setRudder(rudderReading, rudderOffset);
    }

    BasicVessel::Idle(time);

    // Without a history, the course and speed set from the GPS above stand, and the predictor is
    // not updated.
    if (!vesselHistory)
        return;
    const bool hasRudder = feeds[RUDDER_FEED].source != nullptr;
    // Either the values at the scene time are shown, or those of the newest snapshot. In the first
    // case the rudder angle and depth keep their former values when the history has none for that
    // time.
    if (followHistory) {
        Orientation rudder;
        if (hasRudder && vesselHistory->getRudderAt(time, rudder))
            rudderAngle = static_cast<float>(rudder.o2);
        double sounder = 0.0;
        if (feeds[SOUNDER_FEED].source && vesselHistory->getSounderAt(time, sounder))
            depth = static_cast<float>(sounder);
        if (crossTrackPath)
            vesselHistory->getCrossTrackAt(time, crossTrackX, crossTrackY);
        vesselHistory->getCogSogAt(time, course, speed);
    } else {
        if (const Orientation* rudder = vesselHistory->getCurrentRudder())
            rudderAngle = static_cast<float>(rudder->o2);
        depth = static_cast<float>(vesselHistory->getCurrentSounder());
        course = static_cast<float>(vesselHistory->getCurrentCog());
        speed = static_cast<float>(vesselHistory->getCurrentSog());
        crossTrackX = static_cast<float>(vesselHistory->getCurrentXTEx());
        crossTrackY = static_cast<float>(vesselHistory->getCurrentXTEy());
    }
    // Overrides the course and speed set from the live GPS earlier in this step, so the display
    // agrees with the history.
    setCourse(course, false);
    setSpeed(speed);
    if (hasRudder && predictor) {
        PosableStateBase* pose = getPosableState();
        const double* angles = pose ? pose->getAngles(CURRENT_ORIENTATION) : nullptr;
        // The second angle is the heading; a vessel without a pose counts as heading 0.
        const float heading = angles ? static_cast<float>(angles[1]) : 0.0f;
        predictor->update(time, rudderAngle, heading, course, speed, currentDirection,
                          currentStrength);
    }
}

// ---------------------------------------------------------------------------
// The dump log and the history

void Vessel::flushDumpRow() {
    // Writes the newest snapshot, which no later fix has completed yet. The logged mark keeps a
    // repeated call from writing the same row twice.
    VesselSnapshotNode* pending = getCurrentSnapshot();
    if (dumpLog && pending && !pending->isLogged()) {
        pending->writeLogRow(pending->getTime(), dumpLog);
        pending->setLogged();
    }
}

bool Vessel::openDumpLog(const std::string& name) {
    // The pending row belongs to the old log, so it is written before that log closes. The old log
    // is closed even if the new one then fails to open.
    if (dumpLog) {
        flushDumpRow();
        std::fclose(dumpLog);
        dumpLog = nullptr;
    }
    // An empty name means only to stop logging, and counts as success.
    if (name.empty())
        return true;
    std::string why;
    dumpLog = openAppendRegular(name, why);
    if (!dumpLog) {
        std::cerr << "Vessel: cannot open the dump log " << name << " (" << why << ")\n";
        return false;
    }
    writeVesselLogHeader(dumpLog);
    return true;
}

void Vessel::discardHistory() {
    // The pending row is read from the history, so it has to be written before the history goes.
    flushDumpRow();
    // Destroys the history only if this vessel owns it; otherwise just the pointer is dropped. The
    // next fix then starts a new one.
    if (vesselHistory && history.get() == vesselHistory)
        history.reset();
    vesselHistory = nullptr;
}

// ---------------------------------------------------------------------------
// The cross-track error

bool Vessel::crossTrackError(float x, float y, float heading, float& offsetX, float& offsetY,
                             float& headingDifference) {
    // Set first, so that a missing path leaves zeros rather than old values.
    offsetX = offsetY = headingDifference = 0.0f;
    const double(*points)[3] = nullptr;
    std::size_t count = 0;
    if (!pathLine(points, count))
        return false;
    // The set's points are relative to its own origin.
    Object* path = crossTrackPath.get();
    // The vessel's position is moved into the path's frame: with x at 105 and the set's origin at
    // 100, localX is 5.
    const float localX = x - static_cast<float>(path->getPositionAxis(0));
    const float localY = y - static_cast<float>(path->getPositionAxis(1));
    return CrossTrack::measure(points, count, crossTrackSegment, localX, localY, heading, offsetX,
                               offsetY, headingDifference);
}

// Only a line data set can be a planned track; its first line is followed.
bool Vessel::isLineDataSet(Object* object) {
    // A null object gives false, by the rules of dynamic_cast.
    return dynamic_cast<DataLines*>(object) != nullptr;
}

bool Vessel::pathLine(const double (*&points)[3], std::size_t& count) {
    // Cleared first, so any failure leaves a null pointer and a count of 0.
    points = nullptr;
    count = 0;
    // The vessel watches the set: a deleted set is no path.
    const DataLines* path = dynamic_cast<const DataLines*>(crossTrackPath.get());
    if (!path)
        return false;
    const int n = path->getLinePointCount(0);
    const double* first = path->getLinePoints(0);
    if (n < 1 || !first)
        return false;
    // Reads the flat run of numbers as triples, so point i starts at first[3 * i]. The memory
    // still belongs to the line data set; the caller must not free it or keep it beyond the set's
    // life.
    points = reinterpret_cast<const double(*)[3]>(first);
    count = static_cast<std::size_t>(n);
    return true;
}

// Takes the offset as given, so a caller has to test that it is finite first, as parseKeyword
// does.
void Vessel::makeGpsPoint(const float offset[3]) {
    makeLockPoint(gpsPoint, "GPS", gpsLock, "lockFromGPS", offset);
}
