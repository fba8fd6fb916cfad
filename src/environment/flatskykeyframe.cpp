#include "environment/flatskykeyframe.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FlatSkyKeyframe_Open() {}
void FlatSkyKeyframe_Close() {}
