// The view of one 3-D window: the posable-state user that places the
// window's viewpoint. Its window is reached through getWindow.
#pragma once

#include "engine/PosableStateUser.h"

class Addressable;

class Window3D;

class ViewManager : public PosableStateUser {
public:
    explicit ViewManager(Window3D* window);
    // The window's wiring: its size and the linked display-mode flags,
    // read on every use.
    ViewManager(int* width, int* height, Window3D* window, int* fishtankFlag,
                int* headTrackingFlag, int* stereoFlag, int* sideBySideFlag);
    // The physical screen and the untracked eye position, as pointers so
    // that later changes of the variables take effect.
    void setScreenSpecs(int* screenWidthPix, int* screenHeightPix, double* left, double* right,
                        double* top, double* bottom, int* mainRightFlag) {
        screenWidthPix_ = screenWidthPix;
        screenHeightPix_ = screenHeightPix;
        screenLeft_ = left;
        screenRight_ = right;
        screenTop_ = top;
        screenBottom_ = bottom;
        mainRight_ = mainRightFlag;
    }
    void setEyeXSource(double* source) { eyeSource[0] = source; }
    void setEyeYSource(double* source) { eyeSource[1] = source; }
    void setEyeZSource(double* source) { eyeSource[2] = source; }
    // Eye and projection for the stored eye code (the projection itself
    // comes with the view's eye model).
    void applyEye(bool resetProjection) {}
    // The view's own address nodes that the window hangs below its pose:
    // "perspective", "lockToObject", "lockToParent" (null until the view
    // has them).
    Addressable* getPerspectiveState() { return nullptr; }
    Addressable* getObjectLock() { return nullptr; }
    Addressable* getParentLock() { return nullptr; }

    const char* className() const override { return "ViewManager"; }

    // The window this view positions.
    Window3D* getWindow() { return window; }

    // The view reads its pose when it draws.
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override {}

    // The viewpoint's current world position (x, y, z), read from the
    // view's own posable state.
    const double* getPosition();
    // World units per pixel at the point; 0 until the view knows its
    // projection.
    double getPixelSizeAt(const double point[3]) { return 0; }
    // The view's local exaggeration when it uses one, else the
    // program-wide factor.
    float getHeightExaggeration() const {
        return useLocalExaggeration ? localHeightExaggeration : globalHeightExaggeration;
    }

protected:
    static float globalHeightExaggeration;
    bool useLocalExaggeration = false;
    float localHeightExaggeration = 1.0f;

private:
    Window3D* window;
    int* width_ = nullptr;
    int* height_ = nullptr;
    int* fishtankFlag_ = nullptr;
    int* headTrackingFlag_ = nullptr;
    int* stereoFlag_ = nullptr;
    int* sideBySideFlag_ = nullptr;
    int* screenWidthPix_ = nullptr;
    int* screenHeightPix_ = nullptr;
    double* screenLeft_ = nullptr;
    double* screenRight_ = nullptr;
    double* screenTop_ = nullptr;
    double* screenBottom_ = nullptr;
    int* mainRight_ = nullptr;
    double* eyeSource[3] = {nullptr, nullptr, nullptr};
    double position[3] = {0, 0, 0};
};
