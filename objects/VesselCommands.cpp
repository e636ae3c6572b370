// The own ship's Tcl sub-commands: the GPS fix, the predictor, the water
// current, the feeds' logs and input files, the dump log and the planned
// track of the cross-track error.

#include <tcl.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/base/ScriptNumber.h"
#include "feeds/Gps.h"
#include "feeds/NmeaSource.h"
#include "engine/scene/AddressLookup.h"
#include "engine/scene/ObjectSuccession.h"
#include "engine/view/TimeControl.h"
#include "kelp/Xml.h"
#include "objects/Vessel.h"
#include "objects/VesselPredictor.h"
#include "relationships/VesselHistory.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

// The commands' knots, as the vessel has always converted them.
constexpr double KNOTS_TO_MPS = 0.51444;
// U+00B0 as UTF-8: Tcl strings are UTF-8.
constexpr const char* DEGREE_SIGN = "\xC2\xB0";

// Tcl copies the bytes into its own object, so the text may be a temporary. The new result
// replaces whatever the interpreter held before.
int answer(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    return TCL_OK;
}

int answerInt(Tcl_Interp* interp, int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%i", value);
    return answer(interp, text);
}

// Unlike answer, this appends: text that is already in the result stays in front of the message.
// It returns TCL_ERROR so that a handler can refuse and leave in one statement.
int refuse(Tcl_Interp* interp, const std::string& text) {
    Tcl_AppendResult(interp, text.c_str(), nullptr);
    return TCL_ERROR;
}

}  // namespace

// The minutes keep one decimal: 47 degrees and 30.5 minutes give 47, the degree sign and 30.5'.
std::string Vessel::formatDegreesMinutes(int degrees, float minutes) {
    char text[64];
    std::snprintf(text, sizeof text, "%d%s%02.1f'", degrees, DEGREE_SIGN, minutes);
    return text;
}

std::string Vessel::formatDegreesMinutesSeconds(int degrees, float minutes) {
    // Whole minutes and whole seconds, both cut toward zero.
    const int wholeMinutes = static_cast<int>(minutes);
    // The fraction of a minute becomes seconds: 30.75 minutes split into 30 whole minutes and 0.75
    // * 60 = 45 seconds. The cut means that the seconds are not rounded up into the next minute.
    const int seconds = static_cast<int>((minutes - wholeMinutes) * 60.0f);
    char text[64];
    std::snprintf(text, sizeof text, "%d%s%02d'%02d\"", degrees, DEGREE_SIGN, wholeMinutes,
                  seconds);
    return text;
}

// The full name under which messages speak of this vessel. It is empty while the vessel has no
// address node, so callers need no null check of their own.
std::string Vessel::ownAddress() {
    DottedAddress* node = getAddress();
    return node ? node->getFullName() : std::string();
}

// getGPSinfo, predictor, lookahead, current, logfile, dumplog, infile and
// crosstrack; every other word goes to the basic vessel.
int Vessel::perform(int argc, const char** argv, Tcl_Interp* interp) {
    // The handlers get the argument list unchanged, with their own word at index 0, so their first
    // real argument is argv[1]. Words are compared whole and abbreviations do not match. A call
    // with no words at all goes straight to the basic vessel.
    if (argc >= 1) {
        const char* word = argv[0];
        if (std::strcmp(word, "getGPSinfo") == 0)
            return getGPSinfoCommand(argc, argv, interp);
        if (std::strcmp(word, "predictor") == 0)
            return predictorCommand(argc, argv, interp);
        if (std::strcmp(word, "lookahead") == 0)
            return lookaheadCommand(argc, argv, interp);
        if (std::strcmp(word, "current") == 0)
            return currentCommand(argc, argv, interp);
        if (std::strcmp(word, "logfile") == 0)
            return logfileCommand(argc, argv, interp);
        if (std::strcmp(word, "dumplog") == 0)
            return dumplogCommand(argc, argv, interp);
        if (std::strcmp(word, "infile") == 0)
            return infileCommand(argc, argv, interp);
        if (std::strcmp(word, "crosstrack") == 0)
            return crosstrackCommand(argc, argv, interp);
    }
    return BasicVessel::perform(argc, argv, interp);
}

int Vessel::listCommands(Tcl_Interp* interp) {
    // The result is appended to, not replaced, and the trailing blank keeps the last word apart
    // from what the basic vessel adds after it.
    Tcl_AppendResult(interp, "getGPSinfo predictor lookahead current logfile infile crosstrack ",
                     nullptr);
    return BasicVessel::listCommands(interp);
}

