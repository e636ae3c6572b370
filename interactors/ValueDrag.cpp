/*
 * Turns pointer motion into changes of one float. A button 1 press records the pointer and the
 * value, and each later motion works the result out afresh from that start, so rounding does not
 * add up over a drag. The release and a break return -1 to end it.
 */
#include "interactors/ValueDrag.h"

#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"

ValueDrag::ValueDrag(float* value, float angle, float rate)
    : Interactor("valueDrag", 1), value(value), rate(rate) {
    setDirection(angle);
    if (value)
        startValue = *value;
}

void ValueDrag::setDirection(float degrees) {
    angle = degrees;
    const double radians = degrees * M_PI / 180.0;
    // The drag is dy * dirX + dx * dirY: at 0 degrees the pair is (0, 1) and only dx counts; at 90
    // it is (-1, 0), so moving up, where y falls, gives a positive drag.
    dirX = static_cast<float>(-std::sin(radians));
    dirY = static_cast<float>(std::cos(radians));
}

int ValueDrag::HandleInput(int type, Event* event) {
    if (type & EventCode::User)
        return type == BREAK_EVENT ? -1 : 0;
    if (!event || !(type & EventCode::FromWindow))
        return 0;
    if (type & EventCode::Button1) {
        if (type & EventCode::Down) {
            startX = static_cast<float>(event->x);
            startY = static_cast<float>(event->y);
            if (value)
                startValue = *value;
            return 1;
        }
        return (type & EventCode::Up) ? -1 : 0;
    }
    if (!(type & EventCode::Motion))
        return 0;
    // Truncated toward zero; a distance beyond any screen is held at a
    // billion pixels rather than overflowing the conversion.
    auto truncated = [](float v) {
        // Written negated so that NaN, which fails the comparison, also ends here instead of
        // reaching the cast.
        if (!(v > -1e9f))
            return -1000000000;
        return v > 1e9f ? 1000000000 : static_cast<int>(v);
    };
    const int dx = truncated(static_cast<float>(event->x) - startX);
    const int dy = truncated(static_cast<float>(event->y) - startY);
    float d = static_cast<float>(dy) * dirX + static_cast<float>(dx) * dirY;
    if (rate != 0.0f) {
        d *= rate;
    } else if (Window3D* window = asWindow3D(dynamic_cast<ToglWindow*>(event->source.get()))) {
        if (ViewManager* view = window->getViewManager())
            d *= static_cast<float>(view->getPixelSize());
    }
    // From 8, a drag of 10 at rate 0.5 gives 3, or 13 when additive.
    float result = additive ? startValue + d : startValue - d;
    if (nonNegative && result < 0.0f)
        result = -result;
    if (value)
        *value = result;
    if (changedFlag)
        *changedFlag = true;
    return 1;
}
