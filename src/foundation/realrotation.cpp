// Rotation matrices and quaternions: creation from angles and axes, counted
// products that return to an exact rotation, angle extraction, inversion and
// interpolation.
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/ldebug.h"
#include "foundation/real.h"

namespace {

// Sine and cosine of one angle, so each creation function evaluates both once.
struct SinCos {
    float s;
    float c;
};

// Both are taken in double with the library functions and then rounded to float; the tables that
// Real_Open fills are not used. An exact right angle therefore gives no exact zero: the float
// nearest π/2 has a cosine of about −4.371139e-8.
SinCos SinCosOf(float angle) {
    const double a = static_cast<double>(angle);
    return {static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a))};
}

// Reorthonormalize reads only rows 0 and 2 and rebuilds row 1, so row 1 needs no accessor.
Real32x3 Row0(const Real32x9& m) { return {m.m00, m.m01, m.m02}; }
Real32x3 Row2(const Real32x9& m) { return {m.m20, m.m21, m.m22}; }

// A null row stays as it is.
Real32x3 NormalizedRow(Real32x3 v) {
    const float len = Real32x3_Len(&v);
    // Only an exactly zero length is passed over; any other length, however small, is divided out.
    if (len != 0.0f) {
        const float f = 1.0f / len;
        v.x *= f;
        v.y *= f;
        v.z *= f;
    }
    return v;
}

// Rows back to unit length and mutually perpendicular, keeping row 0's
// direction and the plane of rows 0 and 2.
void Reorthonormalize(Real32x9* m) {
    // Row 0 keeps its direction. Row 2 only helps give the direction of row 1 = r2 × r0, so its
    // old length does not matter, and row 2 is then rebuilt as r0 × r1. Example: rows (2,0,0),
    // anything, (0,0,3) give r0 = (1,0,0), r1 = (0,3,0) → (0,1,0), n2 = (0,0,1), the identity.
    // When row 2 is parallel to row 0, r1 is null, and rows 1 and 2 both come out null.
    const Real32x3 r0 = NormalizedRow(Row0(*m));
    const Real32x3 r2 = Row2(*m);
    Real32x3 r1;
    Real32x3_CrossProduct(&r1, &r2, &r0);
    r1 = NormalizedRow(r1);
    Real32x3 n2;
    Real32x3_CrossProduct(&n2, &r0, &r1);
    n2 = NormalizedRow(n2);
    // All three rows are computed before m is written. The counter is left alone: callers either
    // reset it or pass a record whose counter is already 0.
    m->m00 = r0.x;
    m->m01 = r0.y;
    m->m02 = r0.z;
    m->m10 = r1.x;
    m->m11 = r1.y;
    m->m12 = r1.z;
    m->m20 = n2.x;
    m->m21 = n2.y;
    m->m22 = n2.z;
}

// Counter of a product: both factors' counts plus one, in 64 bits so that
// counts read from files cannot wrap into a product that never renormalises.
int64_t ProductCount(int32_t a, int32_t b) { return int64_t{a} + int64_t{b} + 1; }

// A count that stays at or under the limit, stored back in 32 bits.
int32_t StoredCount(int64_t n) {
    // Multiply stores a count here only when it is at most 1000, so the cast keeps it. The lower
    // bound applies to negative counts, for example INT32_MIN + INT32_MIN + 1 = −4294967295, which
    // is stored as INT32_MIN.
    return n < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                    : static_cast<int32_t>(n);
}

// atan2 of a pair that must not be (0, 0).
double Atan2Defined(double a, double b) {
    // Negative zeros compare equal to 0.0, so (−0, 0) is caught as well; Real32x9_HasDefinedAngles
    // lets callers test for this case first.
    if (a == 0.0 && b == 0.0) {
        LDebug_Fatal("Atan2 undefined in origo");
    }
    return std::atan2(a, b);
}

float AngleInTurn(double angle) {
    // atan2 returns a value in [−π, π], and negative values are moved up by REAL64_2PI. Example:
    // −π/2 + 2π = 4.712388980384692, stored as 4.712389f. A result of −0.0 is not below zero, so
    // it stays −0.0.
    if (angle < 0.0) {
        angle += REAL64_2PI;
    }
    return static_cast<float>(angle);
}

}  // namespace

// Rx: rows (1,0,0), (0,c,−s), (0,s,c). A positive alpha turns local +Y toward +Z, since Rx·(0,1,0)
// = (0, c, s).
void Real32x9_CreateAlpha(Real32x9* out, float alpha) {
    const SinCos t = SinCosOf(alpha);
    *out = {1.0f, 0.0f, 0.0f, 0.0f, t.c, -t.s, 0.0f, t.s, t.c, 0};
}

