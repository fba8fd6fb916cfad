#include "models/animrigiddyncubeobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AnimRigidDynCubeObj_Open() {}
void AnimRigidDynCubeObj_Close() {}
