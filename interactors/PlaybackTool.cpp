/*
 * Opens a recorded session and, on the next event, runs it, then follows the replay with the
 * system pointer. The call order matters: activate sets started to 0 only on the idle path, and
 * the first HandleInput after that starts the playback and takes the tool off with -1.
 */
#include "interactors/PlaybackTool.h"

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/view/SessionRecorder.h"
#include "engine/view/ToglWindow.h"

PlaybackTool::PlaybackTool(SessionRecorder* recorder) : Tool3D("playback"), recorder(recorder) {
    key = '>';
}

int PlaybackTool::activate() {
    if (!recorder)
        return -1;
    // A recording would never end under a started tool that stays on top.
    if (recorder->getState() & SessionRecorder::RECORDING)
        return -1;
    if (recorder->getState() != SessionRecorder::IDLE) {
        started = 1;
        return 1;
    }
    started = 0;
    return recorder->openPlaybackFile("demo.tcl") == 0 ? 1 : -1;
}

int PlaybackTool::HandleInput(int type, Event* event) {
    if (!started) {
        // Set before startPlayback, so an event that reaches this tool during the run does not
        // start a second playback.
        started = 1;
        if (recorder)
            recorder->startPlayback(this);
        InputMediator::getInternal()->trigger(BREAK_EVENT);
        return -1;
    }
    // Events raised by the program itself pass untouched.
    if (event && event->synthetic)
        return 0;
    if ((type & EventCode::KeyDown) && !(type & EventCode::User) && event) {
        const int pressed = event->data.asInt();
        if (pressed == '*' || pressed == getKey())
            return 1;
        return 0;
    }
    if ((type & 0x7fc0) && !(type & EventCode::User) && event) {
        // A source that is no ToglWindow, or none, leaves the pointer alone.
        if (auto* window = dynamic_cast<ToglWindow*>(event->source.get()))
            window->warpPointer(static_cast<int>(event->x), static_cast<int>(event->y));
    }
    return 0;
}