void Real32x9_CreateBeta(Real32x9* out, float beta) {
    const SinCos t = SinCosOf(beta);
    *out = {t.c, 0.0f, t.s, 0.0f, 1.0f, 0.0f, -t.s, 0.0f, t.c, 0};
}

// Rz: Rz·(1,0,0) = (c, s, 0), so a positive gamma turns +X toward +Y (the heading).
void Real32x9_CreateGamma(Real32x9* out, float gamma) {
    const SinCos t = SinCosOf(gamma);
    *out = {t.c, -t.s, 0.0f, t.s, t.c, 0.0f, 0.0f, 0.0f, 1.0f, 0};
}

void Real32x9_Create(Real32x9* out, float alpha, float beta, float gamma) {
    // Built as two counted products so that the elements (signed zeros
    // included) and the counter are those of Rz·Ry·Rx.
    Real32x9 rz, ry, rx, zy;
    // Each factor has counter 0, so the two products give (0 + 0 + 1) + 0 + 1 = 2, the counter
    // real.h documents.
    Real32x9_CreateGamma(&rz, gamma);
    Real32x9_CreateBeta(&ry, beta);
    Real32x9_CreateAlpha(&rx, alpha);
    Real32x9_Multiply(&zy, &rz, &ry);
    Real32x9_Multiply(out, &zy, &rx);
}

// A scale, not a rotation, with counter 0. Once a product chain's counter passes the limit,
// Reorthonormalize brings rows back to unit length and so drops the scale.
void Real32x9_CreateDiagonal(Real32x9* out, float a, float b, float c) {
    *out = {a, 0.0f, 0.0f, 0.0f, b, 0.0f, 0.0f, 0.0f, c, 0};
}

void Real32x9_CreateRotationAroundAxis(Real32x9* out, const Real32x3* axis, float angle) {
    // The unit quaternion (axis·sin(θ/2), cos(θ/2)) is built first, then expanded into a matrix.
    // The axis is taken to be unit length. Example: axis (0,0,1) and angle π/2 give z = w ≈
    // 0.7071, so m00 = 1 − 2z² ≈ 0, m01 = −2zw ≈ −1 and m10 ≈ 1, which is Rz(π/2).
    const SinCos t = SinCosOf(angle * 0.5f);
    const float x = t.s * axis->x;
    const float y = t.s * axis->y;
    const float z = t.s * axis->z;
    const float w = t.c;
    *out = {1.0f - 2.0f * y * y - 2.0f * z * z,
            2.0f * x * y - 2.0f * z * w,
            2.0f * x * z + 2.0f * y * w,
            2.0f * x * y + 2.0f * z * w,
            1.0f - 2.0f * x * x - 2.0f * z * z,
            2.0f * y * z - 2.0f * x * w,
            2.0f * x * z - 2.0f * y * w,
            2.0f * y * z + 2.0f * x * w,
            1.0f - 2.0f * x * x - 2.0f * y * y,
            0};
}

void Real32x9_FromReal32x3(Real32x9* out, const Real32x3* d) {
    // side = (dy, −dx, 0) is horizontal and at right angles to d. When d is vertical (dx = dy =
    // 0), +Y is used instead. Example: d = (1,0,0) gives side = (0,−1,0) and up = side × d =
    // (0,0,1), and the columns (up, side, d) have determinant 1.
    Real32x3 side = {0.0f, 1.0f, 0.0f};
    if (d->x != 0.0f || d->y != 0.0f) {
        side = {d->y, -d->x, 0.0f};
        side = NormalizedRow(side);
    }
    Real32x3 up;
    Real32x3_CrossProduct(&up, &side, d);
    // Columns up, side, d.
    Real32x9 m = {up.x, side.x, d->x, up.y, side.y, d->y, up.z, side.z, d->z, 0};
    // Re-orthonormalised by rows to remove rounding. The counter is 0 from the initializer,
    // because Reorthonormalize does not touch it.
    Reorthonormalize(&m);
    *out = m;
}

void Real32x9_Orthonormalize(Real32x9* m) {
    Reorthonormalize(m);
    // Resetting the counter lets later products count again from zero.
    m->nOperations = 0;
}

