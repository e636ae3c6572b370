// A plane through the boundary's own position, optionally combined with a
// surface (a region object such as a terrain tile), that splits its
// operands into in and out. With heading and pitch 0 the plane is the x-z
// plane and larger y is in; the heading turns the inner side about the
// vertical, the pitch tilts it. With a region object, an operand on the
// wrong side of the surface ("above", or "not above") is out whatever the
// plane says. Each crossing raises "boundaryCrossedIn" or
// "boundaryCrossedOut" with the boundary's pose and the operand. Drawn as
// a rose rectangle in its plane, as high as the height ratio says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "relationships/CompositeObject.h"

struct ObjectTypeInfo;

class Boundary : public CompositeObject {
public:
    Boundary();

    const char* className() const override { return "Boundary"; }
    ObjectTypeInfo* getTypeInfo() override;
    // "Boundary", files ".boundary", the standard menu; once.
    static void registerType();

    int addPosable(PosableStateBase* posable) override;
    void removePosable(PosableStateBase* posable) override;
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;

    // heightRatio [v], regionOf <pose>, inWhen [not] above [<object>].
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    // The region it was told to judge by stays, and follows a reload.
    void takeTiesFrom(Object& old) override;
    void followSuccessors(const ObjectSuccession& succession) override;
    int listCommands(Tcl_Interp* interp) override;
    int parseKeyword(int index, char** fields) override;
    void Draw(float detail, Window3D* window) override;

    // 1 out, -1 in.
    int sideOf(PosableStateBase* posable);
    // The stored side of a slot: 1 out, -1 in, 0 not yet known.
    int getSide(int slot) const {
        return slot >= 0 && slot < static_cast<int>(sides.size()) ? sides[static_cast<size_t>(slot)] : 0;
    }
    float getHeightRatio() const { return heightRatio; }
    Object* getRegion() const { return region.get(); }
    bool getNotFlag() const { return notFlag; }

protected:
    void operandMoved(int from, int to) override;
    void operandReplaced(int slot, PosableStateBase* oldPosable) override;
    void startLoading() override { loading = true; }
    void finishLoading() override;
    void writeKindKeywords(FILE* out) override;
    void writeSceneSettings(SceneElementParts& parts) override;
    bool readSceneSettings(kelp::Xml& xml) override;
    void resolveSceneNames() override;

private:
    // Evaluates the sides of slots first..last-1 (clipped to the operands),
    // raising an event for every operand that changed sides.
    void evaluate(int first, int last);
    void evaluateAll() { evaluate(0, operandCount()); }
    void takeAngles();
    // One angle of the own heading/pitch/roll orientation (0 pitch, 1
    // heading, 2 roll).
    void setOwnAngle(int which, double degrees);
    double ownAngle(int which);

    bool loading = false;
    std::vector<int> sides;
    float heightRatio = 0.0f;
    float sinHeading = 0.0f, cosHeading = 1.0f;
    float sinPitch = 0.0f, cosPitch = 1.0f;
    Watch<Object> region;
    bool notFlag = false;
    // A region a scene element named, found once the scene has loaded.
    std::string pendingRegion;
    bool pendingNot = false;
};
