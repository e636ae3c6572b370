#include "engine/Object.h"

namespace {
int nextObjectId = 0;
}

Object::Object() : id(nextObjectId++) {}

Object::~Object() = default;

int Object::perform(int argc, const char** argv, Tcl_Interp* interp) {
    return PosableStateUser::perform(argc, argv, interp);
}
