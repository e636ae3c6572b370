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

// What a call in the background leaves as the interpreter's result: an
// empty one, or the one it had before (for a call made in the middle of
// another command, whose result must survive it).
enum class ResultAfterCall { empty, previous };

// Evaluates the words for the program's own sake (a GUI notice, an event),
// with no caller to answer to: a failure goes to the script's background
// error handling, with the context line, when given, added to its error
// information.
inline void evalWordListInBackground(Tcl_Interp* tcl, Tcl_Obj* list,
                                     const char* context = nullptr,
                                     ResultAfterCall after = ResultAfterCall::empty) {
    Tcl_Preserve(tcl);
    Tcl_InterpState saved =
        after == ResultAfterCall::previous ? Tcl_SaveInterpState(tcl, TCL_OK) : nullptr;
    const int code = evalWordList(tcl, list);
    if (code != TCL_OK) {
        if (context)
            Tcl_AddErrorInfo(tcl, context);
        Tcl_BackgroundException(tcl, code);
    }
    if (saved)
        Tcl_RestoreInterpState(tcl, saved);
    else
        Tcl_ResetResult(tcl);
    Tcl_Release(tcl);
}

inline void evalWordListInBackground(Tcl_Interp* tcl, std::initializer_list<std::string> words,
                                     const char* context = nullptr,
                                     ResultAfterCall after = ResultAfterCall::empty) {
    evalWordListInBackground(tcl, newWordList(words), context, after);
}

inline void evalWordListInBackground(Tcl_Interp* tcl, const std::vector<std::string>& words,
                                     const char* context = nullptr,
                                     ResultAfterCall after = ResultAfterCall::empty) {
    evalWordListInBackground(tcl, newWordList(words), context, after);
}
