// Coupling types as scripts write them ("THPR", "T hpr", "l"...) and the
// running number that names couplings; `tq posable couple` and the 3-D
// window's lockTo read them.
#pragma once

struct Tcl_Interp;

// Coupling mask bits of the type letters, starting one way (0x2000000):
// T/t translation, H/h heading, P/p pitch, R/r roll, S/s scale (upper
// case absolute, lower case relative), l localized, d dynamic, + two-way,
// < reverse; blanks are skipped. Any other character appends the help
// text to the interpreter's result and answers -1. `report` has no effect.
int parseCouplingType(Tcl_Interp* interp, const char* text, bool report);

// The number of the next coupling ("Coupling_<n>"); numbers are never
// reused within a run.
int nextCouplingNumber();
