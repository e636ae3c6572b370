// The program's one list of animator kinds, registered at start-up in
// their fixed order: the order of `tq animator types`. A new kind joins the
// list in its place; nothing registers during static initialisation.
#pragma once

namespace AnimatorTypes {

// Registers every kind once; later calls do nothing.
void registerAll();

}  // namespace AnimatorTypes
