// SIGTERM (logout, shutdown, a service stopped, `kill`), SIGINT (Control-C
// in the viewer's terminal) and SIGHUP (its terminal closed) end the viewer
// through its own way out, as `tq exit` does: every movie being recorded is
// finished and put in place, then the process ends.
//
// The first signal asks for the exit, which the event loop takes at its next
// idle moment: the frame loop's, or that of a script waiting in a dialog,
// `vwait` or `update`. A script still running a second later (a recording
// sent through the console, say) ends at its next command: Tcl's
// asynchronous handlers run between commands, and the script is cancelled so
// that no `catch` keeps it going; the event loop then takes the way out. A
// user repeats Control-C exactly when nothing seems to happen: when movies
// were being recorded at the first signal (or are now), further signals join
// that request to its end, and the terminal says which movies it is
// finishing and that Control-\ (SIGQUIT) quits at once without them. Without
// a movie, a further signal a second or more after the first ends the
// process at once, as the signal's default does (for a way out that hangs);
// one within that second is the same request delivered twice (to the process
// group and again by a parent passing it on, as make does with SIGTERM). A
// signal ignored when the viewer starts (nohup, a background job of a
// script) stays ignored. SIGPIPE is ignored: output into a pipe whose reader
// has gone fails instead of ending the viewer.
//
// The handler itself only writes bytes to two pipes: one the event loop
// watches, one a thread of its own reads, which marks the asynchronous
// handler and writes the terminal's messages while the main thread is busy.
#pragma once

class ExitSignals {
public:
    // Installs the handlers and starts the thread; once, at the start of
    // the program.
    static void install();
    // Has Tcl act on the signals, from the application initialisation on
    // (a signal before it is acted on then). Nothing without install.
    static void watch();
};
