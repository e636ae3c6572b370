/*
 * Waits for one button-1 press, turns it into a world point and has the registered maker build a
 * post there. Once a 3-D window is pressed the tool is used up: success, a missed surface and a
 * missing post type all answer -1. The base class sees each event first, so cancelling works
 * before a post is placed.
 */
#include "interactors/RulerTool.h"

#include "engine/events/Event.h"
#include "engine/scene/Object.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/Window3D.h"
#include "ledgerline/Logger.h"

RulerTool::RulerTool() : Tool3D("ruler") { key = 'r'; }

int RulerTool::activate() {
    // The same tool object serves every use, so the last use's mark must go, or the first event
    // would end the tool.
    placed = false;
    return Tool3D::activate();
}

int RulerTool::HandleInput(int type, Event* event) {
    if (const int answer = Tool3D::HandleInput(type, event))
        return answer;
    if (placed)
        return -1;
    if (type & EventCode::User)
        return 0;
    if (!event || !(type & EventCode::Button1) || !(type & EventCode::Down))
        return 0;
    Window3D* window = asWindow3D(dynamic_cast<ToglWindow*>(event->source.get()));
    if (!window)
        return -1;
    // Taken now: finding the point may draw a frame, and events may come
    // in meanwhile.
    placed = true;
    double world[3];
    if (!window->eventToWorld(event, world, nullptr, true))
        return -1;
    Scene3D* scene = window->getScene();
    if (!postMaker || !scene) {
        theLog() << "No ruler post placed at " << world[0] << " " << world[1] << " " << world[2]
                 << ": there is no ruler post type" << complete;
        return -1;
    }
    Object* reference = scene->findObjectById(0);
    double offset[3];
    // The maker wants an offset, not a world position: a hit at x = 12 with the reference at x =
    // 10 gives 2.
    for (int axis = 0; axis < 3; ++axis)
        offset[axis] = world[axis] - (reference ? reference->getPositionAxis(axis) : 0.0);
    Object* post = postMaker(reference, offset[0], offset[1], offset[2]);
    // Its pose hangs under the scene's objects by its name.
    post->postLoad();
    scene->AddObject(post, nullptr);
    return -1;
}
