// A white wire box that follows a group of operands: it sits on their
// bounding box's centre (or, in mean mode, on their mean position), takes
// their mean pitch and heading, and scales itself to enclose them. Which
// of these it follows is its tracking mask, given in files as letters:
// H heading, P pitch, R roll, S scale from the extent, T position (X, Y, Z
// one axis each). Hidden until shown.
//
// The box is kept incrementally: per axis the operand holding the minimum
// and the maximum; a move of a holder away from its end, or its removal,
// searches that end again.
#pragma once

#include <cstdint>
#include <string>

#include "relationships/CompositeObject.h"

struct ObjectTypeInfo;

class AveragingOverview : public CompositeObject {
public:
    AveragingOverview();

    const char* className() const override { return "AveragingOverview"; }
    ObjectTypeInfo* getTypeInfo() override;
    // "AveragingOverview", files ".avov", the standard menu; once.
    static void registerType();

    int addPosable(PosableStateBase* posable) override;
    void removePosable(PosableStateBase* posable) override;
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;

    int parseKeyword(int index, char** fields) override;
    void Draw(float detail, Window3D* window) override;

    // Adds (removes) tracking bits in both masks; a tracked scale makes
    // the box's own translation an output too.
    void addTracking(std::uint32_t bits);
    void removeTracking(std::uint32_t bits);

    // The tracking mask as its letters, and back (other characters are
    // ignored; letters must be upper case).
    static std::string trackingLetters(std::uint32_t mask);
    static std::uint32_t trackingMask(const char* letters);

    bool isMeanMode() const { return meanMode; }
    void setMeanMode(bool on) { meanMode = on; }
    const double* getBoxMinimum() const { return boxMin; }
    const double* getBoxMaximum() const { return boxMax; }
    PosableStateBase* getMinimumHolder(int axis) const { return minHolder[axis]; }
    PosableStateBase* getMaximumHolder(int axis) const { return maxHolder[axis]; }
    float getRadius() const { return radius; }

protected:
    void writeKindKeywords(FILE* out) override;
    void writeSceneSettings(SceneElementParts& parts) override;
    bool readSceneSettings(kelp::Xml& xml) override;
    void operandReplaced(int slot, PosableStateBase* oldPosable) override;

private:
    // The box takes a posable's move (or its removal) into account, then
    // the own position (min/max mode) and scale follow.
    void updateExtent(PosableStateBase* posable, bool removed);
    // Finds the end of one axis again among the candidates.
    void searchAxis(int axis, bool minimum);
    bool scaleTracked() const { return (inputMask & 0x10000015) == 0x10000015; }
    bool translationTracked() const { return (inputMask & 0x1500) != 0; }

    double boxMin[3] = {0, 0, 0};
    double boxMax[3] = {0, 0, 0};
    PosableStateBase* minHolder[3] = {nullptr, nullptr, nullptr};
    PosableStateBase* maxHolder[3] = {nullptr, nullptr, nullptr};
    float radius = 0;
    bool meanMode = false;
    bool busy = false;
    // Set while an operand's change is applied to the own pose.
    bool settling = false;
};