// getGPSinfo field ?format?: a value of the GPS fix.
int Vessel::getGPSinfoCommand(int argc, const char** argv, Tcl_Interp* interp) {
    Gps* gps = getGps();
    if (!gps)
        return refuse(interp, ownAddress() + " is not connected to a GPS source");
    const char* field = argc >= 2 ? argv[1] : "";
    double value = 0.0;
    bool latitude = false;
    bool angle = false;
    if (std::strcmp(field, "longitude") == 0) {
        value = gps->getX();
        angle = true;
    } else if (std::strcmp(field, "latitude") == 0) {
        value = gps->getY();
        // The angle flag lets a format word take effect further down; the latitude flag then picks
        // which pair of degrees and minutes is fetched.
        angle = latitude = true;
    } else if (std::strcmp(field, "heading") == 0) {
        value = gps->getHeading();
    } else if (std::strcmp(field, "altitude") == 0) {
        value = gps->getAltitude();
    } else if (std::strcmp(field, "cog") == 0) {
        value = gps->getCourse();
    } else if (std::strcmp(field, "sog") == 0) {
        value = gps->getSpeedKnots();
    } else {
        return refuse(interp, "usage: getGPSinfo {longitude | latitude | heading | altitude | cog "
                            "| sog} [dms | dmh | dd]");
    }
    char text[64];
    // A format word counts for longitude and latitude alone. For a heading, an altitude, a course
    // or a speed it is ignored, and the plain number below is the answer.
    if (angle && argc >= 3) {
        int degrees = 0;
        float minutes = 0.0f;
        if (latitude)
            gps->getLatitudeDM(degrees, minutes);
        else
            gps->getLongitudeDM(degrees, minutes);
        if (std::strcmp(argv[2], "dd") == 0) {
            std::snprintf(text, sizeof text, "%f", value);
            return answer(interp, text);
        }
        if (std::strcmp(argv[2], "dmh") == 0)
            return answer(interp, formatDegreesMinutes(degrees, minutes));
        // Reached for dms and for any other word that is neither dd nor dmh, so an unknown format
        // is answered in degrees, minutes and seconds instead of being refused.
        return answer(interp, formatDegreesMinutesSeconds(degrees, minutes));
    }
    // A longitude or latitude asked for without a format word also ends here and gets two
    // decimals: 47.123456 is answered as 47.12, while dd would give 47.123456.
    std::snprintf(text, sizeof text, "%.2f", value);
    return answer(interp, text);
}

// With whole set, each setting is written; otherwise just those that differ from their defaults,
// so an absent attribute means the default. The numbers compared here must therefore stay equal to
// the initial values of the members, and the attribute names equal to those that readSettings asks
// for.
void Vessel::describeSettings(SceneElementParts& parts, bool whole) {
    BasicVessel::describeSettings(parts, whole);
    auto add = [&](const char* name, std::string value) { parts.attributes.emplace_back(name, std::move(value)); };
    // The unsigned char is promoted to int by to_string, so the attribute holds digits and not a
    // character.
    if (whole || predictorShown != 1)
        add("predictor", std::to_string(predictorShown));
    // A vessel without a rudder feed has no predictor: its settings are
    // the usual ones.
    const int fan = predictor ? predictor->getFanShown() : 0;
    // The 10 given when there is no predictor must match the 10 tested below. Otherwise a vessel
    // without a rudder feed would write a lookahead it does not have, even when whole is false.
    const int lookahead = predictor ? predictor->getLookahead() : 10;
    if (whole || fan != 0)
        add("predictorArray", std::to_string(fan));
    if (whole || lookahead != 10)
        add("lookahead", std::to_string(lookahead));
    if (whole || currentDirection != 0.0f)
        add("currentDirection", SceneElementParts::number(currentDirection));
    if (whole || currentStrength != 0.0f)
        add("currentStrength", SceneElementParts::number(currentStrength));
    if (whole || crossTrackShown != 0)
        add("crosstrack", std::to_string(crossTrackShown));
}

