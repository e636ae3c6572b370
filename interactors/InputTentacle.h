// An interactor that lets its owner hear a chosen set of events from a
// mediator the owner itself is not stacked on: the tentacle is stacked
// instead and passes every event that matches its filter on to the owner,
// answering what the owner answers.
#pragma once

#include <cstdint>
#include <string>

#include "engine/events/Interactor.h"

class InputTentacle : public Interactor {
public:
    explicit InputTentacle(const std::string& name);
    ~InputTentacle() override;

    const char* className() const override { return "InputTentacle"; }

    // Sets the owner; when both have address nodes, the tentacle's node
    // moves below the owner's.
    void setOwner(Interactor* interactor);
    // The owner, or null when none was set or it has died since.
    Interactor* getOwner() const { return owner.get(); }
    // Replaces the event mask and whether idle events pass.
    void setFilter(std::uint32_t mask, bool passIdle);
    std::uint32_t getFilter() const { return filter; }
    bool getPassIdle() const { return passIdle; }
    // Events with this serial or an older one are never forwarded.
    void setIgnore(int serial) { ignoreSerial = serial; }
    int getIgnore() const { return ignoreSerial; }

    // Forwards a matching event to the owner and answers the owner's answer
    // (0 when nothing was forwarded). A user event matches when the filter
    // names the same user event (flag bits aside); an input event when it
    // shares a bit above the three low bits with the filter.
    int HandleInput(int type, Event* event) override;

    // owner <interactor>, filter {set | add | remove} <basic-event>,
    // ignore <serial-number>; everything else goes to the base.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;

    // Whether the event passes the serial check and the filter.
    bool passes(int type, const Event* event) const;

private:
    // Watched: the owner may die first, and another interactor may later
    // take its place in memory without becoming the owner.
    Watch<Interactor> owner;
    std::uint32_t filter = 0;
    bool passIdle = false;
    int ignoreSerial = 0;
};
