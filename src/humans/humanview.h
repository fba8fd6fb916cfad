// First-person view body.
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"

void HumanView_Open();
void HumanView_Close();

void HumanView_GetViewPosition(Real64x3* out, const QTask* view);
void HumanView_GetViewOrientation(Real32x9* out, const QTask* view);

// The view shows the position and orientation instead of the body's own, until cleared.
void HumanView_OverrideView(QTask* view, const Real64x3* position, const Real32x9* orientation);
void HumanView_ClearOverrideView(QTask* view);
void HumanView_DisableZoomMode(QTask* view);
// The view body of the human with the view model; null when none is made.
QTask* HumanView_New(QTask* human, const char* viewModel);
// The view follows its body's teleport at once; a null view is ignored.
void HumanView_PopPosition(QTask* view);
