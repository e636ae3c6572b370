// GLUT started when first drawn with rather than at program start: glutInit
// opens an X connection of its own and sets up GL on it, which costs start-up
// time and memory that only the GLUT fonts and shapes need. The program's
// command line loses GLUT's options at start as before; they are kept and
// handed to glutInit when the first GLUT call comes.
#pragma once

class GlutOnDemand {
public:
    // Takes GLUT's options (-display and -geometry with their values,
    // -direct, -indirect, -iconic, -gldebug, -sync) out of the command line
    // as glutInit does, and keeps them for the deferred start. A command line
    // glutInit would refuse is handed to glutInit at once, which reports it.
    static void takeOptions(int* argc, char** argv);
    // Starts GLUT with the kept options unless it already runs; called before
    // every GLUT drawing call.
    static void ensureStarted();
};
