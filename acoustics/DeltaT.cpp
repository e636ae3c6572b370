// Multibeam sonar files: loading and the time index, record selection and
// reading, beam forming and the sub-commands. Drawing is in DeltaTDraw.cpp.

#include "acoustics/DeltaT.h"

#include <tcl.h>

#include <sys/stat.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

#include "acoustics/AcousticsText.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "utilities/CalendarTime.h"
#include "utilities/Helpers.h"

namespace {

using acoustics::general;
using acoustics::setResult;

// Null until registerType() has run; it also serves as the mark that registration is done.
ObjectTypeInfo* deltaTType = nullptr;

constexpr double kPi = 3.14159265358979323846;
// NaN equals nothing, itself included, so inputs that start with it count as changed in
// takeInput() and the first updateBeamGeometry() builds its tables.
constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
// Upper case as in the record headers; the position is the zero-based month handed to
// CalendarTime.
const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// High byte first: the bytes 0x02 0x80 give 640.
unsigned bigEndian16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }

bool isRecordHeader(const unsigned char* header) { return std::memcmp(header, "837", 3) == 0; }

// Whole records read at an offset; false on a short read.
bool readAt(FILE* in, long long offset, unsigned char* into, std::size_t size) {
    if (!in || fseeko(in, off_t(offset), SEEK_SET) != 0)
        return false;
    return std::fread(into, 1, size, in) == size;
}

// A changed geometry input: stored, and noted.
template <class T>
void takeInput(T& stored, T now, bool& changed) {
    if (!(stored == now)) {
        stored = now;
        changed = true;
    }
}

}  // namespace

Object* DeltaT::create() { return new DeltaT; }

// Can be called repeatedly: after the first call the guard returns before anything is registered
// twice.
void DeltaT::registerType() {
    if (deltaTType)
        return;
    deltaTType = ObjectTypeRegistry::registerType("DeltaT", "dt", &DeltaT::create,
                                                  ObjectTypeRegistry::standardMenu);
    ObjectTypeRegistry::registerAlias("DeltaT837", "DeltaT", "837");
}

ObjectTypeInfo* DeltaT::getTypeInfo() { return deltaTType; }

DeltaT::DeltaT()
    : ObjectCollection(false, 0x201),
      soundSpeed(kUnset),
      geometrySpacing(kUnset),
      frequency(kUnset),
      geometrySwath(kUnset),
      range(kUnset) {
    setPosableState(new ObjectPoseState(this, ""));
    // A binary file: no "BEGIN" line is sought.
    setRawFile(true);
}

DeltaT::~DeltaT() = default;

// --- loading and the time index ---

int DeltaT::Load() {
    Logger& log = theLog();
    LogScope scope(&log, "DeltaT::Load", 2);
    int failed = 0;
    if (startLoad() != 0) {
        failed = 1;
    } else {
        FILE* in = getInput();
        struct stat about {};
        // The size bounds the walk in buidTimeIndex().
        if (fstat(fileno(in), &about) == 0)
            fileSize = about.st_size;
        if (!readAt(in, 0, header, kHeaderSize) || !isRecordHeader(header)) {
            log << decLevel << "DeltaT: " << nativeOf(getFileName())
                << " does not start with an 837 record" << incLevel << complete;
            failed = 1;
        } else {
            // Kind and record length are taken from the first record and hold for the whole file:
            // offsets are multiples of this length, and later headers are not asked for their
            // kind.
            kind = header[3];
            recordLength = bigEndian16(header + 4);
            if (kind != 10 && kind != 11) {
                log << decLevel << "DeltaT: record kind " << int(kind) << " is neither 10 nor 11"
                    << incLevel << complete;
                failed = 1;
            } else if (recordLength < unsigned(kHeaderSize + blockSize())) {
                // Every read and the walk step by the record length: it must
                // hold the header and the kind's data block.
                log << decLevel << "DeltaT: record length " << recordLength
                    << " is shorter than " << kHeaderSize + blockSize()
                    << " (header and data block of kind " << int(kind) << ")" << incLevel
                    << complete;
                failed = 1;
            } else {
                if (kind == 10) {
                    log << "iux " << recordLength << complete;
                    log << "header: " << kHeaderSize << " data: " << kIuxBlock << complete;
                } else {
                    log << "ivx " << recordLength << complete;
                }
                buidTimeIndex();
            }
        }
    }
    // Name and postLoad() follow on failure too; the return value, 1 for failed, is what tells the
    // two apart.
    setName("deltat");
    postLoad();
    return failed;
}

