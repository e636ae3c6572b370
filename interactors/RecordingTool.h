// The recording tool ("recorder", key *): records the session to
// "test.tcl" in the working folder until * is pressed again or "break"
// comes; space pauses and resumes (and still reaches the interactors
// below). Escape does not end it.
#pragma once

#include "interactors/Tool3D.h"

class SessionRecorder;

class RecordingTool : public Tool3D {
public:
    explicit RecordingTool(SessionRecorder* recorder);

    const char* className() const override { return "RecordingTool"; }
    const char* getLabel() const override { return "Record"; }
    // Refused while a session plays or when recording cannot start.
    int activate() override;
    // Its own key stops the recorder and ends the tool.
    bool isTriggerEvent(int type, Event* event) override;
    int HandleInput(int type, Event* event) override;

private:
    SessionRecorder* recorder;
};