void Real32x9_Multiply(Real32x9* out, const Real32x9* a, const Real32x9* b) {
    // The product goes into a local first, so out may be a or b. On the re-orthonormalising path p
    // keeps counter 0. Example: counters 600 and 400 give 1001 > 1000, so the result is
    // re-orthonormalised with counter 0; counters 500 and 400 give 901, which is stored.
    Real32x9 p = {
        a->m00 * b->m00 + a->m01 * b->m10 + a->m02 * b->m20,
        a->m00 * b->m01 + a->m01 * b->m11 + a->m02 * b->m21,
        a->m00 * b->m02 + a->m01 * b->m12 + a->m02 * b->m22,
        a->m10 * b->m00 + a->m11 * b->m10 + a->m12 * b->m20,
        a->m10 * b->m01 + a->m11 * b->m11 + a->m12 * b->m21,
        a->m10 * b->m02 + a->m11 * b->m12 + a->m12 * b->m22,
        a->m20 * b->m00 + a->m21 * b->m10 + a->m22 * b->m20,
        a->m20 * b->m01 + a->m21 * b->m11 + a->m22 * b->m21,
        a->m20 * b->m02 + a->m21 * b->m12 + a->m22 * b->m22,
        0,
    };
    const int64_t n = ProductCount(a->nOperations, b->nOperations);
    if (n > REAL32X9_MAX_OPERATIONS) {
        Reorthonormalize(&p);
    } else {
        p.nOperations = StoredCount(n);
    }
    *out = p;
}

void Real32x9_Rotate(Real32x9* out, const Real32x9* m, float alpha, float beta, float gamma) {
    Real32x9 r;
    // Pre-multiplied, so the turn is about the parent's axes. The counter becomes 2 + m + 1,
    // because Create already counts 2.
    Real32x9_Create(&r, alpha, beta, gamma);
    Real32x9_Multiply(out, &r, m);
}

void Real32x9_RotateAlpha(Real32x9* out, const Real32x9* m, float alpha) {
    Real32x9 r;
    // Post-multiplied (M·Rx), so the turn is about the object's own X axis; the counter becomes m
    // + 1. RotateBeta and RotateGamma below work the same way about the object's Y and Z axes.
    Real32x9_CreateAlpha(&r, alpha);
    Real32x9_Multiply(out, m, &r);
}

void Real32x9_RotateBeta(Real32x9* out, const Real32x9* m, float beta) {
    Real32x9 r;
    Real32x9_CreateBeta(&r, beta);
    Real32x9_Multiply(out, m, &r);
}

void Real32x9_RotateGamma(Real32x9* out, const Real32x9* m, float gamma) {
    Real32x9 r;
    Real32x9_CreateGamma(&r, gamma);
    Real32x9_Multiply(out, m, &r);
}

void Real32x9_GetAngles(const Real32x9* m, float* alpha, float* beta, float* gamma) {
    // Elements are widened to double. c = √(m00² + m10²) is |cos beta| for a rotation. Above
    // 0.0001 the usual Z·Y·X reading applies: alpha from (m21, m22), beta from (−m20, c) and gamma
    // from (m10, m00). Because c ≥ 0, beta lies in [−π/2, π/2] before AngleInTurn.
    const double m00 = m->m00;
    const double m10 = m->m10;
    const double c = std::sqrt(m00 * m00 + m10 * m10);
    double a, b, g;
    if (c > 0.0001) {
        a = Atan2Defined(m->m21, m->m22);
        b = Atan2Defined(-m->m20, c);
        g = Atan2Defined(m->m10, m->m00);
    } else {
        // Local X points straight up or down: roll and heading turn about the
        // same axis, so all of it goes to alpha.
        a = Atan2Defined(-m->m12, m->m11);
        // When c is 0 as well, beta's pair is zero only if m20 is 0 too, which cannot happen for
        // an exact rotation, where m20 is then ±1.
        b = Atan2Defined(-m->m20, c);
        g = 0.0;
    }
    *alpha = AngleInTurn(a);
    *beta = AngleInTurn(b);
    *gamma = AngleInTurn(g);
}

int32_t Real32x9_HasDefinedAngles(const Real32x9* m) {
    // The nine entries are read as consecutive floats starting at m00; real.h asserts the record
    // is 40 bytes, which is nine floats and the counter.
    const float* f = &m->m00;
    for (int32_t i = 0; i < 9; ++i)
        if (!std::isfinite(f[i])) return 0;
    // c is computed exactly as Real32x9_GetAngles computes it, so the branches match. Squares of
    // floats taken in double cannot underflow to zero, so each test below is zero only when both
    // entries are zero. Non-finite entries give 0 here even though GetAngles would not stop on
    // them.
    const double c = std::sqrt(double(m->m00) * m->m00 + double(m->m10) * m->m10);
    if (c == 0.0 && m->m20 == 0.0f) return 0;
    if (c > 0.0001) return double(m->m21) * m->m21 + double(m->m22) * m->m22 > 0.0;
    return double(m->m12) * m->m12 + double(m->m11) * m->m11 > 0.0;
}

