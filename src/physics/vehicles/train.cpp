#include "physics/vehicles/train.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Train_Open() {}
void Train_Close() {}
