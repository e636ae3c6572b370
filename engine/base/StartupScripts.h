// The four start-up scripts stored in the program. The main window picks
// one from the command line; the application initialisation evaluates it
// before Tk sources the GUI script that it names.
#pragma once

namespace StartupScripts {
// The default script ("orb" GUI).
const char* defaultScript();
// -nav: the navigation GUI.
const char* navScript();
// -wall: the display-wall GUI.
const char* wallScript();
// -cp: the control-panel GUI.
const char* cpScript();
}  // namespace StartupScripts