void Real32x9_InvertSafe(Real32x9* dst, const Real32x9* src) {
    const Real32x9& s = *src;
    // Each entry is the cofactor divided by the determinant, which is the inverse transposed. For
    // a rotation det = 1 and the cofactors equal the entries, so the matrix comes back unchanged.
    // Example: diag(2,4,8) has det 64 and gives diag(0.5, 0.25, 0.125).
    const float det = s.m00 * s.m11 * s.m22 + s.m01 * s.m12 * s.m20 + s.m02 * s.m10 * s.m21 -
                      s.m00 * s.m12 * s.m21 - s.m01 * s.m10 * s.m22 - s.m02 * s.m11 * s.m20;
    // The counter goes up by one, saturating at INT32_MAX, and this result is never
    // re-orthonormalised.
    const Real32x9 r = {
        (s.m11 * s.m22 - s.m12 * s.m21) / det,
        (s.m12 * s.m20 - s.m10 * s.m22) / det,
        (s.m10 * s.m21 - s.m11 * s.m20) / det,
        (s.m02 * s.m21 - s.m01 * s.m22) / det,
        (s.m00 * s.m22 - s.m02 * s.m20) / det,
        (s.m01 * s.m20 - s.m00 * s.m21) / det,
        (s.m01 * s.m12 - s.m02 * s.m11) / det,
        (s.m02 * s.m10 - s.m00 * s.m12) / det,
        (s.m00 * s.m11 - s.m01 * s.m10) / det,
        s.nOperations == std::numeric_limits<int32_t>::max() ? s.nOperations : s.nOperations + 1,
    };
    *dst = r;
}

// ---------------------------------------------------------------------------
// Quaternions

namespace {

Quat32 AxisQuat(float angle, float ax, float ay, float az) {
    // The axis is taken as unit length, and the counter is 0. Example: alpha = π gives x = 1 and w
    // ≈ −4.37e-8, the cosine of the float nearest π/2.
    const SinCos t = SinCosOf(angle * 0.5f);
    return {t.s * ax, t.s * ay, t.s * az, t.c, 0};
}

}  // namespace

void Quat32_CreateAlpha(Quat32* out, float alpha) { *out = AxisQuat(alpha, 1.0f, 0.0f, 0.0f); }

void Quat32_CreateBeta(Quat32* out, float beta) { *out = AxisQuat(beta, 0.0f, 1.0f, 0.0f); }

void Quat32_CreateGamma(Quat32* out, float gamma) { *out = AxisQuat(gamma, 0.0f, 0.0f, 1.0f); }

void Quat32_Create(Quat32* out, float alpha, float beta, float gamma) {
    // The closed form of Qz(g)⊗Qy(b)⊗Qx(a) from half-angle sines and cosines: three SinCosOf calls
    // and no counted product. The counter is therefore 0 here, where the matrix Create gives 2.
    const SinCos a = SinCosOf(alpha * 0.5f);
    const SinCos b = SinCosOf(beta * 0.5f);
    const SinCos g = SinCosOf(gamma * 0.5f);
    *out = {a.s * b.c * g.c - a.c * b.s * g.s,
            a.s * b.c * g.s + a.c * b.s * g.c,
            a.c * b.c * g.s - a.s * b.s * g.c,
            a.c * b.c * g.c + a.s * b.s * g.s,
            0};
}

void Quat32_CreateRotationAroundAxis(Quat32* out, const Real32x3* axis, float angle) {
    *out = AxisQuat(angle, axis->x, axis->y, axis->z);
}

void Quat32_Multiply(Quat32* out, const Quat32* q1, const Quat32* q2) {
    // Hamilton product in eight multiplications.
    const float a = (q1->w + q1->x) * (q2->w + q2->x);
    // Each of a … h costs one multiplication; p gathers them with halved sums. p is a local, so
    // out may be q1 or q2.
    const float b = (q1->z - q1->y) * (q2->y - q2->z);
    const float c = (q1->w - q1->x) * (q2->y + q2->z);
    const float d = (q1->y + q1->z) * (q2->w - q2->x);
    const float e = (q1->x + q1->z) * (q2->x + q2->y);
    const float f = (q1->x - q1->z) * (q2->x - q2->y);
    const float g = (q1->w + q1->y) * (q2->w - q2->z);
    const float h = (q1->w - q1->y) * (q2->w + q2->z);
    Quat32 p = {a - (e + f + g + h) / 2.0f, c + (e - f + g - h) / 2.0f, d + (e - f - g + h) / 2.0f,
                b + (g + h - e - f) / 2.0f, 0};
    // Example: counters 1000 and 0 give 1001, so p is scaled back to unit length and keeps counter
    // 0.
    const int64_t n = ProductCount(q1->nOperations, q2->nOperations);
    if (n > REAL32X9_MAX_OPERATIONS) {
        const float len = std::sqrt(Quat32_DotProduct(&p, &p));
        // A null quaternion stays null instead of turning into NaN.
        if (len != 0.0f) {
            const float k = 1.0f / len;
            p.x *= k;
            p.y *= k;
            p.z *= k;
            p.w *= k;
        }
    } else {
        p.nOperations = StoredCount(n);
    }
    *out = p;
}

