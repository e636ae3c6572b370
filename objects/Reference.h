// Another scene object drawn a second time at this one's pose ("Reference",
// made from a scene element naming the object). The object is not owned;
// a deleted one is forgotten.
#pragma once

#include "engine/scene/Object.h"

class Reference : public Object {
public:
    Reference();
    ~Reference() override;

    const char* className() const override { return "Reference"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    // The shared attributes, then "reference": the scene object of that
    // name (none when there is no such object yet).
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The referenced object's name, while it lives.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    // The referenced object's drawing inside this object's transform; a
    // reference never draws itself, also not through a collection.
    void Draw(float detail, Window3D* window) override;

    // Draws the object that replaced its own (a reload).
    void followSuccessors(const ObjectSuccession& succession) override;

    Object* getReferenced() const { return referenced.get(); }
    void setReferenced(Object* object) { referenced = Watch<Object>(object); }

private:
    Watch<Object> referenced;
    bool drawing = false;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
