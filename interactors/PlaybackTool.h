// The playback tool ("playback", key >): plays a session back. Activated
// while the recorder is idle it opens "demo.tcl" in the working folder;
// its first event then runs the whole playback. While a playback runs it
// keeps the recorder's own keys from the tools below it and moves the
// system pointer along the replayed pointer events. The recorder makes one
// of its own for a playback started without the palette.
#pragma once

#include "interactors/Tool3D.h"

class SessionRecorder;

class PlaybackTool : public Tool3D {
public:
    explicit PlaybackTool(SessionRecorder* recorder);

    const char* className() const override { return "PlaybackTool"; }
    const char* getLabel() const override { return "Playback"; }

    // Recording: refused (-1), since the tool would stay on for good and
    // keep * from the recording tool. Playing: marks the tool started, 1.
    // Idle: opens "demo.tcl"; 1 when it opened, -1 when it did not.
    int activate() override;
    // Not started: runs the playback, raises "break" on the `internal`
    // mediator and leaves (-1). Started: swallows '*' and '>' key presses
    // of the user and follows pointer events with the system pointer.
    int HandleInput(int type, Event* event) override;

    bool isStarted() const { return started != 0; }

private:
    SessionRecorder* recorder;
    int started = 0;
};
