// The tool palette's filing and key handling, on a mediator of its own:
// one tool a key, keys from 0 to 127 only, a tool stacked once however its
// key arrives, and picking off exactly while a pointer tool is on.

#include <gtest/gtest.h>

#include <string>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "interactors/PickInteractor.h"
#include "interactors/RulerTool.h"
#include "interactors/Tool3DPallette.h"
#include "utilities/DottedAddress.h"

namespace {

// A tool on any key, for the palette's bounds.
class PaletteProbeTool : public Tool3D {
public:
    explicit PaletteProbeTool(int code) : Tool3D("") { key = code; }
    const char* getLabel() const override { return "Probe"; }
};

int paletteKey(Interactor* to, int code, int type = EventCode::KeyDown) {
    Event event(EventCode::FromWindow | type | 1);
    event.data = code;
    return to->HandleInput(event.type, &event);
}

TEST(Tool3DPallette, FilesOneToolAKeyAndOnlyKeysBelow128) {
    InputMediator stack(0);
    Tool3DPallette palette(&stack);
    RulerTool first, second;
    EXPECT_EQ(palette.addTool(&first), 0);
    EXPECT_EQ(palette.addTool(&second), 1);  // the key holds a tool
    EXPECT_EQ(palette.toolAt('r'), &first);
    EXPECT_EQ(palette.addTool(nullptr), 0);  // a separator files nothing
    for (int code : {128, 200, 0xFF1B, -1}) {
        SCOPED_TRACE(code);
        PaletteProbeTool outside(code);
        EXPECT_EQ(palette.addTool(&outside), 1);
        EXPECT_EQ(paletteKey(&palette, code), 0);
    }
    PaletteProbeTool last(127);
    EXPECT_EQ(palette.addTool(&last), 0);
    // A named tool's node goes below the program's palette.
    ASSERT_NE(first.getAddress(), nullptr);
    const std::string full = first.getAddress()->getFullName();
    EXPECT_EQ(full.substr(full.rfind("toolPallette")), "toolPallette.ruler");
    // A tool that dies leaves its key free.
    {
        PaletteProbeTool brief('k');
        EXPECT_EQ(palette.addTool(&brief), 0);
    }
    EXPECT_EQ(palette.toolAt('k'), nullptr);
    EXPECT_EQ(paletteKey(&palette, 'k'), 0);
}

TEST(Tool3DPallette, AToolIsStackedOnceAndPickingIsOffWhileItIsOn) {
    InputMediator stack(0);
    Tool3DPallette palette(&stack);
    RulerTool ruler;
    ASSERT_EQ(palette.addTool(&ruler), 0);
    PickInteractor::pickingEnabled = true;
    EXPECT_EQ(paletteKey(&palette, 'q'), 0);
    EXPECT_EQ(paletteKey(&palette, 'r', EventCode::KeyUp), 0);
    EXPECT_EQ(paletteKey(&palette, 'r'), 1);
    EXPECT_EQ(stack.countEntries(&ruler), 1);
    EXPECT_TRUE(ruler.isActive());
    EXPECT_FALSE(PickInteractor::pickingEnabled);
    // Its key past it (straight to the palette) does not stack it again;
    // through the mediator the tool swallows it.
    EXPECT_EQ(paletteKey(&palette, 'r'), 1);
    EXPECT_EQ(stack.countEntries(&ruler), 1);
    EXPECT_EQ(paletteKey(&stack, 'r'), 1);
    // "break" ends it, and picking is on again.
    stack.trigger(BREAK_EVENT);
    EXPECT_EQ(stack.countEntries(&ruler), 0);
    EXPECT_FALSE(ruler.isActive());
    EXPECT_TRUE(PickInteractor::pickingEnabled);
    // A tool destroyed while on gives picking back too.
    {
        RulerTool brief;
        brief.activate();
        EXPECT_FALSE(PickInteractor::pickingEnabled);
    }
    EXPECT_TRUE(PickInteractor::pickingEnabled);
}

}  // namespace
