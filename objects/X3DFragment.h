// A loader of X3D fragments (.x3df): "Feature" and "Image" instances build
// features and textured screens while the fragment is read into the
// program's one fragment graph. Added to a collection, the fragment hands
// the objects of its root instances to that collection (the scene's root
// for one without) and marks itself deleted: only what it built stays.
#pragma once

#include "engine/scene/Object.h"
#include "kelp/X3DNode.h"
#include "utilities/Mortal.h"

namespace kelp {
class X3D;
class Xml;
}

class X3DFragment : public Object {
public:
    // The first one registers the node types with the fragment graph; each
    // later one empties the graph of the previous fragment's nodes.
    X3DFragment();
    ~X3DFragment() override;

    const char* className() const override { return "X3DFragment"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // Reads the file into the fragment graph: 0 when read, 1 when not.
    int Load() override;
    // Draws nothing: it only loads.
    void Draw(float detail, Window3D* window) override {}
    // Joining a collection hands the built objects over.
    void reparent(ObjectCollection* newParent) override;
    // The view frames what the fragment built.
    double getViewScale() override;
    const double* getViewPosition() override;

    // The program's fragment graph.
    static kelp::X3D& fragmentScene();
    static kelp::X3DNode::Ptr createFeatureNode(kelp::Xml& xml, kelp::X3D* scene);
    static kelp::X3DNode::Ptr createImageNode(kelp::Xml& xml, kelp::X3D* scene);

private:
    // Gives the root instances' objects to the collection.
    void handOver(ObjectCollection* target);

    bool handedOver = false;
    Watch<Object> firstBuilt;
};
