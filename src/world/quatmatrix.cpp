/*
 * Converts between rotation matrices and quaternions, and interpolates two frames by converting
 * both, slerping and converting back.
 */
#include "world/quatmatrix.h"

#include <cmath>

void QuatMatrix_FromReal32x9(Quat32* out, const Real32x9* m) {
    const float e[3][3] = {{m->m00, m->m01, m->m02}, {m->m10, m->m11, m->m12}, {m->m20, m->m21, m->m22}};
    const float trace = e[0][0] + e[1][1] + e[2][2];
    // Starts as the identity quaternion carrying the matrix's counter, so only the components each
    // branch computes change.
    Quat32 q{0, 0, 0, 1, m->nOperations};
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        // r equals 1/(4w). For the identity matrix the trace is 3, so s is 2, w is 1, and x, y and
        // z come out 0.
        const float r = 0.5f / s;
        q.x = (e[2][1] - e[1][2]) * r;
        q.y = (e[0][2] - e[2][0]) * r;
        q.z = (e[1][0] - e[0][1]) * r;
    } else {
        int32_t i = 0;
        if (e[1][1] > e[0][0]) i = 1;
        if (e[2][2] > e[i][i]) i = 2;
        // j and k are the next two axes in cyclic order, so i = 2 gives j = 0 and k = 1.
        const int32_t j = (i + 1) % 3, k = (j + 1) % 3;
        // A matrix of zeros (or worse) would take the root of a negative.
        const float s = std::sqrt(std::fmax(e[i][i] - e[j][j] - e[k][k] + 1.0f, 0.0f));
        float c[3];
        c[i] = s * 0.5f;
        // With s at zero, r is zero too, so the other three components become 0 instead of
        // dividing by zero.
        const float r = s != 0.0f ? 0.5f / s : s;
        c[j] = (e[i][j] + e[j][i]) * r;
        c[k] = (e[i][k] + e[k][i]) * r;
        q.w = (e[k][j] - e[j][k]) * r;
        q.x = c[0];
        q.y = c[1];
        q.z = c[2];
    }
    *out = q;
}

void QuatMatrix_ToReal32x9(Real32x9* out, const Quat32* q) {
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = Real32x9{1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z,     2 * x * z + 2 * w * y,
                    2 * x * y + 2 * w * z,     1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x,
                    2 * x * z - 2 * w * y,     2 * y * z + 2 * w * x,     1 - 2 * x * x - 2 * y * y,
                    q->nOperations};
}

void QuatMatrix_Slerp(Real32x9* out, const Real32x9* a, const Real32x9* b, float t) {
    Quat32 qa, qb;
    QuatMatrix_FromReal32x9(&qa, a);
    QuatMatrix_FromReal32x9(&qb, b);
    Quat32 q = qa;  // the interpolation writes the four components only
    Quat32_SLERP(&q, &qa, &qb, t);
    QuatMatrix_ToReal32x9(out, &q);
}
