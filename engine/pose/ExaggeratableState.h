// A translatable state that also keeps a vertical exaggeration, reported
// and accepted as its scale, and stretches everything beneath it by it.
#pragma once

#include <string>

#include "engine/pose/TranslatableState.h"

class ExaggeratableState : public TranslatableState {
public:
    ExaggeratableState(PosableStateUser* user, const std::string& name);
    // With copyValues it takes other's place; other's scale becomes the
    // current exaggeration.
    ExaggeratableState(PosableStateBase* other, CopyValues copyValues);
    ~ExaggeratableState() override;

    void getPoseParts(double position[3], Orientation* orientation, double* scale,
                      std::uint32_t mask) override;
    double getScale(std::uint32_t mask) override;
    std::uint32_t supportedMask(std::uint32_t mask) override;
    void setScale(double scale, std::uint32_t mask) override;
    void scaleBy(double factor, std::uint32_t mask) override;
    // glScaled(1, 1, exaggeration), then the translation.
    void applyTransform(ViewManager* view) override;
    bool transformMatrix(ViewManager* view, float matrix[16]) override;

    const char* kindWord() const override { return "exaggerate"; }
    const char* className() const override { return "ExaggeratableState"; }

private:
    float currentExaggeration = 1.0f;
    float homeExaggeration = 1.0f;
};
