#include "objects/generator.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Generator_Open() {}
void Generator_Close() {}
