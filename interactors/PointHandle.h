// The point handle: the one instrument that moves the edit point of the
// selected object. Its key grabber is the tentacle through which key and
// idle events of the `internal` mediator reach it; naming the handle puts
// the grabber's node below the handle's.
#pragma once

#include <string>

#include "engine/Interactor.h"

class PointHandle : public Interactor {
public:
    PointHandle();
    ~PointHandle() override;

    const char* className() const override { return "PointHandle"; }

    void setName(const std::string& name) override;
    // The key grabber (named "keyGrabber"), owned by the handle.
    Interactor* getTentacle() const { return keyGrabber; }

private:
    Interactor* keyGrabber;
};
