// The ruler tool ("ruler", key r): the next button-1 press on a 3-D
// window's surface stands a ruler post there, relative to the scene object
// of id 0, and adds it to the window's scene.
#pragma once

#include "interactors/Tool3D.h"

class Object;

class RulerTool : public Tool3D {
public:
    RulerTool();

    const char* className() const override { return "RulerTool"; }
    const char* getLabel() const override { return "Ruler"; }
    int HandleInput(int type, Event* event) override;
    // Ready for one post.
    int activate() override;

    // Makes a post at the offset from the reference object (null: from the
    // origin); the post type hands it over when it registers.
    using PostMaker = Object* (*)(Object* reference, double x, double y, double z);
    static void setPostMaker(PostMaker maker) { postMaker = maker; }

private:
    static inline PostMaker postMaker = nullptr;
    // One post per use: the press's release finds the job done.
    bool placed = false;
};
