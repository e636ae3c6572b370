// Everything that answers Tcl sub-commands: told the words of a command,
// it answers through the interpreter's result with a Tcl completion code.
#pragma once

#include "utilities/Mortal.h"

struct Tcl_Interp;
class DottedAddress;

class TellableInterface : public Mortal {
public:
    virtual ~TellableInterface() = default;
    // Root handling: "list", "getName", ":" chains and the two errors.
    virtual int perform(int argc, const char** argv, Tcl_Interp* interp);
    // Appends "getName list :<cmd>&<cmd>..." to the result.
    virtual int listCommands(Tcl_Interp* interp);
    virtual DottedAddress* getAddress() = 0;

    // The full dotted address of getAddress(), or "" without a node.
    const char* addressText();
};
