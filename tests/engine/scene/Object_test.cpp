// The scene-object base without a pose: its defaults, view scale,
// hiding, selection, the edited count and the attribute table, with the
// events it raises seen on the real `internal` mediator.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/events/EventTestSupport.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/scene/Pickable.h"
#include "engine/base/RTSource.h"
#include "engine/scene/Scene3D.h"
#include "textures/Clut.h"
#include "utilities/SmartValue.h"

namespace {

TEST(Object, Defaults) {
    Object object;
    EXPECT_TRUE(object.isVisible());
    EXPECT_FALSE(object.isEditable());
    EXPECT_TRUE(object.respondsToClick());
    EXPECT_FALSE(object.respondsToPress());
    EXPECT_FALSE(object.respondsToPress2());
    EXPECT_TRUE(object.usesTextures());
    EXPECT_EQ(object.getColorMode(), 1);
    EXPECT_EQ(object.getDegradation(), Object::ON);
    EXPECT_EQ(object.getSeriesIndex(), -1);
    // No bounding box has been given yet, so there is no extent to derive a scale from and the
    // result is 0.
    EXPECT_DOUBLE_EQ(object.getViewScale(), 0.0);
    EXPECT_FALSE(object.isModified());
    EXPECT_FALSE(object.isMarkedForDeletion());
    EXPECT_FLOAT_EQ(object.getPriority(), 0.0f);
    // The kinds are bits in one mask. The default has the click bit but no press bit, in agreement
    // with the flags checked above.
    EXPECT_EQ(object.getPickKinds(), Object::PICK_CLICK | Object::PICK_FORCED_SELECTION);
    // A plain object answers with a large negative number and not with 0, which could be an
    // ordinary height or value.
    EXPECT_DOUBLE_EQ(object.getHeight(1, 2), -10000000.0);
    EXPECT_DOUBLE_EQ(object.getValue(1, 2), -10000000.0);
    EXPECT_EQ(object.getFlag(), 1);
    EXPECT_DOUBLE_EQ(object.getTime(), 0.0);
    // The six shared keywords, unless a type installs its own table.
    EXPECT_EQ(object.getKeywordCount(), 6);
    EXPECT_STREQ(object.getKeyword(Object::DEGRADATION), "DEGRADATION");
    EXPECT_FLOAT_EQ(Object::getHeightExaggeration(), 1.0f);
}

TEST(Object, PickNamesAreNeverReused) {
    auto first = std::make_unique<Object>();
    const int name = first->getPickName();
    EXPECT_GE(name, 1);
    // The first object is gone before the second is made, so its name would be free to take. The
    // counter still moves on by one.
    first.reset();
    // Kinds given to the constructor replace the default set; they are not added to it.
    Object second(true, Pickable::PICK_PRESS);
    EXPECT_EQ(second.getPickName(), name + 1);
    EXPECT_EQ(second.getPickKinds(), Pickable::PICK_PRESS);
    // Enabling adds a bit and disabling clears one, each leaving the others alone. Press and
    // second press are therefore switched independently.
    second.enablePicking(Pickable::PICK_SECOND_PRESS);
    second.disablePicking(Pickable::PICK_PRESS);
    EXPECT_EQ(second.getPickKinds(), Pickable::PICK_SECOND_PRESS);
}

TEST(Object, ViewScale) {
    struct Case {
        double e, w, n, s;
        double scale;
    };
    // The scale is 0.25 divided by the larger extent. The first box measures 200 by 50, giving
    // 0.25 / 200 = 0.00125; the second measures 10 by 80, giving 0.25 / 80 = 0.003125.
    const Case cases[] = {
        {200, 0, 50, 0, 0.00125},  // the wider of x and y decides
        {10, 0, 100, 20, 0.003125},
        {5, 5, 7, 7, 0.0},          // one point: nothing to fit, no division by zero
    };
    for (const Case& c : cases) {
        Object object;
        BBox box;
        // The box takes n and s before e and w, the other way round from the table. Swapping the
        // pairs would go unnoticed in the results, since the larger extent decides either way.
        box.set(c.n, c.s, c.e, c.w, 1, 0, 0, 0);
        object.extendBBox(box);
        EXPECT_DOUBLE_EQ(object.getViewScale(), c.scale) << c.e << " " << c.n;
    }
}

TEST(Object, HideAndShowByIdOrForAll) {
    EventWitness watch(InputMediator::getInternal());
    Object object;
    Object other;
    // A call with another object's id is ignored and raises no event. Only the object's own id or
    // -1 takes effect.
    object.hide(other.getId());
    EXPECT_TRUE(object.isVisible());
    EXPECT_EQ(watch.count(objectChangedEvent()), 0);
    object.hide(-1);
    EXPECT_FALSE(object.isVisible());
    object.show(object.getId());
    EXPECT_TRUE(object.isVisible());
    // One event for hiding and one for showing; the ignored call added none.
    EXPECT_EQ(watch.count(objectChangedEvent()), 2);
}

TEST(Object, SelectionNeedsEditOrForceAndEndsWithTheObject) {
    EventWitness watch(InputMediator::getInternal());
    // Held by pointer so that it can be destroyed halfway through, while it is the selected
    // object.
    auto plain = std::make_unique<Object>();
    Object editable;
    editable.setEditable(true);

    // Without editing allowed and without force, the request is refused and the selection stays
    // empty.
    Object::selectObject(plain.get(), false);
    EXPECT_EQ(Object::getSelectedObject(), nullptr);
    EXPECT_FALSE(plain->isSelected());
    EXPECT_EQ(watch.count(objectChangedEvent()), 0);  // nothing changed

    Object::selectObject(&editable, false);
    EXPECT_EQ(Object::getSelectedObject(), &editable);
    EXPECT_EQ(watch.count(objectChangedEvent()), 1);

    // Forced onto a non-editable object: selected, but no event.
    Object::selectObject(plain.get(), true);
    // There is a single selection for all objects, so the editable one loses it without being told
    // to let go.
    EXPECT_EQ(Object::getSelectedObject(), plain.get());
    EXPECT_TRUE(plain->isSelected());
    EXPECT_FALSE(editable.isSelected());
    EXPECT_EQ(watch.count(objectChangedEvent()), 1);

    // The selection is a static pointer. The destructor has to clear it, or it would go on
    // pointing at a deleted object.
    plain.reset();
    EXPECT_EQ(Object::getSelectedObject(), nullptr);
    // Selecting null is allowed when nothing is selected.
    Object::selectObject(nullptr, false);
    EXPECT_EQ(Object::getSelectedObject(), nullptr);
}

TEST(Object, ModifiedFlagMovesTheEditedCountOnce) {
    // The count is shared by the whole process, so the checks are relative to what other tests
    // left.
    const int before = Scene3D::getEditedCount();
    {
        Object object;
        object.setModified(true);
        // Only a change of the flag moves the count. Setting it twice adds one, otherwise the
        // single subtraction on destruction would leave the count too high.
        object.setModified(true);
        EXPECT_EQ(Scene3D::getEditedCount(), before + 1);
        Object other;
        // Up by one and down again, so only the first object is left in the count.
        other.setModified(true);
        other.setModified(false);
        EXPECT_EQ(Scene3D::getEditedCount(), before + 1);
    }
    // A modified object leaves the count when it is destroyed.
    EXPECT_EQ(Scene3D::getEditedCount(), before);
    // Never below 0.
    for (int i = 0; i <= before; ++i)
        Scene3D::countEdited(false);
    // The loop above subtracts before + 1 times. With a count of 2 it goes 1, 0 and then stays at
    // 0.
    EXPECT_EQ(Scene3D::getEditedCount(), 0);
    // Puts back what was taken away, so later tests find the count as it was.
    for (int i = 0; i < before; ++i)
        Scene3D::countEdited(true);
}

TEST(Object, AttributeTable) {
    EventWitness watch(InputMediator::getInternal());
    Object object;
    SmartValue value;
    // Attributes are addressed by number, and 7 is the degradation, read as text. Both calls
    // return 0 for success and 1 for refusal.
    ASSERT_EQ(object.getAttribute(value, 7), 0);
    EXPECT_STREQ(value.getString(), "ON");

    value.setStringRef("off");
    // The word is accepted in lower case although it reads back in capitals.
    EXPECT_EQ(object.setAttribute(value, 7), 0);
    EXPECT_EQ(object.getDegradation(), Object::OFF);
    // Refused values may print a message, which is caught here and dropped to keep the test output
    // readable.
    testing::internal::CaptureStderr();
    value.setStringRef("sideways");
    EXPECT_EQ(object.setAttribute(value, 7), 1);
    // A number in text form is no more acceptable than an unknown word, and after both the earlier
    // OFF remains.
    value.setStringRef("12");
    EXPECT_EQ(object.setAttribute(value, 7), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(object.getDegradation(), Object::OFF);

    // Attribute 0 is the wireframe flag and 1 the visibility. One is set from a byte and the other
    // from an integer, so both value types work for flags.
    value.setByte(1);
    EXPECT_EQ(object.setAttribute(value, 0), 0);
    EXPECT_TRUE(object.isWireframe());
    value.setInteger(0);
    EXPECT_EQ(object.setAttribute(value, 1), 0);
    EXPECT_FALSE(object.isVisible());
    // Three changes have been accepted by now, degradation, wireframe and visibility, but only two
    // events are seen.
    EXPECT_EQ(watch.count(objectChangedEvent()), 2);
    value.setInteger(1);
    EXPECT_EQ(object.setAttribute(value, 5), 0);  // the flag only, no event
    EXPECT_TRUE(object.respondsToPress());
    // Attribute 5 does not touch the pick mask: the object now says it responds to a press, yet
    // the press bit is still not set.
    EXPECT_EQ(object.getPickKinds(), Object::PICK_CLICK | Object::PICK_FORCED_SELECTION);
    EXPECT_EQ(watch.count(objectChangedEvent()), 2);

    EXPECT_EQ(object.getAttribute(value, 8), 1);  // "hud" is not served
    EXPECT_EQ(object.setAttribute(value, 8), 1);
    ASSERT_EQ(object.getAttribute(value, 4), 0);
    EXPECT_FALSE(value.getBool());
}

TEST(Object, AuxiliaryTextIsACopy) {
    Object object;
    std::string text = "tide gauge";
    object.setAuxiliaryText(text.c_str());
    // Changing the caller's string must not show through, so the object cannot merely keep the
    // pointer it was given.
    text[0] = 'T';
    EXPECT_STREQ(object.getAuxiliaryText(), "tide gauge");
    // Null removes the text, and the getter then returns null, not an empty string.
    object.setAuxiliaryText(nullptr);
    EXPECT_EQ(object.getAuxiliaryText(), nullptr);
}

class PlainTexture : public Clut {};

// Records the textures it is given.
class TexturedObject : public Object {
public:
    // The base version is not called, so the list shows exactly which textures were passed on, and
    // in which order.
    void applyTexture(TextureMap* texture) override { applied.push_back(texture); }
    std::vector<TextureMap*> applied;
};

TEST(Object, OwnTextureElseTheDefault) {
    PlainTexture fallback;
    PlainTexture own;
    // The slot holds the address of this pointer and not a texture, so the default can be
    // exchanged by changing the pointer alone.
    TextureMap* current = &fallback;
    TexturedObject object;
    object.setTexture(nullptr);  // no default slot yet: nothing applied
    EXPECT_TRUE(object.applied.empty());
    EXPECT_EQ(object.getTexture(), nullptr);

    Object::setDefaultTextureSlot(&current);
    object.setTexture(nullptr);
    object.setTextureById(object.getId() + 1, &own);  // not this object
    object.setTextureById(object.getId(), &own);
    // Null led to the default from the slot, the call with another id was ignored, and the
    // matching one applied the object's own texture. That leaves two entries.
    EXPECT_EQ(object.applied, (std::vector<TextureMap*>{&fallback, &own}));
    EXPECT_EQ(object.getTexture(), &own);
    EXPECT_EQ(object.getOwnTexture(), &own);
    object.disableTextures();
    EXPECT_FALSE(object.usesTextures());
    // The slot is static and points at a local variable, so it must be cleared before that
    // variable goes out of scope.
    Object::setDefaultTextureSlot(nullptr);
}

// Tells whether it was destroyed.
class WatchedObject : public Object {
public:
    // The flag is written in the destructor through this pointer, so it has to outlive the object.
    explicit WatchedObject(bool* destroyed) : destroyed(destroyed) {}
    ~WatchedObject() override { *destroyed = true; }
    bool* destroyed;
};

TEST(Object, ReloadedObjectTakesTheIdOfTheOneItReplaces) {
    bool destroyed = false;
    // A bare pointer is right here, as takeIdFrom destroys the object it is given and a smart
    // pointer would delete it twice. The id is saved first because the object cannot be asked
    // afterwards.
    auto* old = new WatchedObject(&destroyed);
    const int id = old->getId();
    Object reloaded;
    // If the two ids were equal from the start, the check after the exchange would prove nothing.
    ASSERT_NE(reloaded.getId(), id);
    reloaded.takeIdFrom(old);
    EXPECT_EQ(reloaded.getId(), id);
    EXPECT_TRUE(destroyed);
    // Were this case not caught, the object would be deleted while in use, and it is a local
    // variable besides.
    reloaded.takeIdFrom(&reloaded);  // itself: nothing happens
    EXPECT_EQ(reloaded.getId(), id);
}

TEST(Object, FindByNameAndId) {
    Object object;
    object.setName("Reef");
    // The object itself is the result of a match and null that of a miss. Names are compared with
    // their case, as "reef" shows.
    EXPECT_EQ(object.findByName("Reef"), &object);
    EXPECT_EQ(object.findByName("reef"), nullptr);
    EXPECT_EQ(object.findById(object.getId()), &object);
    EXPECT_EQ(object.findById(object.getId() + 1), nullptr);
}

}  // namespace
