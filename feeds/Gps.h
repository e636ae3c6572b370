// The NMEA source of a GPS receiver: GGA, RMC, HDT, VTG, ZDA and the
// program's date line become a position in the feed's frame (the scene's
// projection, else the UTM zone of the first fix: feeds/FeedFrame.h),
// heading, course, speed, altitude and an absolute time kept in the
// real-time-source part, which the time bar can follow.
#pragma once

#include <filesystem>
#include <string>

#include "feeds/FeedFrame.h"
#include "feeds/NmeaSource.h"

class ProjectionSpec;

class Gps : public NmeaSource {
public:
    // Sentence codes that handleSentence answers.
    enum Code { GGA = 10, HDT = 11, VTG = 12, ZDA = 13, DATE_LINE = 14, RMC = 15 };
    // Knots to metres per second, as the single-precision 0.5144444.
    static constexpr double knotsToMetres = 0.5144444108009338;

    Gps(const std::string& address, int port, bool udp, const std::string& logName);
    Gps(const std::string& address, int port, bool udp, NmeaSource* logOwner);
    explicit Gps(const std::filesystem::path& file);
    ~Gps() override;

    const char* className() const override { return "Gps"; }

    int handleSentence(char* sentence) override;
    void resetTime() override;

    double getX() const { return x; }
    double getY() const { return y; }
    double getHeading() const { return heading; }
    double getCourse() const { return course; }
    // Metres per second.
    double getSpeed() const { return speed; }
    double getSpeedKnots() const { return speed * 1.9438445; }
    double getAltitude() const { return altitude; }
    // Whole degrees and minutes, without the hemisphere's sign.
    void getLatitudeDM(int& degrees, float& minutes) const;
    void getLongitudeDM(int& degrees, float& minutes) const;
    double getLatitudeMinutes() const { return latitudeMinutes; }
    double getLongitudeMinutes() const { return longitudeMinutes; }
    int getLatitudeDegrees() const { return latitudeDegrees; }
    int getLongitudeDegrees() const { return longitudeDegrees; }
    bool hasHeading() const { return headingValid != 0; }
    bool hasCourse() const { return courseValid != 0; }
    bool hasSpeed() const { return speedValid != 0; }
    bool hasDate() const { return dateValid != 0; }
    // Set once RMC sentences without a time of day were seen: the time
    // then advances one second per RMC.
    bool hasSyntheticClock() const { return syntheticClock != 0; }
    // The frame of the fixes; null before the first one placed.
    const ProjectionSpec* getProjection() const { return frame.get(); }

private:
    void registerSentences();
    int handleGga();
    int handleRmc();
    void updateTime(double timeOfDayValue);
    // Degrees from an NMEA ddmm.mmm (or dddmm.mmm) text.
    double readAngle(const char* text, int degreeDigits, int& degrees, double& minutes) const;
    void project(double longitude, double latitude);
    // Says that a fix was refused; answers -1.
    int invalidFix();

    int syntheticClock = 0;
    FeedFrame frame;
    double x = 0.0;
    double y = 0.0;
    double longitudeMinutes = 0.0;
    double latitudeMinutes = 0.0;
    double heading = 0.0;
    double course = 0.0;
    double speed = 0.0;
    double altitude = 0.0;
    double timeOfDay = 0.0;
    int day = 0;
    int month = 0;
    int year = 0;
    int dateValid = 0;
    int longitudeDegrees = 0;
    int latitudeDegrees = 0;
    int fixQuality = 0;
    int headingValid = 0;
    int courseValid = 0;
    int speedValid = 0;
    int firstYear = -10000;
    int lastYear = 0;
    bool ggaSeen = false;
    bool firstZda = true;

    // What the parser stores: a sentence is taken into the fields above
    // only once it is known to be good.
    struct Raw {
        double timeOfDay = 0.0;
        char* latitude = nullptr;
        char* northSouth = nullptr;
        char* longitude = nullptr;
        char* eastWest = nullptr;
        int quality = 0;
        double altitude = 0.0;
        char status = 0;
        double speed = 0.0;
        double course = 0.0;
        double heading = 0.0;
        int day = 0;
        int month = 0;
        int year = 0;
    } raw;
    int ggaTypes[9];
    void* ggaDestinations[9];
    int rmcTypes[8];
    void* rmcDestinations[8];
    int vtgTypes[5];
    void* vtgDestinations[5];
    int zdaTypes[4];
    void* zdaDestinations[4];
};
