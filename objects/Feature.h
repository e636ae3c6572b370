// A place shown by several photographs taken in different directions: a
// collection of textured screens, each turned to its own heading, of which
// the feature shows the one whose heading sector holds the direction the
// place is seen from. Seen from afar the shown screen is magnified by the
// feature's priority; seen from steeply above it is laid flat. Built by the
// X3D fragment import ("Feature" instances), and commanded through
// `tq tellObject` (borderColor, emphasisFactor, currentChild).
#pragma once

#include <vector>

#include "engine/scene/ObjectCollection.h"
#include "utilities/Mortal.h"

namespace kelp {
class X3DNode;
}

class Feature : public ObjectCollection {
public:
    // From this view pitch on the view's own heading chooses the child,
    // which is laid flat.
    static constexpr float steepPitch = 60.0f;

    Feature();
    ~Feature() override;

    const char* className() const override { return "Feature"; }
    static Object* create();
    // Registers the type (once, by name only); called from the program's
    // list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // The shared settings, then borderColor.
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;

    // --- what the X3D feature node calls ---
    void setPriority(float value) override { priority = value; }
    void setScale(const float value[3]);
    void setViewTrackingRange(const float value[3]);
    void setLineColor(const float value[3]);
    void setPosition(const double xyz[3]);
    // Takes the object a child node built: moved by the feature's position
    // so far, not pickable on its own, added to the collection. An object
    // already in a collection (a USE of a node) is left where it is.
    void addChild(Object* child);
    // Gives the screens the border colour and builds the heading sectors.
    void buildBorder();

    // --- drawing ---
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    // The sector's screen for the window's view; null without one.
    Object* pickCurrentChild(Window3D* window);
    // Sets the magnification and view pitch for the window's view.
    void computeEmphasis(Window3D* window);
    // The same from the view's values (tests and the above).
    void computeEmphasis(double viewScale, double viewPitch, double viewHeading, double pixelSize);
    // The child for a view heading (degrees), searching from the last
    // sector found.
    Object* childForHeading(double heading);

    // --- state, for callers and tests ---
    const float* getScale() const { return scale; }
    const float* getViewTrackingRange() const { return viewTrackingRange; }
    const float* getLineColor() const { return lineColor; }
    const std::vector<float>& getSectorStarts() const { return sectorStarts; }
    Object* getSectorOwner(std::size_t i) const { return sectorOwners[i].get(); }
    // Null before a draw, and once the child is gone.
    Object* getCurrentChild() const { return shownChild.get(); }
    void setCurrentChild(Object* child) { shownChild = child; }
    float getZoom() const { return zoom; }
    float getViewPitch() const { return viewPitch; }
    double getEyeDistance() const { return eyeDistance; }
    void setEyeDistance(double value) { eyeDistance = value; }
    double getViewHeading() const { return viewHeading; }
    static float getEmphasisFactor() { return emphasisFactor; }
    static void setEmphasisFactor(float value) { emphasisFactor = value; }

protected:
    // The emphasis around the child's own transform: laid flat under a
    // steep view, else magnified with its lower edge kept.
    void afterChildPose() override;
    bool hasChildPoseHooks() const override { return true; }

private:
    float scale[3] = {0.0f, 0.0f, 0.0f};
    float viewTrackingRange[3] = {-1.0f, -1.0f, -1.0f};
    float lineColor[3] = {0.9f, 0.7f, 0.6f};
    std::vector<float> sectorStarts;
    // Children a script may delete: a gone one shows nothing.
    std::vector<Watch<Object>> sectorOwners;
    std::size_t sectorIndex = 0;
    double viewHeading = 0.0;
    double eyeDistance = 0.0;
    float zoom = 1.0f;
    // Below the steep limit until a view is recorded.
    float viewPitch = 0.0f;
    Watch<Object> shownChild;

    static float emphasisFactor;
};
