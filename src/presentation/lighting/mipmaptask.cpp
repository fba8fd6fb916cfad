#include "presentation/lighting/mipmaptask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MipMapTask_Open() {}
void MipMapTask_Close() {}