// Numbers are read into locals and checked before they are stored, apart from the cross-track
// switch, which takes any integer. The fan and the lookahead live in the predictor, so it must
// exist before this runs or those two attributes have no effect.
void Vessel::readSettings(kelp::Xml& xml) {
    BasicVessel::readSettings(xml);
    int number = 0;
    // The member is a single byte. Without the range test a value of 256 would wrap to 0 and hide
    // the predictor; with it, the value is rejected and the former setting stays.
    if (xml.getInt(number, "predictor") && number >= 0 && number <= UCHAR_MAX)
        predictorShown = static_cast<unsigned char>(number);
    if (predictor && xml.getInt(number, "predictorArray"))
        predictor->setFanShown(number);
    if (predictor && xml.getInt(number, "lookahead"))
        predictor->setLookahead(number);
    float value = 0.0f;
    // A NaN or an infinity is dropped here and the former direction kept. The strength below
    // follows the same rule.
    if (xml.getFloat(value, "currentDirection") && std::isfinite(value))
        currentDirection = value;
    if (xml.getFloat(value, "currentStrength") && std::isfinite(value))
        currentStrength = value;
    xml.getInt(crossTrackShown, "crosstrack");
}

void Vessel::takeLiveDataFrom(Object& old) {
    auto* before = dynamic_cast<Vessel*>(&old);
    VesselHistory* theirs = before ? before->vesselHistory : nullptr;
    BasicVessel::takeLiveDataFrom(old);
    // The basic vessel decides whether the history changes hands. It has done so when getHistory()
    // here answers the very pointer the old vessel held, and only then may the typed pointer
    // follow, because it does not own the history and must name the same object.
    if (theirs && getHistory() == theirs) {
        vesselHistory = theirs;
        // The old vessel must forget the history, or it would go on treating as its own an object
        // that now belongs to this vessel.
        before->vesselHistory = nullptr;
    }
}

void Vessel::takeTiesFrom(Object& old) {
    BasicVessel::takeTiesFrom(old);
    auto* before = dynamic_cast<Vessel*>(&old);
    if (!before)
        return;
    // Read once, before any source changes hands, so that the loop can tell whether the clock
    // hangs on a source that is about to be swapped.
    RTSource* clock = timeControl ? timeControl->getRTSource() : nullptr;
    bool clockTaken = false;
    for (int i = 0; i < FEED_COUNT; ++i) {
        Feed& mine = feeds[i];
        Feed& theirs = before->feeds[i];
        // Feeds are paired by their index, and both sides need a source. If the file name, the
        // address, the port or the UDP flag differs, the feed counts as changed: this vessel keeps
        // its newly made source and the old one stays with the old vessel.
        if (!mine.source || !theirs.source || mine.fileName != theirs.fileName ||
            mine.address != theirs.address || mine.port != theirs.port || mine.udp != theirs.udp)
            continue;
        // Either source counts, since the clock may still follow the old one or may already have
        // been handed to the new one. Both cases need the clock set again after the loop, because
        // the newly made source leaves with the old vessel.
        clockTaken = clockTaken || clock == mine.source.get() || clock == theirs.source.get();
        // The source made for this vessel goes with the old one, whose
        // own goes on here under the same name.
        DottedAddress* made = mine.source->getAddress();
        // Both nodes are fetched before the swap; afterwards mine and theirs would name each
        // other's source.
        DottedAddress* kept = theirs.source->getAddress();
        std::swap(mine.source, theirs.source);
        if (DottedAddress* place = getAddress(); place && kept && made) {
            // The new source's node moves out before the kept one moves in, so that the two do not
            // sit side by side under this vessel. If either source or this vessel lacks a node,
            // the sources are still swapped and no node is moved.
            if (DottedAddress* oldPlace = before->getAddress())
                made->reparent(oldPlace);
            kept->reparent(place);
        }
    }
    // Only the GPS may drive the clock, and only when it is polled. A preloaded GPS file is
    // already read in full, so it is not put in charge.
    if (clockTaken && timeControl && feeds[GPS_FEED].source && !feeds[GPS_FEED].isPreloaded())
        timeControl->setRTSource(feeds[GPS_FEED].source.get());
    // The log moves only if this vessel has none open. The pending row is written while the old
    // vessel still holds both the file and its snapshot; clearing its pointer then leaves a single
    // owner for the FILE.
    if (before->dumpLog && !dumpLog) {
        before->flushDumpRow();
        dumpLog = before->dumpLog;
        before->dumpLog = nullptr;
    }
    // A track already chosen for this vessel wins over the old vessel's.
    if (!crossTrackPath)
        crossTrackPath = before->crossTrackPath;
}

