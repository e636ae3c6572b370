// A posable state with a position only, current and home: most scene
// objects, the light and rubber bands are placed by it.
#pragma once

#include <string>

#include "engine/pose/PosableStateBase.h"

class TranslatableState : public virtual PosableStateBase {
public:
    TranslatableState(PosableStateUser* user, const std::string& name);
    // With copyValues it takes other's place (see PosableStateBase).
    TranslatableState(PosableStateBase* other, CopyValues copyValues);
    ~TranslatableState() override;

    std::uint32_t supportedMask(std::uint32_t mask) override;
    // Records only for position requests: the records handed out are the
    // position triples seen as the start of a PoseRecord, whose other
    // parts are never read.
    PoseRecord* getValueRecord(std::uint32_t mask) override;
    // Translates to the current position (less the view's position).
    void applyTransform(ViewManager* view) override;
    bool transformMatrix(ViewManager* view, float matrix[16]) override;

    const char* kindWord() const override { return "translate"; }
    // m = m x the translation applyTransform makes.
    void translateMatrix(ViewManager* view, float m[16]) const;
    const char* className() const override { return "TranslatableState"; }

private:
    // A PoseRecord whose position part is used alone: keeps the memory
    // behind the handed-out records valid whatever a caller reads.
    PoseRecord current;
    PoseRecord home;
};
