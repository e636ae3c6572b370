#include "feeds/Gps.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utilities/CalendarTime.h"

namespace {

bool isEmpty(const char* text) { return !text || !*text; }

// A position on the globe (a corrupt one would fix a wrong zone).
bool onGlobe(double longitude, double latitude) {
    return std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(latitude) <= 90.0 &&
           std::fabs(longitude) <= 180.0;
}

}  // namespace

Gps::Gps(const std::string& address, int port, bool udp, const std::string& logName)
    : NmeaSource(address, port, udp, logName) {
    registerSentences();
}

Gps::Gps(const std::string& address, int port, bool udp, NmeaSource* logOwner)
    : NmeaSource(address, port, udp, logOwner) {
    registerSentences();
}

Gps::Gps(const std::filesystem::path& file) : NmeaSource(file) { registerSentences(); }

Gps::~Gps() = default;

void Gps::registerSentences() {
    // Its sentences carry their own time.
    setWritesTimeRecords(false);
    // A receiver that sends each sentence in a datagram (or line) of its
    // own sends several a fix: every one waiting is taken, and the latest
    // fix held. A regular file still gives a line a poll: its replay moves
    // the scene clock.
    setDrainBudget(liveDrainBudget, false);
    Gps::resetTime();

    const int gga[9] = {DoubleField, TextInPlace, TextInPlace, TextInPlace, TextInPlace,
                        IntField,    SkipField,   SkipField,   DoubleField};
    void* const ggaTo[9] = {&raw.timeOfDay, &raw.latitude, &raw.northSouth, &raw.longitude,
                            &raw.eastWest,  &raw.quality,  nullptr,         nullptr,
                            &raw.altitude};
    std::memcpy(ggaTypes, gga, sizeof gga);
    std::memcpy(ggaDestinations, ggaTo, sizeof ggaTo);
    addSentence('$', "GGA", GGA, 9, ggaTypes, ggaDestinations);

    // The status is read so that a fix the receiver marks void is refused.
    const int rmc[8] = {DoubleField, CharField,   TextInPlace, TextInPlace,
                        TextInPlace, TextInPlace, DoubleField, DoubleField};
    void* const rmcTo[8] = {&raw.timeOfDay, &raw.status,   &raw.latitude, &raw.northSouth,
                            &raw.longitude, &raw.eastWest, &raw.speed,    &raw.course};
    std::memcpy(rmcTypes, rmc, sizeof rmc);
    std::memcpy(rmcDestinations, rmcTo, sizeof rmcTo);
    addSentence('$', "RMC", RMC, 8, rmcTypes, rmcDestinations);

    addField('$', "HDT", HDT, 0, DoubleField, &raw.heading);

    const int vtg[5] = {DoubleField, SkipField, SkipField, SkipField, DoubleField};
    void* const vtgTo[5] = {&raw.course, nullptr, nullptr, nullptr, &raw.speed};
    std::memcpy(vtgTypes, vtg, sizeof vtg);
    std::memcpy(vtgDestinations, vtgTo, sizeof vtgTo);
    addSentence('$', "VTG", VTG, 5, vtgTypes, vtgDestinations);

    const int zda[4] = {DoubleField, IntField, IntField, IntField};
    void* const zdaTo[4] = {&raw.timeOfDay, &raw.day, &raw.month, &raw.year};
    std::memcpy(zdaTypes, zda, sizeof zda);
    std::memcpy(zdaDestinations, zdaTo, sizeof zdaTo);
    addSentence('$', "ZDA", ZDA, 4, zdaTypes, zdaDestinations);
}

void Gps::resetTime() {
    altitude = speed = course = heading = x = y = 0.0;
    dateValid = 0;
    headingValid = courseValid = speedValid = 0;
    syntheticClock = 0;
    firstYear = -10000;
    ggaSeen = false;
    firstZda = true;
    NmeaSource::resetTime();
}

void Gps::getLatitudeDM(int& degrees, float& minutes) const {
    degrees = latitudeDegrees;
    minutes = static_cast<float>(latitudeMinutes);
}

void Gps::getLongitudeDM(int& degrees, float& minutes) const {
    degrees = longitudeDegrees;
    minutes = static_cast<float>(longitudeMinutes);
}

double Gps::readAngle(const char* text, int degreeDigits, int& degrees, double& minutes) const {
    if (!text)
        text = "";
    const double whole = std::atof(text);
    const double wholeDegrees = std::floor(whole / 100.0);
    // Degrees beyond any angle are no angle (and no int).
    degrees = std::isfinite(wholeDegrees) && std::fabs(wholeDegrees) < 1e6
                  ? static_cast<int>(wholeDegrees)
                  : 0;
    minutes = std::strlen(text) > static_cast<std::size_t>(degreeDigits)
                  ? std::atof(text + degreeDigits)
                  : 0.0;
    return degrees + minutes / 60.0;
}

int Gps::invalidFix() {
    reportInput("invalid fix", "received invalid GPS fix");
    return -1;
}

void Gps::project(double longitude, double latitude) { frame.project(longitude, latitude, x, y); }