void Vessel::followSuccessors(const ObjectSuccession& succession) {
    BasicVessel::followSuccessors(succession);
    // A null successor means there is nothing to follow, and the watched track is left as it is.
    if (Object* next = succession.successorOf(crossTrackPath.get()))
        crossTrackPath = next;
}

// predictor ?on|off|value? | predictor array ?value?: whether the predictor
// is drawn, or whether its fan is.
int Vessel::predictorCommand(int argc, const char** argv, Tcl_Interp* interp) {
    // This word is tested first because the branch below would try to read it as a number.
    if (argc >= 2 && std::strcmp(argv[1], "array") == 0) {
        if (!predictor)
            return refuse(interp, "No predictor is available for this vessel to show an array of.");
        int value = 0;
        // The value goes into a local, so text that cannot be read leaves the fan unchanged.
        // Without a value the command only reports.
        if (argc >= 3 && !leadingInt(interp, "predictor array", argv[2], INT_MIN, INT_MAX, value))
            return TCL_ERROR;
        if (argc >= 3)
            predictor->setFanShown(value);
        return answerInt(interp, predictor->getFanShown());
    }
    if (argc >= 2) {
        // Two characters are compared, so any word that starts with "on" switches the predictor
        // on. Other words go through the number reader, limited to 0 to 255 because the flag is
        // one byte.
        if (std::strncmp(argv[1], "on", 2) == 0)
            predictorShown = 1;
        else if (int value = 0; leadingInt(interp, argv[0], argv[1], 0, UCHAR_MAX, value))
            predictorShown = static_cast<unsigned char>(value);
        else
            return TCL_ERROR;
    }
    return answerInt(interp, predictorShown);
}

// lookahead ?seconds?: the seconds the predictor looks ahead.
int Vessel::lookaheadCommand(int argc, const char** argv, Tcl_Interp* interp) {
    if (!predictor)
        return refuse(interp, "No predictor is available for this vessel to apply a lookahead to.");
    int seconds = 0;
    if (argc >= 2 && !leadingInt(interp, argv[0], argv[1], INT_MIN, INT_MAX, seconds))
        return TCL_ERROR;
    if (argc >= 2)
        predictor->setLookahead(seconds);
    // The answer is read back from the predictor, so the caller sees the value in force and not
    // merely the one passed in.
    return answerInt(interp, predictor->getLookahead());
}

// current direction|strength ?value?: the water current (degrees toward
// which it flows; knots in, metres per second kept).
int Vessel::currentCommand(int argc, const char** argv, Tcl_Interp* interp) {
    // The size covers the longest answer: a float printed with %f takes up to 47 characters (sign,
    // 39 digits, point, 6 decimals), and the strength answer holds two such numbers and 19
    // characters of text, 113 in all.
    char text[128];
    if (argc >= 2 && std::strcmp(argv[1], "direction") == 0) {
        // The reader is given the member itself. The direction is not wrapped into 0 to 360 here.
        if (argc >= 3 && !leadingFloat(interp, "current direction", argv[2], -FLT_MAX, FLT_MAX, currentDirection))
            return TCL_ERROR;
        std::snprintf(text, sizeof text, "%f", currentDirection);
        return answer(interp, text);
    }
    if (argc >= 2 && std::strcmp(argv[1], "strength") == 0) {
        // Knots in: a float of metres per second must hold it.
        double knots = 0;
        if (argc >= 3 && !leadingDouble(interp, "current strength", argv[2], -FLT_MAX / KNOTS_TO_MPS,
                                        FLT_MAX / KNOTS_TO_MPS, knots))
            return TCL_ERROR;
        if (argc >= 3)
            currentStrength = static_cast<float>(knots * KNOTS_TO_MPS);
        // Only metres per second are stored, so the knots are worked out again: setting 10 stores
        // 5.1444 and answers "10.000000 in knots (5.144400 in m/s)".
        std::snprintf(text, sizeof text, "%f in knots (%f in m/s)",
                      currentStrength / KNOTS_TO_MPS, currentStrength);
        return answer(interp, text);
    }
    return refuse(interp, "usage: current {direction | strength} [<val>]");
}

