#include "engine/ObjectCollection.h"

#include "engine/ObjectTypeRegistry.h"

ObjectCollection::ObjectCollection(bool createPose, uint16_t pickKinds)
    : Object(createPose, pickKinds) {
    transparencyLevel = -1;
    if (getId() == 0)
        listedInGui = 1;
}

ObjectCollection::~ObjectCollection() = default;

ObjectTypeInfo* ObjectCollection::getTypeInfo() {
    return ObjectTypeRegistry::findType("ObjectCollection");
}

void ObjectCollection::invalidateBBox() {
    // A parent chain is a tree path; the bound keeps a corrupted (cyclic)
    // chain from hanging the program.
    int depth = 0;
    for (ObjectCollection* collection = this; collection && depth < 100000;
         collection = collection->getParent(), ++depth)
        collection->boxStale = 1;
}

void ObjectCollection::extendTimeRange(double time) {
    if (!ownExtent) {
        ownExtent = std::make_unique<BBox>();
        ownExtent->clear();
    }
    ownExtent->extendTime(time);
    invalidateBBox();
}
