/*
 * Builds a Feature while the fragment reader walks its node. The name is set at the start, each
 * field goes straight to a setter, and nested instances are read recursively and their objects
 * added to the feature. The border is built last, and handOver then passes down the same tree.
 */
#include "objects/X3DFeatureInstance.h"

#include "kelp/X3D.h"
#include "kelp/Xml.h"
#include "objects/Feature.h"
#include "objects/X3DFieldValue.h"

X3DFeatureInstance::X3DFeatureInstance() : feature(new Feature) {
    setTypeName("FeatureInstance");
    hold(feature);
}

// The raw pointer is given out only while the base still holds the object, so callers test for
// null instead of reaching a feature that is gone.
Feature* X3DFeatureInstance::getFeature() const { return getObject() ? feature : nullptr; }

void X3DFeatureInstance::LoadStarted() {
    if (Feature* target = getFeature())
        if (!getName().empty())
            target->setName(getName());
}

// A node that is no prototype instance, or has lost its object, stays in childNodes but adds
// nothing to the feature.
void X3DFeatureInstance::addChild(const kelp::X3DNode::Ptr& node) {
    Feature* target = getFeature();
    auto* instance = dynamic_cast<X3DPrototypeInstance*>(node.get());
    if (!target || !instance || !instance->getObject())
        return;
    target->addChild(instance->getObject());
}

void X3DFeatureInstance::LoadField(const std::string& field, kelp::Xml& xml, kelp::X3D* scene) {
    Feature* target = getFeature();
    if (!target)
        return;
    if (field == "priority") {
        float value = 0.0f;
        if (xml.getFloat(value, "value"))
            target->setPriority(value);
    } else if (field == "scale" || field == "viewTrackingRange" || field == "lineColor") {
        kelp::Vector<float, 3> value;
        if (!readFieldValue(xml, "value", value))
            return;
        if (field == "scale")
            target->setScale(value);
        else if (field == "viewTrackingRange")
            target->setViewTrackingRange(value);
        else
            target->setLineColor(value);
    } else if (field == "location_UTM" || field == "position") {
        kelp::Vector<double, 3> value;
        if (readFieldValue(xml, "value", value))
            target->setPosition(value);
    } else if (field == "children") {
        if (xml.childNode()) {
            do {
                // Reading a child moves the cursor, so its place is restored before nextNode steps
                // to the sibling. This comes ahead of the null test because continue also goes on
                // to nextNode.
                const kelp::Xml::Place where = xml.place();
                kelp::X3DNode::Ptr node = newNode(xml.nodeName(), xml, scene);
                xml.restore(where);
                if (!node)
                    continue;
                childNodes.push_back(node);
                addChild(node);
            } while (xml.nextNode());
        }
        xml.parentNode();
    }
}

void X3DFeatureInstance::LoadCompleted() {
    if (Feature* target = getFeature())
        target->buildBorder();
}

void X3DFeatureInstance::handOver() {
    X3DPrototypeInstance::handOver();
    // Goes down through nested features as well; a child instance still owning its object would
    // release it when its node is destroyed.
    for (const kelp::X3DNode::Ptr& node : childNodes)
        if (auto* instance = dynamic_cast<X3DPrototypeInstance*>(node.get()))
            instance->handOver();
}
