/*
 * Lends one box to one terrain tile at a time and turns key-downs into calls on that tile.
 * setTarget() makes the box, moves it between tiles and stacks the interactor; a plain key, or
 * removal from the mediator, takes it back. The raw `target` is only called through getTarget(),
 * which checks `targetLife` first, so a set `target` with a dead watch means the tile died holding
 * the box.
 */
#include "interactors/RubberbandInteractor.h"

#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "interactors/RubberBandTile.h"

RubberbandInteractor::RubberbandInteractor() : Interactor("zelkRubberband", 1) {}

// The tile gives the box up before the box goes, or it would keep a pointer to a deleted object.
RubberbandInteractor::~RubberbandInteractor() {
    if (RubberBandTile* tile = getTarget())
        tile->setRubberBand(nullptr);
    target = nullptr;
    Object* box = band.get();
    band.reset();
    if (!box)
        return;
    if (ownsBand)
        box->release();
    else
        box->markForDeletion();
}

bool RubberbandInteractor::ensureBand() {
    if (band)
        return true;
    // The box is a scene object of its own type, made at first use (and
    // again after a script deleted it).
    Object* box = ObjectTypeRegistry::create("RubberBandObject");
    if (!box)
        return false;
    Scene3D* scene = Scene3D::instance();
    ownsBand = scene == nullptr;
    if (scene) {
        box->setName("zelkRubberband");
        box->setLeftOutOfScenes(true);
        box->excludeFromGuiList();
        scene->AddObject(box, nullptr);
    }
    band = box;
    return true;
}

RubberBandTile* RubberbandInteractor::getTarget() const {
    return targetLife.alive() ? target : nullptr;
}

bool RubberbandInteractor::setTarget(RubberBandTile* tile) {
    auto* life = dynamic_cast<Mortal*>(tile);
    if (tile && !life)
        return false;
    // Both refusals come before the old tile loses the box, so a failed call changes nothing.
    if (tile && !ensureBand())
        return false;
    if (RubberBandTile* old = getTarget())
        old->setRubberBand(nullptr);
    target = tile;
    targetLife = Watch<Mortal>(life);
    if (!tile)
        return true;
    tile->setRubberBand(band.get());
    InputMediator* internal = InputMediator::getInternal();
    // Lending runs the tile's code, so the target is looked up again; the count keeps a move from
    // tile to tile from stacking the interactor twice.
    if (getTarget() && internal->countEntries(this) == 0)
        internal->push(this, -1);
    return true;
}

// Compares addresses and calls nothing on the tile, so it also works while the tile is being
// destroyed.
void RubberbandInteractor::tileGone(RubberBandTile* tile) {
    if (!tile || tile != target)
        return;
    target = nullptr;
    targetLife.reset();
    if (Object* box = band.get())
        box->hide(-1);
}

int RubberbandInteractor::HandleInput(int type, Event* event) {
    if ((type & EventCode::User) || !(type & EventCode::KeyDown) || !event)
        return 0;
    RubberBandTile* tile = getTarget();
    if (!tile) {
        if (target) {
            // The tile died holding the band: nothing of it is called again.
            target = nullptr;
            if (Object* box = band.get())
                box->hide(-1);
        }
        return 0;
    }
    auto c = static_cast<unsigned char>(event->data.asInt() & 0xFF);
    const int state = event->modifier.asInt();
    const bool modified = (state & 0xFFE3) != 0 || (state & 0xFFE4) != 0;
    // Control characters become their letters: Control-C is 3, and 3 + 0x60 is 0x63, 'c'.
    if (modified)
        c = static_cast<unsigned char>(c + 0x60);
    // The tile's operation may lead to this interactor being let go, and its members are still
    // used afterwards.
    KeepAlive keep(this);
    switch (c) {
    case 'c': tile->copySelection(); break;
    case 'h': tile->hideSelection(); break;
    case 'r': tile->restoreSelection(); break;
    default: return 0;
    }
    if (modified)
        return 0;
    // The tile lets go here; the -1 then takes the interactor off the mediator, where
    // removedFromMediator() hides the box.
    setTarget(nullptr);
    return -1;
}

void RubberbandInteractor::removedFromMediator(InputMediator*) {
    if (RubberBandTile* tile = getTarget())
        tile->setRubberBand(nullptr);
    // Off the mediator the band is lent to nobody: the next attachment
    // stacks the interactor again.
    target = nullptr;
    targetLife.reset();
    if (Object* box = band.get())
        box->hide(-1);
}
