// The door in the table of front ends: "door", the show to a caller on standard input and output
// (a board that runs the door on the caller's connection) or, with a board's DOOR32.SYS, on the
// socket the drop file names. The machine keeps to the wall clock; no sound is played.
#pragma once

#include "frontends/front_end.h"

namespace frontends::door {

FrontEndKind doorFrontEnd();

}  // namespace frontends::door
