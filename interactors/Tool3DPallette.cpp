#include "interactors/Tool3DPallette.h"

#include <tcl.h>

#include <string>
#include <vector>

#include "engine/base/TclWordList.h"
#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/view/ToglWindow.h"
#include "interactors/Tool3D.h"

Tool3DPallette::Tool3DPallette(InputMediator* mediator)
    : Interactor("toolPallette", 1), tools(new Watch<Tool3D>[KEYS]), mediator(mediator) {}

Tool3DPallette::~Tool3DPallette() { delete[] tools; }

Tool3DPallette* Tool3DPallette::instance() {
    static Tool3DPallette* palette = new Tool3DPallette(InputMediator::getInternal());
    return palette;
}

Tool3D* Tool3DPallette::toolAt(int key) const {
    return key >= 0 && key < KEYS ? tools[key].get() : nullptr;
}

int Tool3DPallette::HandleInput(int type, Event* event) {
    if (!enabled || !event || (type & EventCode::User) || !(type & EventCode::KeyDown))
        return 0;
    Tool3D* tool = toolAt(event->data.asInt());
    if (!tool)
        return 0;
    // A tool already on (its key reached the palette past it) is not
    // stacked twice: one "break" or Escape must end it.
    InputMediator* target = mediator.get();
    if (target && target->countEntries(tool) > 0)
        return 1;
    Watch<Tool3D> alive(tool);
    const int answer = tool->activate();
    if (answer == -1)
        return 1;
    target = mediator.get();
    if (alive && target)
        target->push(tool, -1);
    return answer;
}

void Tool3DPallette::announce(Tool3D* tool) {
    ToglWindow* main = window.get();
    Tcl_Interp* tcl = main ? ToglWindow::getMainInterp() : nullptr;
    // A GUI without the procedure shows no palette.
    Tcl_CmdInfo info;
    if (!tcl || !Tcl_GetCommandInfo(tcl, "addTool", &info))
        return;
    std::vector<std::string> words{"addTool"};
    if (tool) {
        words.emplace_back(tool->getLabel());
        words.emplace_back(1, static_cast<char>(tool->getKey()));
    }
    // The GUI's errors go to its background-error handler.
    if (evalWordList(tcl, words) != TCL_OK)
        Tcl_BackgroundException(tcl, TCL_ERROR);
    Tcl_ResetResult(tcl);
}

int Tool3DPallette::addTool(Tool3D* tool) {
    if (tool) {
        const int key = tool->getKey();
        // The keys index 128 slots: any other key is refused.
        if (key < 0 || key >= KEYS || tools[key])
            return 1;
        tools[key] = tool;
    }
    announce(tool);
    return 0;
}

int Tool3DPallette::setWindow(ToglWindow* main) {
    window = main;
    for (int key = 0; key < KEYS; ++key)
        if (Tool3D* tool = tools[key].get())
            announce(tool);
    return 0;
}