// When the second word names no feed, it is taken as the target itself and the GPS is meant:
// "logfile track.txt" gives index 1, "logfile ais track.txt" gives index 2. A file that is itself
// called ais needs the feed spelled out, as in "logfile gps ais". The index may equal argc, so
// callers must compare the two before they read argv there.
Vessel::Feed& Vessel::chooseFeed(int argc, const char** argv, int& targetIndex,
                                 const char*& feedName) {
    static const struct {
        const char* word;
        FeedIndex index;
    } words[] = {{"gps", GPS_FEED}, {"ais", AIS_FEED}, {"rudder", RUDDER_FEED},
                 {"sounder", SOUNDER_FEED}};
    targetIndex = 1;
    feedName = "gps";
    if (argc >= 2)
        for (const auto& entry : words)
            if (std::strcmp(argv[1], entry.word) == 0) {
                targetIndex = 2;
                feedName = entry.word;
                return feeds[entry.index];
            }
    return feeds[GPS_FEED];
}

// logfile ?feed? file|-|=: the feed logs into the file, stops logging, or
// logs into the GPS's log.
int Vessel::logfileCommand(int argc, const char** argv, Tcl_Interp* interp) {
    int target = 1;
    const char* feedName = nullptr;
    Feed& feed = chooseFeed(argc, argv, target, feedName);
    if (argc <= target)
        return refuse(interp, "usage: logfile [gps | ais | rudder | sounder] {<filename> | - | =}");
    if (!feed.source)
        return refuse(interp, ownAddress() + " has no " + feedName + " feed to log");
    // Only the first character is tested below, so a file name that begins with - or = has to be
    // written with a path in front, such as ./-track.
    const char* name = argv[target];
    if (name[0] == '-')
        feed.source->openLog("");
    else if (name[0] == '=')
        feed.source->setLogOwner(feeds[GPS_FEED].source.get());
    else
        feed.source->openLog(name);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// dumplog file|-: the vessel history's rows go to the file, or stop.
int Vessel::dumplogCommand(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 2)
        return refuse(interp, "usage: dumplog {<filename> | -}");
    // A name that begins with - becomes the empty name, which openDumpLog takes as the request to
    // close.
    openDumpLog(argv[1][0] == '-' ? std::string() : std::string(argv[1]));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// infile ?feed? file|-: the feed reads that file from now on, or none; the
// vessel history starts again.
int Vessel::infileCommand(int argc, const char** argv, Tcl_Interp* interp) {
    int target = 1;
    const char* feedName = nullptr;
    Feed& feed = chooseFeed(argc, argv, target, feedName);
    if (argc <= target)
        return refuse(interp, "usage: infile [gps | ais | rudder | sounder] {<filename> | -}");
    if (!feed.source)
        return refuse(interp, ownAddress() + " has no " + feedName + " feed to read into");
    const char* name = argv[target];
    feed.source->openFile(name[0] == '-' ? std::string() : std::string(name));
    // The track recorded so far came from the former input, and fixes of the new file must not be
    // appended to it. This happens whichever feed is redirected, so a new sounder file also clears
    // the track.
    discardHistory();
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// crosstrack show ?value? | crosstrack path ?name?: whether the cross-track
// line is drawn, or the planned track (its address, <none> without one).
int Vessel::crosstrackCommand(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 2 && std::strcmp(argv[1], "show") == 0) {
        // Any integer is accepted and kept as given; Draw tests only whether it is zero.
        if (argc >= 3 && !leadingInt(interp, "crosstrack show", argv[2], INT_MIN, INT_MAX, crossTrackShown))
            return TCL_ERROR;
        char text[32];
        std::snprintf(text, sizeof text, "%d", crossTrackShown);
        return answer(interp, text);
    }
    if (argc >= 2 && std::strcmp(argv[1], "path") == 0) {
        if (argc >= 3) {
            Addressable* item = nullptr;
            Object* object = nullptr;
            // A name that cannot be looked up ends the command here, with the former track still
            // in place.
            if (lookupObject(interp, argv[2], item, object, true) != TCL_OK)
                return TCL_ERROR;
            if (!isLineDataSet(object)) {
                // An object of the wrong kind also drops the former track, so after this refusal
                // there is no planned track at all.
                crossTrackPath.reset();
                return refuse(interp,
                              std::string(argv[2]) + " is not of type DataLines.  Discarding.");
            }
            crossTrackPath = object;
            // The segment number belonged to the former track and means nothing on the new one.
            crossTrackSegment = 0;
        }
        Object* path = crossTrackPath.get();
        DottedAddress* node = path ? path->getAddress() : nullptr;
        return answer(interp, node ? node->getFullName() : std::string("<none>"));
    }
    return refuse(interp, "usage: crosstrack {show [0|1] | path [<pathname>]}");
}
