#include "interactors/RulerTool.h"

#include "engine/events/Event.h"
#include "engine/view/Window3D.h"
#include "ledgerline/Logger.h"

RulerTool::RulerTool() : Tool3D("ruler") { key = 'r'; }

int RulerTool::HandleInput(int type, Event* event) {
    if (const int answer = Tool3D::HandleInput(type, event))
        return answer;
    if (type & EventCode::User)
        return 0;
    if (!event || !(type & EventCode::Button1) || !(type & EventCode::Down))
        return 0;
    Window3D* window = asWindow3D(dynamic_cast<ToglWindow*>(event->source.get()));
    if (!window)
        return -1;
    double world[3];
    if (!window->eventToWorld(event, world, nullptr, true))
        return -1;
    theLog() << "No ruler post placed at " << world[0] << " " << world[1] << " " << world[2]
             << ": ruler posts are not available in this build" << complete;
    return -1;
}
