#include "engine/scene/ObjectSuccession.h"

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PosableWrapperSupport.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "utilities/DottedAddress.h"

void ObjectSuccession::add(Object* old, Object* successor) {
    if (!old || !successor || old == successor || places.count(old))
        return;
    places.emplace(old, pairs.size());
    pairs.push_back({old, successor});
}

Object* ObjectSuccession::successorOf(const Object* old) const {
    const auto found = old ? places.find(old) : places.end();
    return found == places.end() ? nullptr : pairs[found->second].successor.get();
}

void ObjectSuccession::complete(ObjectCollection* everyone) {
    // Each step may run scripts (a refreshed wrapper's listeners, a
    // thawed pose's handlers): every object is asked for again.
    for (Pair& pair : pairs) {
        Object* old = pair.old.get();
        Object* successor = pair.successor.get();
        if (!old || !successor)
            continue;
        PosableStateBase* from = old->getPosableState();
        PosableStateBase* to = successor->getPosableState();
        // Its own tie to its parent is the successor's already.
        old->releaseParentLock();
        PosableStateBase::announceSuccessor(from, to);
        if (!pair.old || !pair.successor)
            continue;
        if (auto* data = dynamic_cast<PosableWrapperSupport*>(old))
            if (auto* next = dynamic_cast<PosableWrapperSupport*>(successor))
                data->handWrappersTo(next);
        // A continuous change in progress goes on; the freezes the
        // animators hold have moved with them.
        if (pair.old && pair.successor && from && to)
            for (int held = from->getFreezeCount(); held > 0 && pair.successor; --held)
                to->freeze(true);
    }
    if (everyone) {
        std::vector<Object*> present;
        everyone->appendLiveDescendants(present);
        std::vector<Watch<Object>> watched(present.begin(), present.end());
        for (const Watch<Object>& object : watched)
            if (Object* alive = object.get())
                alive->followSuccessors(*this);
    }
    // The parts of a replaced collection (added after it) go before it,
    // which takes them along when it goes.
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
        Object* old = pair->old.get();
        Object* successor = pair->successor.get();
        if (!old)
            continue;
        if (!successor) {
            ObjectCollection::discard(old);
            continue;
        }
        // What the user hung below the old one's address (an animator, a
        // posable) hangs below the new one's; the old one's own parts go
        // with it.
        DottedAddress* at = old->getAddress();
        if (DottedAddress* to = successor->getAddress(); to && at)
            to->takeChildrenOf(at);
        successor->takeIdFrom(old);
    }
    // Each successor is listed by its id and name, and so is each new part
    // a file built inside one (a renamed layer): rows whose object goes
    // went with it.
    for (Pair& pair : pairs)
        if (Object* successor = pair.successor.get())
            if (ObjectCollection* parent = successor->getParent(); parent && parent->getListedInGui() == 1)
                successor->addToGuiList(parent->getId());
    // The objects that follow added ones (an image that clears where a
    // grid holds data) learn of the successors as of any object joining.
    Scene3D* scene = Scene3D::instance();
    for (Pair& pair : pairs)
        if (Object* successor = pair.successor.get(); successor && scene && scene->holds(successor))
            scene->objectJoined(successor);
    pairs.clear();
    places.clear();
}
