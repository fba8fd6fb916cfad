#include "presentation/sprite3d.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Sprite3D_Open() {}
void Sprite3D_Close() {}