// Reads the date and time from fixed columns of the header text. month is both a hint and a
// result: the caller passes the previous record's month, or -1, and gets back this record's, or -1
// if the name is unknown, in which case the time is NaN.
double DeltaT::headerTime(const unsigned char* raw, int& month) {
    // The text fields end within the header.
    char text[kHeaderSize + 1];
    std::memcpy(text, raw, kHeaderSize);
    text[kHeaderSize] = '\0';
    const int day = std::atoi(text + 8);
    const int year = std::atoi(text + 15);
    const char* name = text + 11;
    int found = -1;
    // Neighbouring records mostly share a month, so the previous one is tried before the table is
    // searched.
    if (month >= 0 && month < 12 && std::strncmp(name, kMonths[month], 3) == 0)
        found = month;
    for (int m = 0; found < 0 && m < 12; ++m)
        if (std::strncmp(name, kMonths[m], 3) == 0)
            found = m;
    month = found;
    if (found < 0)
        return std::numeric_limits<double>::quiet_NaN();
    CalendarTime calendar(std::numeric_limits<double>::quiet_NaN());
    calendar.setDate(year, found, day);
    // atoi stops at the first character that is not a digit, so the separators need no handling.
    // With "14:07:32" at column 20 and ".25" at column 29, the quarter second is added after the
    // conversion.
    calendar.setTime(std::atoi(text + 20), std::atoi(text + 23), std::atoi(text + 26));
    double fraction = std::atof(text + 29);
    // atof also accepts words such as "inf" and "nan", and one of those would spoil the time.
    if (!std::isfinite(fraction))
        fraction = 0.0;
    return calendar.toEpochSeconds() + fraction;
}

// The top bit of the word says that a speed is present, and the low 15 bits hold it in tenths of a
// metre per second: 0xB9E9 has the bit set and 0x39E9 = 14825 below it, so 1482.5. Without the
// bit, or with a zero speed, the result is 1500. zeroTaken may be null, and is set only for the
// zero speed.
float DeltaT::headerSoundSpeed(const unsigned char* raw, bool* zeroTaken) {
    const unsigned word = bigEndian16(raw + 46);
    if (zeroTaken)
        *zeroTaken = false;
    if (!(word & 0x8000u))
        return 1500.0f;
    const unsigned tenths = word & 0x7fffu;
    if (tenths == 0) {
        if (zeroTaken)
            *zeroTaken = true;
        return 1500.0f;
    }
    return float(tenths) / 10.0f;
}

// Walks the file one record length at a time and notes each record's time. Entry k must belong to
// the record at k * recordLength, because readRecord() computes the offset that way; so no record
// may be left out of the list, not even one without a usable time. The first short or foreign
// record ends the walk.
void DeltaT::buidTimeIndex() {
    Logger& log = theLog();
    LogScope scope(&log, "DeltaT::buidTimeIndex", 2);
    FILE* in = getInput();
    // Load() has checked that this holds at least a header and a data block, so the offset grows
    // on each pass and the loop ends.
    const long long stride = recordLength;
    const long long need = kHeaderSize + blockSize();
    int month = -1;
    unsigned char record[kHeaderSize];
    for (long long offset = 0;; offset += stride) {
        // A record whose data block is cut short ends the index.
        if (offset + need > fileSize || !readAt(in, offset, record, kHeaderSize) ||
            !isRecordHeader(record))
            break;
        double time = headerTime(record, month);
        if (std::isnan(time)) {
            // Repeating the previous time keeps the record in its place without making the times
            // run backwards, which selectRecord() relies on.
            time = times.empty() ? 0.0 : times.back();
            log << decLevel << "DeltaT: record " << static_cast<unsigned long>(times.size())
                << " has no known month; it takes the time " << time << incLevel << complete;
            month = -1;
        }
        times.push_back(time);
        extendTimeRange(time);
    }
}

