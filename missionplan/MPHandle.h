// A mission item the user drags with the point handle: every move of its
// pose goes to the peer, also a move the peer itself made.
#pragma once

#include "missionplan/MPPoint.h"

class MPHandle : public MPPoint {
public:
    MPHandle();
    MPHandle(int id, MPCommand* command, kelp::Xml& xml);
    ~MPHandle() override;

    const char* className() const override { return "MPHandle"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;
    // The point's parts, then every "orientation" child's heading.
    void command(kelp::Xml& xml, const std::string& commandName) override;

private:
    void readOrientation(kelp::Xml& xml, bool constructing);

    // Moves while the handle is being built are not the peer's news.
    bool built = false;
};
