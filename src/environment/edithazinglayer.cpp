#include "environment/edithazinglayer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void EditHazinglayer_Open() {}
void EditHazinglayer_Close() {}
