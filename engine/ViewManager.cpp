#include "engine/ViewManager.h"

ViewManager::ViewManager(Window3D* window) : PosableStateUser(nullptr), window(window) {}
