// A mission item drawn as a point and a sphere at its position, in its
// command's selected colour while the command is selected.
#pragma once

#include "missionplan/MPItemBase.h"

class MPPoint : public MPItemBase {
public:
    explicit MPPoint(bool turns = false);
    MPPoint(int id, MPCommand* command, kelp::Xml& xml, bool turns = false);
    ~MPPoint() override;

    const char* className() const override { return "MPPoint"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    void Draw(float detail, Window3D* window) override;
    // Size, colours, then every "position" child.
    void command(kelp::Xml& xml, const std::string& commandName) override;

private:
    void readPositions(kelp::Xml& xml);
};