// --- following the scene time ---

std::size_t DeltaT::selectRecord(double t, std::size_t from) const {
    if (times.empty())
        return 0;
    // Times outside the index are held to its ends: at or before the first entry gives 0, at or
    // after the last gives the last.
    if (times.front() >= t)
        return 0;
    if (times.back() <= t)
        return times.size() - 1;
    // Walks from the record last shown, so ordinary playback moves only a few entries. With times
    // 10, 20, 30, 40 and t at 27, both a start at 0 and a start at 3 end on index 1, the last time
    // not after t.
    std::size_t k = from < times.size() ? from : times.size() - 1;
    // The strict test on times[k] stops the walk at the first of several equal times when coming
    // from below, and stays put when already on one of them.
    while (k + 1 < times.size() && times[k] < t && times[k + 1] <= t)
        ++k;
    while (k > 0 && times[k] > t)
        --k;
    return k;
}

// Follows the scene time, reading a record only when the selection changes, then passes the time
// on to the children.
void DeltaT::Idle(double time) {
    if (!times.empty()) {
        const std::size_t previous = currentRecord;
        currentRecord = selectRecord(time, currentRecord);
        // recordTried gets the very first record read, since the selection may start and stay at
        // 0. It is set even if the read fails, so a bad record is not read again on each Idle()
        // while it stays selected.
        if (currentRecord != previous || !recordTried) {
            recordTried = true;
            // A handler of the change may delete this object.
            Watch<DeltaT> self(this);
            readRecord(currentRecord);
            if (!self)
                return;
        }
    }
    ObjectCollection::Idle(time);
}

// Loads record k into local buffers and replaces the current header and data only when both parts
// have been read. A failed read returns false and leaves the previous record in place.
bool DeltaT::readRecord(std::size_t k) {
    FILE* in = getInput();
    if (!in || kind == 0)
        return false;
    const long long offset = static_cast<long long>(k) * recordLength;
    unsigned char next[kHeaderSize];
    if (!readAt(in, offset, next, kHeaderSize) || !isRecordHeader(next))
        return false;
    // The walk's kind decides the block, whatever this header claims.
    const int size = blockSize();
    std::unique_ptr<unsigned char[]> block(new unsigned char[std::size_t(size)]);
    // Carries on from where readAt() left the file position, directly behind the header.
    if (std::fread(block.get(), 1, std::size_t(size), in) != std::size_t(size))
        return false;
    std::memcpy(header, next, kHeaderSize);
    if (kind == 10) {
        iuxData = std::move(block);
        // Beams are formed before the event goes out, so its handlers find them matching the new
        // record.
        formBeams();
    } else {
        ivxData = std::move(block);
    }
    // A handler may delete this object, so nothing after this line may touch a member.
    InputMediator::getInternal()->trigger(sceneChangedEvent());
    return true;
}

// --- beams ---

