#include "presentation/sounddefgraph.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefGraph_Open() {}
void SoundDefGraph_Close() {}
