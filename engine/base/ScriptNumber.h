#ifndef ENGINE_BASE_SCRIPTNUMBER_H
#define ENGINE_BASE_SCRIPTNUMBER_H

#include <tcl.h>

// Numbers from the words of a command, checked where they enter: a word
// that is no number, not finite, or outside [low, high] leaves `value` as
// it was and sets the interpreter's result to a message naming the word
// (`name`) and what it takes. True when the value was taken.
bool scriptDouble(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
                  double& value);
bool scriptFloat(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
                 float& value);
bool scriptInt(Tcl_Interp* interp, const char* name, const char* word, long low, long high,
               int& value);

#endif