int Gps::handleSentence(char* text) {
    const int code = NmeaSource::handleSentence(text);
    const int fields = getFieldsParsed();
    switch (code) {
    case GGA:
        ggaSeen = true;
        return handleGga();
    case RMC:
        // Once GGA sentences come, they alone give the position.
        return ggaSeen ? -1 : handleRmc();
    case HDT:
        if (fields >= 1) {
            heading = raw.heading;
            headingValid = 1;
        }
        return HDT;
    case VTG:
        if (fields >= 1) {
            course = raw.course;
            courseValid = 1;
        }
        if (fields >= 5 && !syntheticClock) {
            speed = raw.speed * knotsToMetres;
            speedValid = 1;
        }
        return VTG;
    case ZDA:
        if (fields >= 1)
            timeOfDay = raw.timeOfDay;
        if (fields >= 2)
            day = raw.day;
        if (fields >= 3)
            month = raw.month;
        if (fields >= 4)
            year = raw.year;
        // Later ZDA dates serve the next GGA.
        if (!firstZda)
            return -1;
        firstZda = false;
        if (fields >= 4) {
            dateValid = 1;
            updateTime(timeOfDay);
        }
        return ZDA;
    case -1:
        break;
    default:
        return code;
    }
    // The program's date line "$Date,month-day-year" (decimal numbers).
    if (!lastChecksumFailed && text[0] == '$' && text[1] && text[2] &&
        std::strncmp(text + 3, "te,", 3) == 0) {
        std::sscanf(text, "$Date,%d-%d-%d", &month, &day, &year);
        dateValid = 1;
        updateTime(timeOfDay);
        return DATE_LINE;
    }
    return -1;
}

int Gps::handleGga() {
    const int fields = getFieldsParsed();
    if (fields >= 1)
        timeOfDay = raw.timeOfDay;
    if (fields < 2)
        return GGA;
    if (dateValid)
        updateTime(timeOfDay);
    // A fix without quality or without a position changes no position: a
    // fix at 0, 0 would fix the projection's zone for good.
    if (fields >= 6 && (raw.quality == 0 || isEmpty(raw.latitude) || isEmpty(raw.longitude)))
        return invalidFix();
    double latitude = readAngle(raw.latitude, 2, latitudeDegrees, latitudeMinutes);
    if (fields < 4)
        return GGA;
    double longitude = readAngle(raw.longitude, 3, longitudeDegrees, longitudeMinutes);
    if (fields < 6)
        return GGA;
    fixQuality = raw.quality;
    if (raw.northSouth && raw.northSouth[0] == 'S')
        latitude = -latitude;
    if (raw.eastWest && raw.eastWest[0] == 'W')
        longitude = -longitude;
    if (!onGlobe(longitude, latitude))
        return invalidFix();
    project(longitude, latitude);
    if (fields >= 9)
        altitude = raw.altitude;
    return GGA;
}

int Gps::handleRmc() {
    const int fields = getFieldsParsed();
    // A fix the receiver marks void, or one without a position, changes
    // nothing.
    if (fields >= 2 && raw.status == 'V')
        return invalidFix();
    if (fields >= 6 && (isEmpty(raw.latitude) || isEmpty(raw.longitude)))
        return invalidFix();
    if (fields >= 1)
        timeOfDay = raw.timeOfDay;
    if (fields < 2)
        return RMC;
    // The absolute time comes from GGA, ZDA and the date line; an RMC
    // without a time of day starts a clock of one second per sentence.
    setSecondTime(getTime());
    if (syntheticClock) {
        setTime(getTime() + 1.0);
    } else if (timeOfDay == 0.0) {
        syntheticClock = 1;
        setTime(getLastTimeRecord());
    }
    if (fields < 3)
        return RMC;
    double latitude = readAngle(raw.latitude, 2, latitudeDegrees, latitudeMinutes);
    if (fields >= 4 && raw.northSouth && raw.northSouth[0] == 'S')
        latitude = -latitude;
    if (fields < 5)
        return RMC;
    double longitude = readAngle(raw.longitude, 3, longitudeDegrees, longitudeMinutes);
    if (fields < 6)
        return RMC;
    if (raw.eastWest && raw.eastWest[0] == 'W')
        longitude = -longitude;
    if (!onGlobe(longitude, latitude))
        return invalidFix();
    project(longitude, latitude);
    if (fields < 8)
        return RMC;
    course = raw.course;
    courseValid = 1;
    speed = raw.speed * knotsToMetres;
    speedValid = 1;
    return RMC;
}

void Gps::updateTime(double timeOfDayValue) {
    // A time of day or a date that no clock shows changes no time.
    if (!std::isfinite(timeOfDayValue) || timeOfDayValue < 0.0 || timeOfDayValue >= 240000.0)
        return;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return;
    const int hours = static_cast<int>(timeOfDayValue / 10000.0);
    const int minutes = static_cast<int>((timeOfDayValue - hours * 10000.0) / 100.0);
    const double seconds = timeOfDayValue - hours * 10000.0 - minutes * 100.0;

    if (firstYear <= -10000) {
        firstYear = lastYear = year;
    } else if (year > firstYear) {
        // A year that jumps ahead by more than one is a corrupt date.
        if (year > lastYear + 1)
            return;
        if (year > lastYear)
            lastYear = year;
    }

    CalendarTime& calendar = CalendarTime::shared();
    calendar.setDate(year, month - 1, day);
    calendar.setTime(hours, minutes, seconds);
    const double result = calendar.toEpochSeconds();
    if (getFlag() && result >= getSecondTime()) {
        setSecondTime(getTime());
        setTime(result);
    }
}
