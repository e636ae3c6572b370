// A mission item drawn as a line between two endpoints, which later
// elements give as "position" children with the ids 0 and 1.
#pragma once

#include "missionplan/MPItemBase.h"
#include "utilities/Mortal.h"

class MPSegmentUser;

class MPSegment : public MPItemBase {
public:
    MPSegment();
    MPSegment(int id, MPCommand* command, kelp::Xml& xml);
    ~MPSegment() override;

    const char* className() const override { return "MPSegment"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    void command(kelp::Xml& xml, const std::string& commandName) override;
    MPSegmentUser* getLine() const { return line.get(); }
    const double* getEndpoint(int which) const { return endpoints[which != 0 ? 1 : 0]; }

private:
    void makeLine();

    Watch<MPSegmentUser> line;
    double endpoints[2][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
};