void DeltaT::updateBeamGeometry() {
    bool changed = false;
    bool zeroTaken = false;
    const float speed = headerSoundSpeed(header, &zeroTaken);
    // These are all the values the tables below depend on. A new input to the geometry has to be
    // compared here as well, or the tables would stay as they were when it changes. The current
    // block must be present, as the range is read from it; formBeams() sees to that.
    takeInput(geometryBeams, beamCount, changed);
    takeInput(soundSpeed, speed, changed);
    // The header word times 1000 gives hertz, as the phase formula needs: 120 becomes 120000.
    takeInput(frequency, float(bigEndian16(header + 80)) * 1000.0f, changed);
    takeInput(range, float(iuxData[7]), changed);
    takeInput(geometrySwath, swathAngle, changed);
    takeInput(geometrySpacing, elementSpacing, changed);
    takeInput(geometryFlip, flipElements ? 1 : 0, changed);
    // Counted before the early return: switching an element leaves the geometry alone but changes
    // the divisor in formBeams().
    enabledCount = 0;
    for (bool on : elementEnabled)
        enabledCount += on ? 1 : 0;
    if (!changed)
        return;
    // Placed behind the early return so that the message appears on a rebuild and not for each
    // record.
    if (zeroTaken)
        theLog() << decLevel << "DeltaT: a sound speed of 0 in the header is taken as 1500 m/s"
                 << incLevel << complete;
    std::cerr << "soundSpeed: " << soundSpeed << std::endl;
    ++geometryBuilds;
    beams.assign(std::size_t(beamCount), Beam(kSamples, Cell{}));
    rotations.assign(std::size_t(beamCount),
                     std::vector<std::array<float, 2 * kElements>>(kSamples));
    // Distance between samples along a beam: a range of 50 at 1500 m/s gives 75000 / 750000 = 0.1
    // m.
    sampleSpacing = range * soundSpeed / 750000.0f;
    beamWidth = swathAngle / float(beamCount);
    startAngle = -swathAngle / 2.0f;
    const float direction = flipElements ? -1.0f : 1.0f;
    for (int b = 0; b < beamCount; ++b) {
        // Beams lie edge to edge across the swath, centred on zero. With 25 beams over 2.0943952
        // radians each is about 0.0838 wide, and beam 0 runs from -1.0472 to -0.9634.
        const float theta = -swathAngle / 2.0f + float(b) * swathAngle / float(beamCount);
        const float theta2 = theta + beamWidth;
        const double s1 = std::sin(double(theta)), c1 = std::cos(double(theta));
        const double s2 = std::sin(double(theta2)), c2 = std::cos(double(theta2));
        for (int s = 0; s < kSamples; ++s) {
            const double r = double(s) * sampleSpacing;
            const double r2 = r + sampleSpacing;
            Cell& cell = beams[std::size_t(b)][std::size_t(s)];
            auto& turn = rotations[std::size_t(b)][std::size_t(s)];
            for (int e = 0; e < kElements; ++e) {
                // Places the elements evenly about the middle: element 0 at -3.5 spacings, element
                // 7 at +3.5. A flipped array negates this, which reverses their order.
                const double x = (e - 3.5) * direction * elementSpacing;
                // The distance from the element to the sample's point. What it has over r is the
                // extra path, and dividing that by the wavelength gives the phase: at 1500 m/s and
                // 120000 Hz the wavelength is 0.0125 m, so 0.00125 m more is a tenth of a turn,
                // about 0.628 radians.
                const double d = std::sqrt((x - s1 * r) * (x - s1 * r) + (c1 * r) * (c1 * r));
                const float correction = float(2.0 * kPi * (d - r) / soundSpeed * frequency);
                cell[std::size_t(e)] = correction;
                // Cosine and sine are kept so that formBeams() needs no trigonometry for each new
                // record.
                turn[std::size_t(2 * e)] = std::cos(correction);
                turn[std::size_t(2 * e + 1)] = std::sin(correction);
            }
            // The cell's outline as four x, y pairs in order around it: near and far on the first
            // edge, then far and near on the second. y is negated, so the fan opens downwards from
            // the array.
            const float corners[8] = {float(s1 * r),  float(-c1 * r),  float(s1 * r2),
                                      float(-c1 * r2), float(s2 * r2), float(-c2 * r2),
                                      float(s2 * r),  float(-c2 * r)};
            std::memcpy(&cell[kCorners], corners, sizeof corners);
        }
    }
}

