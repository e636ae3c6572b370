/*
 * Turns the pointer's distance from the window's centre line into a zoom of the view or, when
 * vertical, of the height exaggeration. start() freezes the pressed window's pose and notes the
 * distance; each motion applies the ratio of the new distance to the last one, and reset() thaws
 * the pose. A persistent drag stays on its mediator and starts anew at a motion; the other kind
 * answers -1 at the end and is released.
 */
#include "interactors/ScaleDrag.h"

#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"

namespace {
constexpr std::uint32_t CURRENT_SCALE = PoseMask::CURRENT | PoseMask::SCALE;
}

ScaleDrag::ScaleDrag(bool persistent, bool vertical)
    : Interactor("scaleDrag", 1), persistent(persistent), vertical(vertical) {}

ScaleDrag::~ScaleDrag() { reset(); }

void ScaleDrag::reset() {
    if (PosableStateBase* held = pose.get())
        held->freeze(false);
    pose.reset();
    window.reset();
}

void ScaleDrag::removedFromMediator(InputMediator*) {
    if (!persistent)
        release();
}

// Both sides of the line count alike: in a window 800 wide, x = 600 and x = 200 both give 0.5.
float ScaleDrag::distance(Window3D* window, const Event* event) const {
    if (vertical) {
        const float half = static_cast<float>(window->getHeight()) / 2.0f;
        return std::fabs((static_cast<float>(event->y) - half) / half);
    }
    const float half = static_cast<float>(window->getWidth()) / 2.0f;
    return std::fabs((static_cast<float>(event->x) - half) / half);
}

int ScaleDrag::start(Event* event) {
    Window3D* pressed = asWindow3D(dynamic_cast<ToglWindow*>(event->source.get()));
    if (!pressed || !pressed->getPoseState())
        return 0;
    const float p = distance(pressed, event);
    // Too near the centre line (or a window without size) to scale from.
    if (!(p > 0.01f) || !std::isfinite(p))
        return 0;
    reset();
    pose = pressed->getPoseState();
    pose->freeze(true);
    window = pressed;
    startFactor = p;
    return 1;
}

int ScaleDrag::HandleInput(int type, Event* event) {
    if (type & EventCode::User) {
        if (type != BREAK_EVENT)
            return 0;
        reset();
        return persistent ? 0 : -1;
    }
    if (!event || !(type & EventCode::FromWindow))
        return 0;
    if ((type & EventCode::Button1) && (type & EventCode::Down))
        return start(event);
    if ((type & EventCode::Button1) && (type & EventCode::Up)) {
        Window3D* pressed = window.get();
        // Hands the final exaggeration to the scene, before reset() forgets the window.
        if (vertical && pressed) {
            if (Scene3D* scene = pressed->getScene())
                scene->setHeightExaggeration(pressed->getViewManager()->getHeightExaggeration());
        }
        reset();
        return persistent ? 1 : -1;
    }
    if (!(type & EventCode::Motion))
        return 0;
    if (persistent && !pose)
        return start(event);
    PosableStateBase* held = pose.get();
    if (!held) {
        reset();
        return 0;
    }
    Window3D* source = asWindow3D(dynamic_cast<ToglWindow*>(event->source.get()));
    if (!source)
        return 1;
    const float p = distance(source, event);
    // Skipped motions leave `startFactor` alone, so crossing the centre does no harm: 0.2, 0.005,
    // 0.4 scales once, by 2.
    if (!(p > 0.01f) || !std::isfinite(p))
        return 1;
    Window3D* pressed = window.get();
    ViewManager* manager = pressed ? pressed->getViewManager() : nullptr;
    if (vertical && manager)
        manager->setHeightExaggeration(manager->getHeightExaggeration() * p / startFactor);
    else
        held->scaleBy(p / startFactor, CURRENT_SCALE);
    // The ratios multiply up to the whole drag's: 0.5 to 0.25 halves the scale, and going back to
    // 0.5 doubles it again.
    startFactor = p;
    return 1;
}
