// The X display lost (its server ended, the connection dropped): Xlib
// ends the process there, and Tcl's exit never runs. Before it does, every
// movie being recorded is finished and put in place, as every other way
// out does.
#pragma once

class DisplayLoss {
public:
    // Installs the handler Xlib calls when a display is lost; once Tk has
    // opened its display (the application initialisation).
    static void watch();
};
