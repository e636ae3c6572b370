// Name lookups shared by the `tq` sub-commands and every object command
// that names another thing. Names are dotted addresses: a leading "."
// looks up from the root, anything else relative to the given category
// node. Each answers 0 (TCL_OK) when the name was resolved and otherwise 1
// with its message appended to the interpreter's result (none without an
// interpreter).
#pragma once

struct Tcl_Interp;
class Addressable;
class DottedAddress;
class Interactor;
class Object;
class PosableStateBase;
class Window3D;

// Resolves the name relative to `relative`, then to `second` when given.
// An empty name fails without a message; with `report` clear every
// failure is silent.
int lookupAddress(Tcl_Interp* interp, const char* name, DottedAddress* relative,
                  Addressable*& item, DottedAddress* second = nullptr, bool report = true);
// The item must be a posable state; with `report` clear, any other item
// answers 0 with a null posable.
int lookupPosable(Tcl_Interp* interp, const char* name, Addressable*& item,
                  PosableStateBase*& posable, bool report, DottedAddress* relative);
// A window named by its view pose below "Posable.Window".
int lookupWindow(Tcl_Interp* interp, const char* name, Addressable*& item, Window3D*& window,
                 bool report);
// A scene object named by its pose below "Posable.Object", then "Posable".
int lookupObject(Tcl_Interp* interp, const char* name, Addressable*& item, Object*& object,
                 bool report);
// The event code of a built-in event name (through `parser`, or the main
// window without one) or of a user event type below "Event"; 7 names no
// event.
int lookupEvent(Tcl_Interp* interp, const char* name, Interactor* parser = nullptr);

// Sets the result to the list of the node's children's names, in child
// order: full dotted addresses, or addresses relative to the node.
int listAddressChildren(Tcl_Interp* interp, DottedAddress* node, bool fullNames);
