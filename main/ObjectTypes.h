// The program's one list of scene-object types, registered at start-up in
// their fixed order, as GDAL's GDALAllRegister lists its drivers: the
// order decides which of two types with one name or extension wins, and
// the order of the GUI's object menus. A new type joins the list in its
// place; nothing registers during static initialisation.
#pragma once

namespace ObjectTypes {

// Registers every type once; later calls do nothing.
void registerAll();

}  // namespace ObjectTypes