// r ⊗ q: the new turn comes after q, about the parent's axes.
void Quat32_Rotate(Quat32* out, const Quat32* q, float alpha, float beta, float gamma) {
    Quat32 r;
    Quat32_Create(&r, alpha, beta, gamma);
    Quat32_Multiply(out, &r, q);
}

void Quat32_RotateAlpha(Quat32* out, const Quat32* q, float alpha) {
    // Unlike Real32x9_RotateAlpha (M·Rx), the single-axis quaternion turns also pre-multiply, so
    // they turn about the parent's X, Y or Z axis, not the object's own.
    const Quat32 r = AxisQuat(alpha, 1.0f, 0.0f, 0.0f);
    Quat32_Multiply(out, &r, q);
}

void Quat32_RotateBeta(Quat32* out, const Quat32* q, float beta) {
    const Quat32 r = AxisQuat(beta, 0.0f, 1.0f, 0.0f);
    Quat32_Multiply(out, &r, q);
}

void Quat32_RotateGamma(Quat32* out, const Quat32* q, float gamma) {
    const Quat32 r = AxisQuat(gamma, 0.0f, 0.0f, 1.0f);
    Quat32_Multiply(out, &r, q);
}

float Quat32_DotProduct(const Quat32* a, const Quat32* b) {
    // For unit quaternions this is the cosine of half the angle between the two rotations; SLERP
    // reads it that way.
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

bool Quat32_Equal(const Quat32* a, const Quat32* b) {
    // Plain float comparison: 0.0 equals −0.0, and a NaN component never matches. q and −q stand
    // for the same rotation but compare unequal.
    return a->x == b->x && a->y == b->y && a->z == b->z && a->w == b->w;
}

void Quat32_SLERP(Quat32* out, const Quat32* q0, const Quat32* q1, float t) {
    // Near d = ±1, sin θ is close to zero, so the two 0.99999 branches blend linearly instead.
    // When d < −0.99999, q1 is nearly −q0, the same rotation, so the weight −t keeps the blend
    // near q0.
    const float d = Quat32_DotProduct(q0, q1);
    float w0, w1;
    if (d > 0.99999f) {
        w0 = 1.0f - t;
        w1 = t;
    } else if (d < -0.99999f) {
        w0 = 1.0f - t;
        w1 = -t;
    } else {
        const float e = std::fabs(d);
        // Polynomial arc cosine of e.
        const float theta =
            std::sqrt(1.0f - e) * (1.5707288f - 0.2121144f * e + 0.074261f * e * e - 0.0187293f * e * e * e);
        const float sinTheta = static_cast<float>(std::sin(static_cast<double>(theta)));
        w0 = static_cast<float>(std::sin(static_cast<double>((1.0f - t) * theta)));
        if (d < 0.0f) {
            // Negating w0 is the same as starting from −q0, which takes the shorter arc when the
            // quaternions point apart. Example: d = 0 and t = 0.5 give θ ≈ 1.5707 and w0 = w1 ≈
            // 0.7071, so the result is ≈ 0.7071·(q0 + q1).
            w0 = -w0;
        }
        w1 = static_cast<float>(std::sin(static_cast<double>(t * theta)));
        out->x = (w0 * q0->x + w1 * q1->x) / sinTheta;
        out->y = (w0 * q0->y + w1 * q1->y) / sinTheta;
        out->z = (w0 * q0->z + w1 * q1->z) / sinTheta;
        out->w = (w0 * q0->w + w1 * q1->w) / sinTheta;
        return;
    }
    // The linear blend is not renormalised, and nOperations of out is left as it was on every
    // path.
    out->x = w0 * q0->x + w1 * q1->x;
    out->y = w0 * q0->y + w1 * q1->y;
    out->z = w0 * q0->z + w1 * q1->z;
    out->w = w0 * q0->w + w1 * q1->w;
}
