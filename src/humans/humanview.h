// First-person view body.
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"

void HumanView_Open();
void HumanView_Close();

void HumanView_GetViewPosition(Real64x3* out, const QTask* view);
void HumanView_GetViewOrientation(Real32x9* out, const QTask* view);
