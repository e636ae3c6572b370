// Running a command made of words as a Tcl list, so that no word (a name or
// text taken from a file) is ever substituted or split.
#pragma once

#include <tcl.h>

#include <initializer_list>
#include <string>

// Evaluates the words as one command at global level; answers Tcl's code.
inline int evalWordList(Tcl_Interp* tcl, std::initializer_list<std::string> words) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    for (const std::string& word : words)
        Tcl_ListObjAppendElement(nullptr, list,
                                 Tcl_NewStringObj(word.data(), static_cast<int>(word.size())));
    const int code = Tcl_EvalObjEx(tcl, list, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(list);
    return code;
}
