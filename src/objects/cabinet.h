// Cabinet and drawers.
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"

void Cabinet_Open();
void Cabinet_Close();

// What the searching player asks of a cabinet: where to stand and face, how
// long the search takes (seconds), the drawer moves and the end of the search.
void Cabinet_GetActivatePosAndOrientation(QTask* cabinet, Real64x3* position, Real32x9* orientation);
float Cabinet_GetActivateTime(QTask* cabinet);
void Cabinet_OpenDrawer(QTask* cabinet);
void Cabinet_CloseDrawer(QTask* cabinet);
void Cabinet_ShutDrawer(QTask* cabinet);
void Cabinet_Searched(QTask* cabinet);
