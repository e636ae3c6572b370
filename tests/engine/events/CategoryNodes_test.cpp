/*
 * Checks the category nodes that CategoryNodes hangs in the tree below the root of the dotted
 * addresses. Lookups by path and the accessors must give the same node, and a node must outlast
 * the item it holds. The tree is shared by the whole process, so attaching has to be repeatable,
 * and the test that replaces a node puts the old one back.
 */
#include "engine/events/CategoryNodes.h"

#include <gtest/gtest.h>

#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

int countChildrenNamed(DottedAddress* node, const std::string& name) {
    int count = 0;
    for (int i = 0; i < node->getNumChildren(); ++i)
        if (node->getChild(i)->getName() == name)
            ++count;
    return count;
}

TEST(CategoryNodes, AttachToRootPlacesEveryNodeOnce) {
    CategoryNodes::attachToRoot();
    CategoryNodes::attachToRoot();
    DottedAddress* root = DottedAddress::root();
    for (const char* name : {"Posable", "PROJECTION", "Conversion", "Animator", "Coupling",
                             "Interactor", "EventMediator", "Event"})
        EXPECT_EQ(countChildrenNamed(root, name), 1) << name;
    EXPECT_EQ(root->find("Interactor.Window"), CategoryNodes::interactorWindow());
    EXPECT_EQ(root->find("Interactor.Handler"), CategoryNodes::handler());
    EXPECT_EQ(root->find("Posable.Window"), CategoryNodes::posableWindow());
    for (const char* name : {"PROJECTION.UTM", "PROJECTION.MERCATOR", "PROJECTION.POLAR"})
        EXPECT_NE(root->find(name), nullptr) << name;
    EXPECT_EQ(root->find("EventMediator.user")->getItem()->className(), std::string("InputMediator"));
    EXPECT_EQ(CategoryNodes::posable()->getFullName(), ".Posable");
    EXPECT_NE(CategoryNodes::coupling()->getItem(), nullptr);
}

TEST(CategoryNodes, NodesSurviveTheDeletionOfTheirPlaceholder) {
    CategoryNodes::attachToRoot();
    DottedAddress* coupling = CategoryNodes::coupling();
    // The item is deleted, not the node: the node keeps its pointer and its place in the tree, and
    // getItem still answers an object afterwards.
    delete coupling->getItem();
    EXPECT_EQ(CategoryNodes::coupling(), coupling);
    EXPECT_NE(coupling->getItem(), nullptr);
    EXPECT_EQ(DottedAddress::root()->find(".Coupling"), coupling);
}

TEST(CategoryNodes, PosableObjectIsWhatTheSceneRecords) {
    DottedAddress* before = CategoryNodes::posableObject();
    // This object lasts only as long as the test, so the earlier node is restored before it goes;
    // later tests would otherwise read the address of a destroyed object.
    Addressable rootCollection("Object");
    CategoryNodes::setPosableObject(rootCollection.getAddress());
    EXPECT_EQ(CategoryNodes::posableObject(), rootCollection.getAddress());
    CategoryNodes::setPosableObject(before);
}

}  // namespace
