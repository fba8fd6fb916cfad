#include "presentation/polylistdyncubeobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PolyListDynCubeObj_Open() {}
void PolyListDynCubeObj_Close() {}