// Turns the current record into one amplitude per beam and sample: each enabled element's signal
// is rotated back by its phase correction, so that echoes from the cell's direction add up while
// others largely cancel. It runs for each new record and after each change of a setting.
void DeltaT::formBeams() {
    // Before the first kind-10 record the settings wait for one.
    if (!iuxData)
        return;
    updateBeamGeometry();
    const unsigned char* samples = iuxData.get() + 12;
    // Never below 1, so with all elements off the sums of 0 give an amplitude of 0, not 0 / 0.
    const float divisor = enabledCount > 1 ? float(enabledCount) : 1.0f;
    for (std::size_t b = 0; b < beams.size(); ++b) {
        for (int s = 0; s < kSamples; ++s) {
            const unsigned char* sample = samples + 16 * s;
            const auto& turn = rotations[b][std::size_t(s)];
            float re = 0.0f, im = 0.0f;
            for (int e = 0; e < kElements; ++e) {
                if (!elementEnabled[e])
                    continue;
                // a cos(p - c) and a sin(p - c) with a e^{ip} = I + iQ.
                const float i = float(sample[2 * e]) - 127.0f;
                // The bytes are unsigned with 127 as zero, so 227 stands for 100 and 27 for -100.
                const float q = float(sample[2 * e + 1]) - 127.0f;
                const float c = turn[std::size_t(2 * e)], sn = turn[std::size_t(2 * e + 1)];
                re += i * c + q * sn;
                im += q * c - i * sn;
            }
            // Averaging over the enabled elements keeps the brightness comparable when some are
            // switched off.
            re /= divisor;
            im /= divisor;
            // An average of I = 100 and Q = 0 gives 100 / 128, about 0.78. The result can pass 1:
            // both at 128 gives about 1.41.
            beams[b][std::size_t(s)][kAmplitude] = std::sqrt(re * re + im * im) / 128.0f;
        }
    }
    dirty = true;
}

// Applies changed settings to the record already held, without reading the file. Before the first
// such record formBeams() does nothing, but the change event is still sent.
void DeltaT::reform() {
    formBeams();
    InputMediator::getInternal()->trigger(sceneChangedEvent());
}

// --- sub-commands ---

