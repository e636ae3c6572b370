// The playback tool: an interactor named "playback" that plays a session
// back. Activated while the recorder is idle it opens "demo.tcl"; its first
// event then runs the whole playback. While a playback runs it keeps the
// recorder's own keys from the tools below it and moves the system pointer
// along the replayed pointer events.
#pragma once

#include "engine/events/Interactor.h"

class SessionRecorder;

class PlaybackTool : public Interactor {
public:
    explicit PlaybackTool(SessionRecorder* recorder);

    const char* className() const override { return "PlaybackTool"; }

    // The key that switches the tool on, and its label in the palette.
    int getKey() const { return '>'; }
    const char* getLabel() const { return "Playback"; }

    // Recorder busy: marks the tool started, 1. Idle: opens "demo.tcl" for
    // playback; 1 when it opened, -1 when it did not.
    int activate();
    // Not started: runs the playback, raises "break" on the `internal`
    // mediator and leaves (-1). Started: swallows '*' and '>' key presses
    // of the user and follows pointer events with the system pointer.
    int HandleInput(int type, Event* event) override;

    bool isStarted() const { return started != 0; }

private:
    SessionRecorder* recorder;
    int started = 0;
};
