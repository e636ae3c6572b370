// Running a command made of words as a Tcl list, so that no word (a name or
// text taken from a file) is ever substituted or split.
#pragma once

#include <tcl.h>

#include <initializer_list>
#include <string>
#include <vector>

// A new list (reference count zero) with each word one element.
template <class Words>
Tcl_Obj* newWordList(const Words& words) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const std::string& word : words)
        Tcl_ListObjAppendElement(nullptr, list,
                                 Tcl_NewStringObj(word.data(), static_cast<int>(word.size())));
    return list;
}

inline Tcl_Obj* newWordList(std::initializer_list<std::string> words) {
    return newWordList<std::initializer_list<std::string>>(words);
}

// Evaluates a list built as one (never from text) as one command at global
// level; answers Tcl's code, the result or error left for the caller.
inline int evalWordList(Tcl_Interp* tcl, Tcl_Obj* list) {
    Tcl_IncrRefCount(list);
    const int code = Tcl_EvalObjEx(tcl, list, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(list);
    return code;
}

inline int evalWordList(Tcl_Interp* tcl, std::initializer_list<std::string> words) {
    return evalWordList(tcl, newWordList(words));
}

inline int evalWordList(Tcl_Interp* tcl, const std::vector<std::string>& words) {
    return evalWordList(tcl, newWordList(words));
}
