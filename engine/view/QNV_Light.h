// The light of one 3-D window: OpenGL's light 0, the material objects are
// drawn with, and the fog. Its direction is the posable state "Light", so
// it can be addressed, locked, animated and recorded like any pose; its
// colours and fog are set through the sub-commands that the state passes
// on to it (`tq tellObject Window.main.Light ambient 0.2 0.2 0.2 1`).
#pragma once

#include <cstdint>

#include "engine/pose/PosableStateUser.h"
#include "utilities/Mortal.h"

class ToglWindow;

class QNV_Light : public PosableStateUser {
public:
    // Makes the "Light" state, its node below the parent's (a window's
    // view state), at (-1, 1, 1) current and home.
    explicit QNV_Light(PosableStateBase* parent);
    ~QNV_Light() override;

    const char* className() const override { return "QNV_Light"; }

    // The window whose context the sub-commands set GL state in; without
    // one they set it in whatever context is current.
    void setWindow(ToglWindow* owner);

    // Once, with the window's context current: fog coordinates per vertex,
    // every parameter, smooth shading, lighting and light 0 on. Fog stays
    // off.
    void init();
    // Every frame before the scene: the direction from the state, then
    // light 0's position and colours.
    void apply();
    // Material, light 0 and fog, in full.
    void applyParameters();

    // ambient | diffuse | specular [r g b a], fog mode|start|end|density
    // [v], fog color [r g b a]: a value answers it, a setting answers empty
    // and signals "sceneChanged"; anything else the help text, as an error.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;

    const float* getPosition() const { return position; }
    const float* getAmbient() const { return ambient; }
    const float* getDiffuse() const { return diffuse; }
    const float* getSpecular() const { return specular; }
    const float* getFogColour() const { return fogColour; }
    float getFogStart() const { return fogStart; }
    float getFogEnd() const { return fogEnd; }
    float getFogDensity() const { return fogDensity; }
    std::int32_t getFogMode() const { return fogMode; }

    static const char* helpText();

private:
    // Copies the state's current position into the GL position (w stays 0).
    void readPosition();
    void makeOwnerCurrent();

    float position[4] = {0, 0, 0, 0};
    float shininess = 128.0f;
    float materialDiffuse[4] = {1.0f, 0.5f, 0.5f, 1.0f};
    float materialSpecular[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    float ambient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float fogColour[4] = {0, 0, 0, 0};
    float fogStart = 0.0f;
    float fogEnd = 1.0f;
    float fogDensity = 1.0f;
    std::int32_t fogMode;
    Watch<ToglWindow> window;
};
