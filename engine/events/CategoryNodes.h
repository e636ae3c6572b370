// The fixed category nodes of the address tree. Each is built on first use
// with a placeholder item (so it never deletes itself) and is not attached:
// the program entry hangs them under the root in its fixed order.
#pragma once

class DottedAddress;

namespace CategoryNodes {
DottedAddress* posable();          // "Posable"
DottedAddress* posableObject();    // "Object" below "Posable" (scene root collection; may be null until the scene exists)
DottedAddress* posableWindow();    // "Window" below "Posable" (view poses)
DottedAddress* projection();       // "PROJECTION" with "UTM", "MERCATOR", "POLAR"
DottedAddress* conversion();       // "Conversion"
DottedAddress* animator();         // "Animator"
DottedAddress* coupling();         // "Coupling"
DottedAddress* interactor();       // "Interactor"
DottedAddress* interactorWindow(); // "Window" below "Interactor" (windows as interactors)
DottedAddress* handler();          // "Handler" below "Interactor"
DottedAddress* eventMediator();    // "EventMediator"
DottedAddress* event();            // "Event" (user event types)

// Records the scene root collection's node (set by the scene's constructor).
void setPosableObject(DottedAddress* node);

// Attaches every category node in the start-up order: Posable, PROJECTION,
// Conversion, Animator, Coupling, Interactor, Interactor.Window,
// EventMediator, Event, Posable.Window.
void attachToRoot();
}  // namespace CategoryNodes
