#ifndef ENGINE_BASE_SCRIPTNUMBER_H
#define ENGINE_BASE_SCRIPTNUMBER_H

#include <tcl.h>

#include <string>

// Numbers from the words of a command, checked where they enter: a word
// that is no number, not finite, or outside [low, high] leaves `value` as
// it was and sets the interpreter's result to a message naming the word
// (`name`) and what it takes. True when the value was taken.
// What a number word must be: "a finite number from 0 to 100", "a finite
// number of at least 0", "a whole number from 1 to 9", or "a finite number"
// (the whole range of a float or wider is no bound worth naming). The
// refusals below say it; readers that refuse numbers in sentences of their
// own use it too.
std::string expectedNumber(double low, double high, bool whole);

bool scriptDouble(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
                  double& value);
bool scriptFloat(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
                 float& value);
bool scriptInt(Tcl_Interp* interp, const char* name, const char* word, long low, long high,
               int& value);

// The same for sub-commands that read their words as C's atof and atoi do:
// the word's leading number is taken, and a word that is no number reads
// as 0 and is taken (when 0 lies in [low, high]). A number that is not
// finite, or beyond [low, high] (what the setting's field holds, or less),
// is refused as above, naming the word; `value` stays as it was.
bool leadingDouble(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
                   double& value);
// The same for a number whose NaN means "none" (a sounding's time when the
// record carries none): "nan" is taken as NaN, an infinite number or one
// beyond [low, high] is refused as "a finite number ... or nan".
bool leadingDoubleOrNan(Tcl_Interp* interp, const char* name, const char* word, double low,
                        double high, double& value);
bool leadingFloat(Tcl_Interp* interp, const char* name, const char* word, double low, double high,
                  float& value);
bool leadingInt(Tcl_Interp* interp, const char* name, const char* word, long low, long high,
                int& value);
// Several words in a row (a colour, a position): all taken, or none when
// one is refused.
bool leadingDoubles(Tcl_Interp* interp, const char* name, const char* const* words, int count,
                    double low, double high, double* values);
bool leadingFloats(Tcl_Interp* interp, const char* name, const char* const* words, int count,
                   double low, double high, float* values);

#endif
