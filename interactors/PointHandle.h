// The point handle: the one instrument that moves the edit point of the
// selected object. Its key grabber is the input tentacle through which key
// and idle events of the `internal` mediator reach it; naming the handle
// puts the grabber's node below the handle's.
#pragma once

#include <string>

#include "engine/Interactor.h"

class InputTentacle;

class PointHandle : public Interactor {
public:
    PointHandle();
    ~PointHandle() override;

    const char* className() const override { return "PointHandle"; }

    void setName(const std::string& name) override;
    // Nothing is grabbed or edited yet: every event is left to others.
    int HandleInput(int type, Event* event) override;
    // The key grabber ("keyGrabber", keys down and up, idle events), owned
    // by the handle.
    InputTentacle* getTentacle() const { return keyGrabber; }

private:
    InputTentacle* keyGrabber;
};
