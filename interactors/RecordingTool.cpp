/*
 * Ties a session recorder to the tool's life on the mediator: activate() starts the recording, the
 * key * stops it through isTriggerEvent(), and space switches between pause and record. The base's
 * activate() is not called, so picking stays on and `active` stays false.
 */
#include "interactors/RecordingTool.h"

#include "engine/events/Event.h"
#include "engine/view/SessionRecorder.h"

RecordingTool::RecordingTool(SessionRecorder* recorder) : Tool3D("recorder"), recorder(recorder) {
    key = '*';
}

int RecordingTool::activate() {
    if (!recorder || (recorder->getState() & SessionRecorder::PLAYING))
        return -1;
    return recorder->record("test.tcl") == 0 ? 1 : -1;
}

bool RecordingTool::isTriggerEvent(int type, Event* event) {
    if (!(type & EventCode::KeyDown) || (type & EventCode::User) || !event ||
        event->data.asInt() != key)
        return false;
    if (recorder)
        recorder->stop();
    return true;
}

int RecordingTool::HandleInput(int type, Event* event) {
    if (const int answer = Tool3D::HandleInput(type, event))
        return answer;
    if (!event || event->synthetic)
        return 0;
    // The states are compared whole, since a paused recorder still has RECORDING set; in any other
    // state space does nothing.
    if ((type & EventCode::KeyDown) && !(type & EventCode::User) && event->data.asInt() == ' ' &&
        recorder) {
        if (recorder->getState() == SessionRecorder::RECORDING)
            recorder->pause();
        else if (recorder->getState() == (SessionRecorder::RECORDING | SessionRecorder::PAUSED))
            recorder->record();
    }
    return 0;
}
