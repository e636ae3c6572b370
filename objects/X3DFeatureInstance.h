// The "Feature" instance of an X3D fragment: builds a feature from its
// fields (priority, scale, view tracking range, line colour, position) and
// its "children", nested "Feature" and "Image" instances whose objects the
// feature takes as they come.
#pragma once

#include <string>
#include <vector>

#include "objects/X3DPrototypeInstance.h"

class Feature;

class X3DFeatureInstance : public X3DPrototypeInstance {
public:
    X3DFeatureInstance();
    // Names the feature after the node.
    void LoadStarted() override;
    void LoadField(const std::string& field, kelp::Xml& xml, kelp::X3D* scene) override;
    // The border colour and the sectors, once every child is in.
    void LoadCompleted() override;
    // The children's objects go with the feature.
    void handOver() override;

    Feature* getFeature() const;
    const std::vector<kelp::X3DNode::Ptr>& getChildNodes() const { return childNodes; }

private:
    void addChild(const kelp::X3DNode::Ptr& node);

    std::vector<kelp::X3DNode::Ptr> childNodes;
    Feature* feature;
};
