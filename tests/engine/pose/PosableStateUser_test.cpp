// The user a posable state places: its attribute table, "listAttributes"
// and the ownership of its state.

#include <gtest/gtest.h>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/TranslatableState.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/engine/pose/PosableTestSupport.h"
#include "utilities/SmartValue.h"

namespace {

// Takes its table through the constructor, so a case picks how many names of a shared array count.
class AttributedUser : public ListeningUser {
public:
    AttributedUser(int count, const char* const* names) { setAttributeNames(count, names); }
};

TEST(PosableStateUser, ListAttributesJoinsTheNamesWithNewlines) {
    // One array serves the three cases and the count cuts it: 1 gives "a" alone, with no newline
    // after the last name.
    static const char* const names[] = {"a", "b", "c"};
    struct Case {
        int count;
        const char* expected;
    };
    const Case cases[] = {{0, ""}, {1, "a"}, {3, "a\nb\nc"}};
    TclInterp tcl;
    for (const Case& c : cases) {
        AttributedUser user(c.count, names);
        EXPECT_EQ(tcl.tell(user, {"listAttributes"}), TCL_OK);
        EXPECT_EQ(tcl.result(), c.expected);
    }
    AttributedUser user(3, names);
    EXPECT_EQ(tcl.tell(user, {"list"}), TCL_OK);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // and other words may follow.
    EXPECT_EQ(tcl.result().rfind("listAttributes ", 0), 0u) << tcl.result();
    EXPECT_EQ(tcl.tell(user, {"nonsense"}), TCL_ERROR);  // the tellable root answers
}

TEST(PosableStateUser, AttributesByNameAndIndex) {
    static const char* const names[] = {"depth", "speed"};
    AttributedUser user(2, names);
    EXPECT_EQ(user.getAttributeIndex("speed"), 1);
    EXPECT_EQ(user.getAttributeIndex("Speed"), -1);  // case matters
    EXPECT_STREQ(user.getAttributeName(0), "depth");
    // One past the last of two names. A bad index gives an empty string, not null, so callers may
    // compare it directly.
    EXPECT_STREQ(user.getAttributeName(2), "");
    EXPECT_STREQ(user.getAttributeName(-1), "");
    SmartValue value;
    EXPECT_EQ(user.getAttribute(value, 0), 1);  // the root handles none
    EXPECT_EQ(user.setAttribute(value, 0), 1);

    // The posable state forwards to its user.
    auto* pose = new TranslatableState(&user, "");
    // From here the user owns the pose and deletes it with itself, so the test must not.
    user.setPosableState(pose);
    EXPECT_EQ(pose->getUserAttributeCount(), 2);
    EXPECT_EQ(pose->getUserAttributeIndex("depth"), 0);
    EXPECT_STREQ(pose->getUserAttributeName(1), "speed");
}

TEST(PosableStateUser, DeletingTheUserDeletesItsState) {
    RecordingInteractor listener;
    // The listener has to be in place before the delete, as the event is sent while the user goes.
    // It lives on the stack, so it is removed again before the test ends.
    InputMediator::getInternal()->push(&listener, -1);
    auto* user = new ListeningUser();
    auto* pose = new TranslatableState(user, "");
    user->setPosableState(pose);
    // The watch turns false when the pose dies, so the check below never touches the freed
    // pointer.
    Watch<PosableStateBase> watch(pose);
    delete user;
    EXPECT_FALSE(watch);
    InputMediator::getInternal()->remove(&listener);
    ASSERT_FALSE(listener.types.empty());
    EXPECT_EQ(listener.types.back(), getPosableDeletedEventType());
}

}  // namespace
