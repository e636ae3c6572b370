// A scene object that holds other scene objects: the scene's root and the
// collections of scene files. Its bounding box is cached and recomputed
// on request once it, or anything below it, changed.
#pragma once

#include <memory>

#include "engine/Object.h"

class ObjectCollection : public Object {
public:
    // Drawn in every transparency pass; the first file-backed thing of the
    // program (the scene's root) counts as listed in the GUI.
    ObjectCollection(bool createPose, uint16_t pickKinds);
    ~ObjectCollection() override;

    const char* className() const override { return "ObjectCollection"; }
    ObjectTypeInfo* getTypeInfo() override;

    // Marks the cached box stale here and in every ancestor.
    void invalidateBBox();
    bool isBoxStale() const { return boxStale != 0; }
    // Widens the collection's own extent (made on first use) and marks the
    // box stale up the ancestors.
    void extendTimeRange(double time) override;
    const BBox* getOwnExtent() const { return ownExtent.get(); }

private:
    std::unique_ptr<BBox> ownExtent;
    int boxStale = 1;
};
