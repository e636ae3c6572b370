// The features of one S-57 object class of a chart cell (one OGR layer of
// the S-57 driver): a collection of scene objects of the display class that
// the object-class table gives the class, each registered under its long
// name for the chart's reference pass. It owns its features.
#pragma once

#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "s57/S57_object.h"

class OGRLayer;

// A row of the object-class table.
struct S57ObjectClass {
    const char* acronym;
    const char* description;
    // The registered type of the display class and its factory; null for
    // classes not shown.
    const char* displayType;
    ObjectFactory factory;
    // Names features without OBJNAM: short name, '_' and the feature index.
    const char* shortName;
};

// The table's row of the acronym; null when the class is not in it.
const S57ObjectClass* s57FindObjectClass(const char* acronym);
// The number of rows (without the end row).
int s57ObjectClassCount();

class S57Layer : public ObjectCollection {
public:
    // Builds the features of the OGR layer in the projection; lnams (may
    // be null) receives every feature with a long name.
    S57Layer(OGRLayer& layer, ProjectionSpec* projection, bool publish, S57LnamMap* lnams);
    ~S57Layer() override;

    const char* className() const override { return "S57Layer"; }
    int getObjectCount() const { return objectCount; }

private:
    int objectCount = 0;
};

// Destroys every child of the collection now (a chart or layer owns what
// it holds; the collection's own destructor leaves children alive).
void s57DestroyChildren(ObjectCollection& collection);
