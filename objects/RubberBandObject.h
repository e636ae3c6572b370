// An upright box between two corners: the band's own position (end 0) and
// a second end (end 1). Selected, both ends show handles, dragged through
// posable wrappers; with limits set the ends snap to a grid step and stay
// inside the allowed area, and with the height fixed they keep it.
#pragma once

#include <memory>

#include "engine/pose/PosableWrapperList.h"
#include "engine/pose/PosableWrapperSupport.h"
#include "engine/scene/Object.h"

class TranslatableState;

class RubberBandObject : public Object, public PosableWrapperSupport {
public:
    RubberBandObject();
    ~RubberBandObject() override;

    const char* className() const override { return "RubberBandObject"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    // The allowed area and the grid step (kept while the step is negative);
    // snapping and clamping are on from now on. Doubles: a float holds a
    // UTM northing only to half a metre, and an end snapped onto a float
    // grid stands beside the tile's nodes.
    void setLimits(double xMin, double xMax, double yMin, double yMax, double step);
    // On: the handle of end 0 stands at end 1's height over end 0.
    void setBaseOffset(bool on);
    void setHeightFree(bool on) { heightFree = on; }
    // End 0 (index 0) or end 1 (any other index).
    void setEndPosition(int index, double x, double y, double z);
    const double* getEndPosition(int index);
    int getCurrentHandle() const { return currentHandle; }
    float getBaseOffset() const { return baseOffset; }

    // Wrappers of index 0 or 1 drive the ends.
    bool hasEntry(PosableStateWrapper* wrapper) override;
    PosableStateBase* getOwnerPosableState() override { return getPosableState(); }
    void storeWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) override;
    void refreshWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) override;
    PosableWrapperList* findWrapperList(PosableStateWrapper* wrapper, bool noCreate,
                                        bool ignoreRange) override;

    void Draw(float detail, Window3D* window) override;
    bool namesPartsForPick() const override { return true; }
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;

private:
    // The end a wrapper's index names, null for another index.
    PosableStateBase* endOf(PosableStateWrapper* wrapper);
    // How far above its end the wrapper's handle is drawn.
    double handleLift(PosableStateWrapper* wrapper);
    void raiseSelected();

    std::unique_ptr<TranslatableState> secondEnd;
    PosableWrapperList wrappers;
    int currentHandle = -1;
    double limits[4] = {0, 0, 0, 0};
    double snapStep = 0.0;
    float baseOffset = 0.0f;
    bool heightFree = true;
    bool limitsSet = false;
    bool baseOffsetOn = false;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
