// SIGTERM (logout, shutdown, a service stopped, `kill`), SIGINT (Control-C
// in the viewer's terminal) and SIGHUP (its terminal closed) end the viewer
// through its own way out, as `tq exit` does: every movie being recorded is
// finished and put in place, then the process ends. The handler itself
// only writes a byte to a pipe, which Tcl's event loop watches; the loop
// then asks for the exit. A further signal, a second or more after the
// first, ends the process at once, as the signal's default does (for a way
// out that hangs); one within that second is the same request delivered
// twice (to the process group and again by a parent passing it on, as
// make does with SIGTERM). A signal ignored when the viewer starts (nohup,
// a background job of a script) stays ignored. SIGPIPE is ignored: output
// into a pipe whose reader has gone fails instead of ending the viewer.
#pragma once

class ExitSignals {
public:
    // Installs the handlers; once, at the start of the program.
    static void install();
    // Has Tcl's event loop act on the signals, from the application
    // initialisation on (a signal before it is acted on then). Nothing
    // without install.
    static void watch();
};
