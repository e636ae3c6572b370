// A window's viewpoint: a current pose plus home, minimum and maximum
// poses. Once set, a minimum or maximum bounds the current value of its
// attribute. Its transform is the rotation part of the viewing transform.
// A named one is placed below "Window" under "Posable", so that
// "Window.main" names the main view.
#pragma once

#include <string>

#include "engine/pose/PoseState.h"

class ViewManager;

class WindowPoseState : public PoseState {
public:
    // The view's user part is the user (none without view); a non-empty
    // name places the node below Posable.Window.
    WindowPoseState(ViewManager* view, const std::string& name,
                    short orientationKind = ORIENTATION_PITCH_HEADING);
    ~WindowPoseState() override;

    std::uint32_t supportedMask(std::uint32_t mask) override;
    // Clamps the current values to the limits that are set, then reports.
    void changed(std::uint32_t mask) override;
    // Lifts the limits named (the stored values stay), resets the current
    // values named.
    void resetValues(std::uint32_t mask) override;
    PoseRecord* getValueRecord(std::uint32_t mask) override;
    // Setting a limit to the value it still holds after `unset` reports no
    // change, yet must make the limit apply again: these mark it anew.
    void setPositionXYZ(double x, double y, double z, std::uint32_t mask) override;
    void setPitchHeading(double pitch, double heading, std::uint32_t mask) override;
    void setOrientation(const Orientation& orientation, std::uint32_t mask) override;
    // Scale, the view's rotation, then the fixed turn from world (x east,
    // y north, z up) to eye (x right, -z ahead, y up) axes.
    void applyTransform(ViewManager* view) override;

    // Straight-line distance, summed in single precision.
    static double pointDistance(const double a[3], const double b[3]);

    ViewManager* getView() const { return view; }
    // The attributes whose home, minimum or maximum value has been set.
    std::uint32_t getHomeSet() const { return homeSet; }
    std::uint32_t getMinimumSet() const { return minimumSet; }
    std::uint32_t getMaximumSet() const { return maximumSet; }

    const char* kindWord() const override { return "window"; }
    const char* className() const override { return "WindowPoseState"; }

private:
    void clampCurrent(std::uint32_t mask);
    // Reports the limits a set named that are not applied yet.
    void applyLimitsAnew(std::uint32_t mask);

    PoseRecord home;
    std::uint32_t homeSet = 0;
    PoseRecord minimum;
    PoseRecord maximum;
    std::uint32_t minimumSet = 0;
    std::uint32_t maximumSet = 0;
    bool resetting = false;
    ViewManager* view;
};
