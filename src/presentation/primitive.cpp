#include "presentation/primitive.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Primitive_Open() {}
void Primitive_Close() {}
