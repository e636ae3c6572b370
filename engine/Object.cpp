#include "engine/Object.h"

Object::Object() = default;

Object::~Object() = default;

int Object::perform(int argc, const char** argv, Tcl_Interp* interp) {
    return PosableStateUser::perform(argc, argv, interp);
}
