// What the own-ship tests share: GPS, sounder and rudder sentences, UDP
// datagrams over the loopback, a vessel loaded from a scene element with a
// time bar of its own, and commands told to it as Tcl words.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/view/TimeControl.h"
#include "kelp/Xml.h"
#include "objects/Vessel.h"
#include "tests/feeds/NmeaSentences.h"
#include "tests/support/FileText.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TempFolder.h"

namespace vesseltest {

// hhmmss of second s after noon.
inline std::string timeOfDay(int s) {
    char text[32];
    std::snprintf(text, sizeof text, "12%02d%02d.00", (s / 60) % 60, s % 60);
    return text;
}

inline std::string zda(int s = 0) {
    return nmea::sentence("GPZDA," + timeOfDay(s) + ",14,12,2026,00,00");
}

// A fix at 41 degrees latMinutes north, 70 degrees lonMinutes west.
inline std::string gga(int s, double latMinutes = 15.5, double lonMinutes = 30.0) {
    char body[128];
    std::snprintf(body, sizeof body, "GPGGA,%s,41%07.4f,N,070%07.4f,W,1,08,1.0,5.0,M,0.0,M,0,0",
                  timeOfDay(s).c_str(), latMinutes, lonMinutes);
    return nmea::sentence(body);
}

inline std::string vtg(double course, double knots) {
    char body[128];
    std::snprintf(body, sizeof body, "GPVTG,%.1f,T,%.1f,M,%.4f,N,%.4f,K", course, course, knots,
                  knots * 1.852);
    return nmea::sentence(body);
}

inline std::string hdt(double heading) {
    char body[64];
    std::snprintf(body, sizeof body, "GPHDT,%.3f,T", heading);
    return nmea::sentence(body);
}

inline std::string dbs(double metres) {
    char body[64];
    std::snprintf(body, sizeof body, "SDDBS,%.1f,f,%.1f,M,%.1f,F", metres * 3.28, metres,
                  metres / 1.83);
    return nmea::sentence(body);
}

inline std::string rsa(double degrees) {
    char body[64];
    std::snprintf(body, sizeof body, "RIRSA,%.1f,A,0.0,V", degrees);
    return nmea::sentence(body);
}

// Metres per second as the knots a VTG sentence carries.
inline double knotsOf(double metresPerSecond) { return metresPerSecond / 0.5144444108009338; }

inline int freePort() { return freeLoopbackPort(); }

// One datagram from the loopback to the port.
inline void send(int port, const std::string& text) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&where), sizeof where);
    ::close(fd);
}

inline std::string lines(const std::vector<std::string>& sentences) {
    std::string text;
    for (const std::string& s : sentences)
        text += s + "\r\n";
    return text;
}

class VesselFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CategoryNodes::attachToRoot(); }
    void SetUp() override {
        tcl = Tcl_CreateInterp();
        bar = new TimeControl(tcl);
        timeControl = bar;
    }
    void TearDown() override {
        vessel.reset();
        delete bar;
        timeControl = nullptr;
        Tcl_DeleteInterp(tcl);
    }

    // A vessel named "ownship" loaded from an element with these
    // attributes in the scratch folder; its error output is kept.
    Vessel* load(const std::string& attributes, const std::string& name = "ownship") {
        vessel.reset();
        kelp::Xml xml;
        EXPECT_TRUE(xml.parseText("<Object type=\"Vessel\" " + attributes + "/>"));
        vessel = std::make_unique<Vessel>();
        vessel->setName(name);
        testing::internal::CaptureStderr();
        vessel->LoadXML(xml, folder.path.generic_string());
        errors = testing::internal::GetCapturedStderr();
        return vessel.get();
    }

    // The words told to the vessel; the Tcl result.
    int tell(const std::vector<std::string>& words) {
        std::vector<const char*> argv;
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        Tcl_ResetResult(tcl);
        code = vessel->perform(static_cast<int>(argv.size()), argv.data(), tcl);
        result = Tcl_GetStringResult(tcl);
        return code;
    }

    std::string path(const std::string& leaf) const { return (folder.path / leaf).string(); }

    TempFolder folder{"vessel"};
    Tcl_Interp* tcl = nullptr;
    TimeControl* bar = nullptr;
    std::unique_ptr<Vessel> vessel;
    std::string errors;
    int code = 0;
    std::string result;
};

}  // namespace vesseltest
