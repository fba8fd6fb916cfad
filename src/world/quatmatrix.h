// Rotation matrices to unit quaternions and back, for the smooth turning of
// objects along tracks and paths.
#pragma once

#include "foundation/real.h"

// The standard conversion: the trace branch when m00 + m11 + m22 > 0, else the
// branch of the largest diagonal element (ties to the earlier one). The counter
// is copied.
void QuatMatrix_FromReal32x9(Quat32* out, const Real32x9* m);
// The standard formulas; the counter is copied.
void QuatMatrix_ToReal32x9(Real32x9* out, const Quat32* q);
// Spherical interpolation of two frames at t, with the first frame's counter.
void QuatMatrix_Slerp(Real32x9* out, const Real32x9* a, const Real32x9* b, float t);
