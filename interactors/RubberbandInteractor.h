// The rubber-band selection interactor ("zelkRubberband"); the program has
// one. It lends its box to a terrain tile and turns the keys c, h and r
// into the tile's block operations: copy, hide, restore. A plain key acts
// once and ends the selection; a key with a modifier (the control
// characters of c, h and r with Control) acts and keeps the band. With a
// scene the box is one of its objects, drawn, picked and dragged as any
// rubber band is (left out of saved scenes); a script may delete it then,
// and the next attachment makes another.
#pragma once

#include "engine/events/Interactor.h"
#include "utilities/Mortal.h"

class Object;
class RubberBandTile;

class RubberbandInteractor : public Interactor {
public:
    RubberbandInteractor();
    // Takes the box back from a tile that still holds it, then frees it
    // (or, in a scene, has the scene delete it).
    ~RubberbandInteractor() override;

    const char* className() const override { return "RubberbandInteractor"; }

    // Moves the band to the tile (null: to none); the first attachment
    // stacks the interactor on the `internal` mediator. False, with nothing
    // changed, when the tile cannot be watched (no Mortal part) or there
    // is no box to lend (the object type "RubberBandObject" is not
    // registered).
    bool setTarget(RubberBandTile* tile);
    // The tile the band is lent to; null once that tile has died.
    RubberBandTile* getTarget() const;
    // The box, made at the first attachment; null before, and once
    // deleted.
    Object* getBand() const { return band.get(); }

    // The tile is going: when the band is lent to it, it is taken back and
    // hidden now, not at the next key.
    void tileGone(RubberBandTile* tile);

    // Key-downs c, h and r while a tile holds the band (see above); every
    // other event is passed on.
    int HandleInput(int type, Event* event) override;
    // Takes the band back from the tile and hides it in every window.
    void removedFromMediator(InputMediator* mediator) override;

private:
    // The box, made when there is none; false when it cannot be.
    bool ensureBand();

    Watch<Object> band;
    // Made without a scene: the interactor frees it.
    bool ownsBand = false;
    RubberBandTile* target = nullptr;
    Watch<Mortal> targetLife;
};
