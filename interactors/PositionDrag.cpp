/*
 * A button-1 press freezes the view it landed in and notes the pointer; each motion then shifts
 * that view by the pixels moved since the last event, and the release or "break" thaws it through
 * reset(). The freeze lasts as long as `pose` is held, so a view that lives gets one thaw for its
 * freeze.
 */
#include "interactors/PositionDrag.h"

#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/view/Window3D.h"
#include "interactors/ViewSteps.h"

PositionDrag::PositionDrag() : Interactor("positionDrag", 1) {}

PositionDrag::~PositionDrag() { reset(); }

void PositionDrag::reset() {
    if (PosableStateBase* held = pose.get())
        held->freeze(false);
    startX = startY = -1.0f;
    pose.reset();
}

int PositionDrag::HandleInput(int type, Event* event) {
    if (type & EventCode::User) {
        if (type == BREAK_EVENT)
            reset();
        return 0;
    }
    if (!event || !(type & EventCode::FromWindow))
        return 0;
    if (type & EventCode::Button1) {
        if (type & EventCode::Down) {
            Window3D* window = asWindow3D(dynamic_cast<ToglWindow*>(event->source.get()));
            PosableStateBase* view = window ? window->getPoseState() : nullptr;
            if (!view)
                return 0;
            // Comes before the new view is stored: it thaws what an earlier press without a
            // release still holds, and would drop the new view if it ran later.
            reset();
            pose = view;
            view->freeze(true);
            startX = static_cast<float>(event->x);
            startY = static_cast<float>(event->y);
            return 1;
        }
        if (type & EventCode::Up) {
            reset();
            return 1;
        }
        return 0;
    }
    if (!(type & EventCode::Motion))
        return 0;
    if (startX < 0.0f && startY < 0.0f)
        return 0;
    PosableStateBase* view = pose.get();
    if (!view) {
        // The view went away under the drag: let go.
        reset();
        return 0;
    }
    const float x = static_cast<float>(event->x);
    const float y = static_cast<float>(event->y);
    float k = 0.0f;
    if (viewsteps::worldStep(view, 0.001, k)) {
        float pitch = 0.0f, heading = 0.0f;
        viewsteps::pitchHeading(view, pitch, heading);
        const float h = heading * static_cast<float>(M_PI / 180.0);
        const float c = std::cos(pitch * static_cast<float>(M_PI / 180.0));
        // Stretches vertical movement by the pitch: at 90 degrees f is 1, at 0 degrees with k =
        // 0.5 it is 0.6 / 0.5 + 1 = 2.2.
        const float f = 0.6f * c * c / k + 1.0f;
        const float dx = x - startX;
        const float dy = (y - startY) * f;
        // At heading 0, 10 pixels to the right shift x by -10 * k; at heading 90 they shift y by
        // 10 * k.
        view->offsetPositionXYZ((-dx * std::cos(h) + dy * std::sin(h)) * k,
                                (dx * std::sin(h) + dy * std::cos(h)) * k, 0.0,
                                PoseMask::CURRENT | PoseMask::X | PoseMask::Y);
    }
    // Moves on even when no step was found, so that the next motion does not jump by the skipped
    // pixels.
    startX = x;
    startY = y;
    return 1;
}
