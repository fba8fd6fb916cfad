#include "objects/cabinet.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Cabinet_Open() {}
void Cabinet_Close() {}

// STAND-IN: the cabinet's own place replaces this, which answers the origin, upright.
void Cabinet_GetActivatePosAndOrientation(QTask*, Real64x3* position, Real32x9* orientation) {
    *position = Real64x3{};
    *orientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
}
// STAND-IN: the cabinet's search time replaces this, which answers none.
float Cabinet_GetActivateTime(QTask*) { return 0.0f; }
// STAND-IN: the drawers and the search's end replace these, which do nothing.
void Cabinet_OpenDrawer(QTask*) {}
void Cabinet_CloseDrawer(QTask*) {}
void Cabinet_ShutDrawer(QTask*) {}
void Cabinet_Searched(QTask*) {}