int DeltaT::flagCommand(int argc, const char** argv, Tcl_Interp* interp, bool& flag) {
    if (argc == 1) {
        setResult(interp, flag ? "1" : "0");
        return TCL_OK;
    }
    flag = stringToBool(argv[1]);
    // Set here as well, since formBeams() returns before setting it while there is no record.
    dirty = true;
    reform();
    // Clears whatever the event's handlers may have left in the interpreter, so setting a value
    // returns an empty result.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// argv[0] is the sub-command. One word reads a setting and two words set it; elementEnabled takes
// an index as well. Whatever isn't matched here, including a known name with too many words, goes
// on to the base class.
int DeltaT::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return ObjectCollection::perform(argc, argv, interp);
    const char* word = argv[0];
    const auto is = [word](const char* name) { return std::strcmp(word, name) == 0; };
    if (argc <= 2) {
        if (is("elementSpacing")) {
            if (argc == 1) {
                setResult(interp, general(elementSpacing));
                return TCL_OK;
            }
            if (!leadingFloat(interp, word, argv[1], -FLT_MAX, FLT_MAX, elementSpacing))
                return TCL_ERROR;
            reform();
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
        if (is("swathAngle")) {
            if (argc == 1) {
                setResult(interp, general(swathAngle));
                return TCL_OK;
            }
            if (!leadingFloat(interp, word, argv[1], -FLT_MAX, FLT_MAX, swathAngle))
                return TCL_ERROR;
            reform();
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
        if (is("beamCount")) {
            if (argc == 1) {
                setResult(interp, std::to_string(beamCount));
                return TCL_OK;
            }
            int count = 0;
            // Parsed into a local, so beamCount changes only once the value is accepted. The lower
            // limit of 1 matters because the swath is divided by it.
            if (!leadingInt(interp, word, argv[1], 1, kMaxBeams, count))
                return TCL_ERROR;
            beamCount = count;
            reform();
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
        struct Flag {
            const char* name;
            bool* value;
        };
        // The table points at the members themselves, so flagCommand() reads and writes the
        // setting directly.
        const Flag flags[] = {{"showRaw", &showRaw},
                              {"showRawPhase", &showRawPhase},
                              {"showRawBits", &showRawBits},
                              {"showBeamformedRectangle", &showBeamformedRectangle},
                              {"flipElements", &flipElements}};
        for (const Flag& flag : flags)
            if (is(flag.name))
                return flagCommand(argc, argv, interp, *flag.value);
    }
    if (is("elementEnabled") && (argc == 2 || argc == 3)) {
        int index = 0;
        if (!leadingInt(interp, word, argv[1], 0, kElements - 1, index))
            return TCL_ERROR;
        if (argc == 2) {
            setResult(interp, elementEnabled[index] ? "1" : "0");
            return TCL_OK;
        }
        const bool on = stringToBool(argv[2]);
        // Only a real change is worth forming the beams again; the other settings do so on each
        // set.
        if (on != elementEnabled[index]) {
            elementEnabled[index] = on;
            reform();
        }
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return ObjectCollection::perform(argc, argv, interp);
}

// Unless whole is set, only settings that differ from the literals here are written.
// readSettings() leaves a setting alone when its attribute is absent, so these literals must equal
// the members' initial values, or a setting would come back changed.
void DeltaT::describeSettings(SceneElementParts& parts, bool whole) {
    ObjectCollection::describeSettings(parts, whole);
    auto add = [&](const char* name, std::string value) { parts.attributes.emplace_back(name, std::move(value)); };
    if (whole || elementSpacing != 0.0057692f)
        add("elementSpacing", SceneElementParts::number(elementSpacing));
    if (whole || swathAngle != 2.0943952f)
        add("swathAngle", SceneElementParts::number(swathAngle));
    if (whole || beamCount != 25)
        add("beamCount", std::to_string(beamCount));
    for (const auto& [name, flag] : {std::pair{"showRaw", showRaw}, std::pair{"showRawPhase", showRawPhase},
                                     std::pair{"showRawBits", showRawBits},
                                     std::pair{"showBeamformedRectangle", showBeamformedRectangle},
                                     std::pair{"flipElements", flipElements}})
        if (whole || flag)
            add(name, flag ? "true" : "false");
    // One character per element in order: with only element 2 off this is "11011111".
    std::string enabled;
    bool all = true;
    for (bool on : elementEnabled) {
        enabled += on ? '1' : '0';
        all = all && on;
    }
    if (whole || !all)
        add("elementsEnabled", enabled);
}

// Takes over each attribute that is present and valid and keeps the present value otherwise,
// noting whether anything changed. The names must match those written by describeSettings().
void DeltaT::readSettings(kelp::Xml& xml) {
    ObjectCollection::readSettings(xml);
    bool changed = false;
    float value = 0.0f;
    if (xml.getFloat(value, "elementSpacing") && std::isfinite(value)) {
        changed = changed || value != elementSpacing;
        elementSpacing = value;
    }
    if (xml.getFloat(value, "swathAngle") && std::isfinite(value)) {
        changed = changed || value != swathAngle;
        swathAngle = value;
    }
    int count = 0;
    // The same limits as the beamCount command, but a value outside them is passed over silently.
    if (xml.getInt(count, "beamCount") && count >= 1 && count <= kMaxBeams) {
        changed = changed || count != beamCount;
        beamCount = count;
    }
    for (const auto& [name, flag] : {std::pair{"showRaw", &showRaw}, std::pair{"showRawPhase", &showRawPhase},
                                     std::pair{"showRawBits", &showRawBits},
                                     std::pair{"showBeamformedRectangle", &showBeamformedRectangle},
                                     std::pair{"flipElements", &flipElements}}) {
        bool on = false;
        if (xml.getBool(on, name) && on != *flag) {
            *flag = on;
            dirty = true;
            changed = true;
        }
    }
    std::string enabled;
    // The string counts only as a whole: a wrong length or any character but 0 and 1 leaves all
    // the elements as they are.
    if (xml.getString(enabled, "elementsEnabled") && enabled.size() == kElements &&
        enabled.find_first_not_of("01") == std::string::npos)
        for (int i = 0; i < kElements; ++i)
            if (const bool on = enabled[static_cast<size_t>(i)] == '1'; on != elementEnabled[i]) {
                elementEnabled[i] = on;
                changed = true;
            }
    // One pass for all the attributes together, so the beams are formed and the event sent at most
    // once.
    if (changed)
        reform();
}

int DeltaT::listCommands(Tcl_Interp* interp) {
    // The trailing space separates these names from those the base class appends.
    Tcl_AppendResult(interp,
                     "elementSpacing swathAngle beamCount showRaw showRawPhase showRawBits "
                     "showBeamformedRectangle flipElements elementEnabled ",
                     nullptr);
    return ObjectCollection::listCommands(interp);
}
