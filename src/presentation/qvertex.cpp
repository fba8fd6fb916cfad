#include "presentation/qvertex.h"

// STAND-IN: the module's registrations replace these empty bodies.
void QVertex_Open() {}
void QVertex_Close() {}
