// Scalar and vector maths, colour conversions and the lookup tables.
#include "foundation/real.h"

#include <algorithm>
#include <cmath>

// Each entry's x is the sine or cosine at that step, and its y is the difference to the next
// entry, for linear interpolation.
Real32x2 Real32_avSin[REAL32_SIN_ENTRIES];
Real32x2 Real32_avCos[REAL32_SIN_ENTRIES];
// Entry i holds the arcsine of 2i/REAL32_ASIN_STEPS - 1, so entry 0 is at -1 and the last entry is
// at +1.
float Real32_avASin[REAL32_ASIN_STEPS + 1];

namespace {

// asin(t) ≈ t·P(t²)/Q(t²).
float AcosP(float z) { return 75.477394f * z - 65.9619f - 17.736614f * z * z; }
float AcosQ(float z) { return 86.47111f * z - 65.9619f - 27.202414f * z * z + z * z * z; }

float Clamp1(float x) {
    if (x < -1.0f) {
        return -1.0f;
    }
    if (x > 1.0f) {
        return 1.0f;
    }
    return x;
}

double Clamp1(double x) {
    if (x < -1.0) {
        return -1.0;
    }
    if (x > 1.0) {
        return 1.0;
    }
    return x;
}

// Hue steps beyond this many turns are reduced in one go: stepping by 360
// would take forever on a huge hue and never end on one past float precision.
constexpr float HUE_STEP_LIMIT = 360.0f * 100.0f;

float ReduceFarHue(float h) {
    if (h > -HUE_STEP_LIMIT && h < HUE_STEP_LIMIT) {
        return h;
    }
    return std::fmod(h, 360.0f);
}

// HSL and HSV share the hue: sector of the largest channel plus the offset
// within it, in sixths of a turn.
float HueSixths(float r, float g, float b, float max, float d) {
    if (r == max) {
        return (g - b) / d;
    }
    if (g == max) {
        return 2.0f + (b - r) / d;
    }
    return 4.0f + (r - g) / d;
}

// Every component times f; the in-place result of Normalize and ScaleToLength.
template <typename V, typename T>
V* Scale2(V* v, T f) {
    v->x *= f;
    v->y *= f;
    return v;
}

template <typename V, typename T>
V* Scale3(V* v, T f) {
    v->x *= f;
    v->y *= f;
    v->z *= f;
    return v;
}

bool NullVector(const Real32x3* v) { return v->x == 0.0f && v->y == 0.0f && v->z == 0.0f; }

// Cosine to angle for the two Angle forms; a non-finite quotient (only from
// non-finite or vanishing input) reads as no angle.
double AngleFromCosine(double c, double pi) {
    if (c != c) {
        return 0.0;
    }
    if (c >= 1.0) {
        return 0.0;
    }
    if (c <= -1.0) {
        return pi;
    }
    return std::acos(c);
}

}  // namespace

// ---------------------------------------------------------------------------
// Module

void Real_Open() {
    for (int32_t i = 0; i < REAL32_SIN_ENTRIES; ++i) {
        const float angle = static_cast<float>(i) * REAL32_SIN_STEP;
        Real32_avSin[i].x = static_cast<float>(std::sin(static_cast<double>(angle)));
        Real32_avCos[i].x = static_cast<float>(std::cos(static_cast<double>(angle)));
    }
    for (int32_t i = 0; i < REAL32_SIN_ENTRIES; ++i) {
        // The mask wraps the last entry to entry 0 only when REAL32_SIN_ENTRIES is a power of two.
        const int32_t next = (i + 1) & (REAL32_SIN_ENTRIES - 1);
        Real32_avSin[i].y = Real32_avSin[next].x - Real32_avSin[i].x;
        Real32_avCos[i].y = Real32_avCos[next].x - Real32_avCos[i].x;
    }
    for (int32_t i = 0; i <= REAL32_ASIN_STEPS; ++i) {
        Real32_avASin[i] =
            Real32_Asin(static_cast<float>(2 * i) / static_cast<float>(REAL32_ASIN_STEPS) - 1.0f);
    }
}

void Real_Close() {}

// ---------------------------------------------------------------------------
// Scalars

float Real32_Acos(float x) {
    // Near ±1 it uses acos(x) = asin(sqrt(1 - x²)), so the rational form always works on a small
    // argument. The clamp keeps 1 - x² from going negative: x = 1 gives z = 0 and a result of 0.
    if (x > 0.70710677f) {
        if (x > 1.0f) {
            x = 1.0f;
        }
        const float z = 1.0f - x * x;
        return std::sqrt(z) * AcosP(z) / AcosQ(z);
    }
    if (x < -0.70710677f) {
        if (x < -1.0f) {
            x = -1.0f;
        }
        const float z = 1.0f - x * x;
        // For x = -1, z is 0, so the result is exactly π.
        return REAL32_PI - std::sqrt(z) * AcosP(z) / AcosQ(z);
    }
    const float z = x * x;
    // In the middle band it uses acos(x) = π/2 - asin(x).
    return REAL32_PI_HALF - x * AcosP(z) / AcosQ(z);
}

// Clamping first means input just past ±1 from rounding gives ±π/2, not NaN; the double forms
// below do the same.
float Real32_Asin(float x) { return static_cast<float>(std::asin(static_cast<double>(Clamp1(x)))); }

float Real32_FastAsin(float x) {
    // NaN is returned as it is, before any conversion of NaN to an integer.
    if (x != x) {
        return x;
    }
    // Maps [-1, 1] onto [0, REAL32_ASIN_STEPS]: x = 0 gives c at the middle step.
    const float c = (Clamp1(x) + 1.0f) * 0.5f * static_cast<float>(REAL32_ASIN_STEPS);
    const int32_t i = static_cast<int32_t>(c);
    // Reached only for x = 1, where no entry i + 1 exists to interpolate toward.
    if (i >= REAL32_ASIN_STEPS) {
        return Real32_avASin[REAL32_ASIN_STEPS];
    }
    return Real32_avASin[i] + (Real32_avASin[i + 1] - Real32_avASin[i]) * (c - static_cast<float>(i));
}

float Real32_FastAcos(float x) { return REAL32_PI_HALF - Real32_FastAsin(x); }

double Real64_Asin(double x) { return std::asin(Clamp1(x)); }

double Real64_Acos(double x) { return std::acos(Clamp1(x)); }

// ---------------------------------------------------------------------------
// Two-dimensional vectors

float Real32x2_Len(const Real32x2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }

double Real64x2_Len(const Real64x2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }

float Real32x2_SquaredLen(const Real32x2* v) { return v->x * v->x + v->y * v->y; }

double Real64x2_SquaredLen(const Real64x2* v) { return v->x * v->x + v->y * v->y; }

float Real32x2_Distance(const Real32x2* a, const Real32x2* b) {
    const Real32x2 d = {a->x - b->x, a->y - b->y};
    return Real32x2_Len(&d);
}

float Real32x2_DotProduct(const Real32x2* a, const Real32x2* b) { return a->x * b->x + a->y * b->y; }

double Real64x2_DotProduct(const Real64x2* a, const Real64x2* b) { return a->x * b->x + a->y * b->y; }

float Real32x2_CrossProduct(const Real32x2* a, const Real32x2* b) { return a->x * b->y - a->y * b->x; }

double Real64x2_CrossProduct(const Real64x2* a, const Real64x2* b) { return a->x * b->y - a->y * b->x; }

Real32x2* Real32x2_Normalize(Real32x2* v) {
    // The vector's length must be non-zero.
    return Scale2(v, 1.0f / Real32x2_Len(v));
}

Real64x2* Real64x2_Normalize(Real64x2* v) {
    return Scale2(v, 1.0 / Real64x2_Len(v));
}

Real32x2* Real32x2_ScaleToLength(Real32x2* v, float length) {
    return Scale2(v, 1.0f / Real32x2_Len(v) * length);
}

Real64x2* Real64x2_ScaleToLength(Real64x2* v, double length) {
    return Scale2(v, 1.0 / Real64x2_Len(v) * length);
}

int32_t Real32x4_InvertSafe(Real32x4* dst, const Real32x4* src) {
    const float det = src->m00 * src->m11 - src->m01 * src->m10;
    if (det == 0.0f) {
        return 0;
    }
    const float f = 1.0f / det;
    // For {2, 0, 0, 4}, det is 8 and the result is {0.5, 0, 0, 0.25}. On a zero determinant the
    // function returns 0 and leaves dst unwritten.
    const Real32x4 r = {src->m11 * f, -src->m01 * f, -src->m10 * f, src->m00 * f};
    *dst = r;
    return 1;
}

// Solves p = u·e1 + v·e2 with the edges as matrix rows. With e1 (1,0), e2 (0,1) and p (0.25,
// 0.25), u and v are 0.25 and the result is true. u and v are written even when the point is
// outside.
bool Real32x2_PointOnTriangle(float* u, float* v, const Real32x2* p, const Real32x2* e1,
                              const Real32x2* e2) {
    const Real32x4 m = {e1->x, e1->y, e2->x, e2->y};
    Real32x4 inv;
    if (!Real32x4_InvertSafe(&inv, &m)) {
        return false;
    }
    // Row vector p times the inverse: p = u·e1 + v·e2.
    const float uu = p->x * inv.m00 + p->y * inv.m10;
    const float vv = p->x * inv.m01 + p->y * inv.m11;
    if (u != nullptr) {
        *u = uu;
    }
    if (v != nullptr) {
        *v = vv;
    }
    // The inequalities are strict, so points on an edge or a vertex count as outside.
    return uu > 0.0f && vv > 0.0f && uu + vv < 1.0f;
}

// ---------------------------------------------------------------------------
// Three-dimensional vectors

float Real32x3_FastLen(const Real32x3* v) {
    // An estimate of the length that does no square root: for (3, 4, 0) it gives 4 + 0.414·3 ≈
    // 5.243, where the exact length is 5.
    float a = std::fabs(v->x);
    float b = std::fabs(v->y);
    float c = std::fabs(v->z);
    // Sort so that a >= b >= c.
    if (a < b) {
        std::swap(a, b);
    }
    if (b < c) {
        std::swap(b, c);
    }
    if (a < b) {
        std::swap(a, b);
    }
    return a + 0.41421357f * b + 0.31783724f * c;
}

float Real32x3_Angle(const Real32x3* a, const Real32x3* b) {
    if (NullVector(a) || NullVector(b)) {
        return 0.0f;
    }
    // In double, so the squares of very large or very small float components neither overflow nor
    // vanish.
    const double dot = static_cast<double>(a->x) * b->x + static_cast<double>(a->y) * b->y +
                       static_cast<double>(a->z) * b->z;
    const double la = std::sqrt(static_cast<double>(a->x) * a->x + static_cast<double>(a->y) * a->y +
                                static_cast<double>(a->z) * a->z);
    const double lb = std::sqrt(static_cast<double>(b->x) * b->x + static_cast<double>(b->y) * b->y +
                                static_cast<double>(b->z) * b->z);
    // AngleFromCosine clamps a quotient that rounding has pushed just past ±1.
    return static_cast<float>(AngleFromCosine(dot / (lb * la), REAL32_PI));
}

double Real64x3_Angle(const Real64x3* a, const Real64x3* b) {
    if (Real64x3_NullVector(a) || Real64x3_NullVector(b)) {
        return 0.0;
    }
    return AngleFromCosine(Real64x3_DotProduct(a, b) / (Real64x3_Len(b) * Real64x3_Len(a)), REAL64_PI);
}

int32_t Real32x3_ProjectPointToPlane(Real32x3* out, const Real32x3* p, const Real32x3* d,
                                     const Real32x3* n) {
    // Projects p along d onto the plane through the origin with normal n. For n = d = (0,0,1) and
    // p = (1,2,5), t is 5 and the result is (1,2,0).
    const float s = Real32x3_DotProduct(n, d);
    // When d is nearly parallel to the plane there is no usable hit, so out is zeroed and 0 is
    // returned.
    if (s >= -0.00001f && s <= 0.00001f) {
        *out = {0.0f, 0.0f, 0.0f};
        return 0;
    }
    const float t = Real32x3_DotProduct(n, p) / s;
    const Real32x3 r = {p->x - t * d->x, p->y - t * d->y, p->z - t * d->z};
    *out = r;
    return 1;
}

void Real32x3_GetAngles(const Real32x3* v, float* pitch, float* heading) {
    if (v->x == 0.0f && v->y == 0.0f) {
        *heading = 0.0f;
    } else {
        *heading = static_cast<float>(std::atan2(static_cast<double>(v->y), static_cast<double>(v->x)));
    }
    // In double: the squares of a tiny float vector would vanish in float.
    const double length = std::sqrt(static_cast<double>(v->x) * v->x + static_cast<double>(v->y) * v->y +
                                    static_cast<double>(v->z) * v->z);
    if (length == 0.0) {
        *pitch = 0.0f;
    } else {
        *pitch = -Real32_Asin(static_cast<float>(v->z / length));
    }
}

bool Real32x3_PointOnTriangle(float* u, float* v, const Real32x3* p, const Real32x3* e1,
                              const Real32x3* e2) {
    Real32x3 n;
    Real32x3_CrossProduct(&n, e1, e2);
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    Real32x2 p2, a2, b2;
    // Drops the axis along which the normal is largest and tests in the remaining two, where the
    // triangle keeps its largest projected area.
    if (ax > ay && ax > az) {
        p2 = {p->y, p->z};
        a2 = {e1->y, e1->z};
        b2 = {e2->y, e2->z};
    } else if (ay > az) {
        p2 = {p->x, p->z};
        a2 = {e1->x, e1->z};
        b2 = {e2->x, e2->z};
    } else if (az == 0.0f) {
        return false;
    } else {
        p2 = {p->x, p->y};
        a2 = {e1->x, e1->y};
        b2 = {e2->x, e2->y};
    }
    return Real32x2_PointOnTriangle(u, v, &p2, &a2, &b2);
}

bool Real32x2_IsLineIntersection(Real32x2* out, const Real32x2* p1, const Real32x2* p2, const Real32x2* p3,
                                 const Real32x2* p4) {
    // The parameter along the first segment divides by its x extent: a
    // vertical first segment trades places with the second.
    const bool isSwapped = p1->x == p2->x;
    const Real32x2& a = isSwapped ? *p3 : *p1;
    const Real32x2& b = isSwapped ? *p4 : *p2;
    const Real32x2& c = isSwapped ? *p1 : *p3;
    const Real32x2& d = isSwapped ? *p2 : *p4;
    // When both segments are vertical the denominator is 0, so after the swap the division by b.x
    // - a.x is never reached with a zero divisor.
    const float denominator = (d.x - c.x) * (b.y - a.y) - (d.y - c.y) * (b.x - a.x);
    if (denominator == 0.0f) return false;
    const float m = ((b.x - a.x) * (c.y - a.y) + (b.y - a.y) * (a.x - c.x)) / denominator;
    // Both parameters are half-open in [0, 1): an end point of a segment counts, while its far end
    // does not.
    if (!(m >= 0.0f && m < 1.0f)) return false;
    const float u = (m * (d.x - c.x) - (a.x - c.x)) / (b.x - a.x);
    if (!(u >= 0.0f && u < 1.0f)) return false;
    // Out is written only on a hit, and only when it is non-null.
    if (out) *out = Real32x2{a.x + u * (b.x - a.x), a.y + u * (b.y - a.y)};
    return true;
}

Real64x3* Real64x3_Normalize(Real64x3* v) {
    return Scale3(v, 1.0 / Real64x3_Len(v));
}

Real64x3* Real64x3_ScaleToLength(Real64x3* v, double length) {
    return Scale3(v, 1.0 / Real64x3_Len(v) * length);
}

void Real64x3_CrossProduct(Real64x3* out, const Real64x3* a, const Real64x3* b) {
    const Real64x3 r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
}

void Real64x3_NearestOnSegment(Real64x3* out, const Real64x3* a, const Real64x3* b, const Real64x3* p) {
    const Real64x3 ab{b->x - a->x, b->y - a->y, b->z - a->z};
    const double length2 = Real64x3_SquaredLen(&ab);
    // A zero-length segment gives t = 0 and so the point a. For a = (0,0,0), b = (2,0,0) and p =
    // (3,1,0), t = 1.5 is clamped to 1, giving (2,0,0).
    double t = length2 > 0.0 ? ((p->x - a->x) * ab.x + (p->y - a->y) * ab.y + (p->z - a->z) * ab.z) / length2 : 0.0;
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    *out = Real64x3{a->x + ab.x * t, a->y + ab.y * t, a->z + ab.z * t};
}

bool Real64x3_NullVector(const Real64x3* v) { return v->x == 0.0 && v->y == 0.0 && v->z == 0.0; }

bool Real64x3_Equal(const Real64x3* a, const Real64x3* b) {
    return a->x == b->x && a->y == b->y && a->z == b->z;
}

Real32x3* Real32x3_Normalize(Real32x3* v) {
    return Scale3(v, 1.0f / Real32x3_Len(v));
}

// ---------------------------------------------------------------------------
// Colour conversions

void Real32x3_HSLFromRGB(Real32x3* out, const Real32x3* rgb) {
    const float r = rgb->x;
    const float g = rgb->y;
    const float b = rgb->z;
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float l = (max + min) * 0.5f;
    // A hue of -1 with saturation 0 marks grey, where max equals min and no hue exists.
    float h = -1.0f;
    float s = 0.0f;
    if (max != min) {
        const float d = max - min;
        // For pure red (1,0,0): l is 0.5 and d is 1, so s is 1 and the hue is (0 - 0)/1·60 = 0.
        s = l <= 0.5f ? d / (max + min) : d / (2.0f - max - min);
        h = HueSixths(r, g, b, max, d) * 60.0f;
        // A negative result comes only from the red sector: (1, 0, 0.5) gives -0.5·60 = -30, which
        // becomes 330.
        if (h < 0.0f) {
            h += 360.0f;
        }
    }
    *out = {h, s, l};
}

float Real32_RGBFromHSL_Value(float m1, float m2, float hue) {
    // A non-finite hue gives m1 and would otherwise never leave the loops below.
    if (!std::isfinite(hue)) {
        return m1;
    }
    hue = ReduceFarHue(hue);
    // After ReduceFarHue these loops run only a bounded number of times.
    while (hue > 360.0f) {
        hue -= 360.0f;
    }
    while (hue < 0.0f) {
        hue += 360.0f;
    }
    // The value ramps up from m1 to m2 over 0–60, stays at m2 to 180, ramps back down to 240, and
    // is m1 after that.
    if (hue < 60.0f) {
        return m1 + (m2 - m1) * hue / 60.0f;
    }
    if (hue < 180.0f) {
        return m2;
    }
    if (hue < 240.0f) {
        return m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    }
    return m1;
}

void Real32x3_RGBFromHSL(Real32x3* out, const Real32x3* hsl) {
    const float h = hsl->x;
    const float s = hsl->y;
    const float l = hsl->z;
    if (s == 0.0f) {
        *out = {l, l, l};
        return;
    }
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    // The channels read the curve at hue + 120, hue and hue - 120. For (0, 1, 0.5), m2 is 1 and m1
    // is 0, giving red (1, 0, 0).
    const Real32x3 r = {Real32_RGBFromHSL_Value(m1, m2, h + 120.0f), Real32_RGBFromHSL_Value(m1, m2, h),
                        Real32_RGBFromHSL_Value(m1, m2, h - 120.0f)};
    *out = r;
}

void Real32x3_HSVFromRGB(Real32x3* out, const Real32x3* rgb) {
    const float r = rgb->x;
    const float g = rgb->y;
    const float b = rgb->z;
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    // Black (max 0) gets saturation 0, which avoids dividing by zero, and so gets the grey hue of
    // -1.
    const float s = max == 0.0f ? 0.0f : (max - min) / max;
    float h = -1.0f;
    if (s != 0.0f) {
        // Pure blue (0,0,1) lands in sector 4, giving 4·60 = 240.
        h = ReduceFarHue(HueSixths(r, g, b, max, max - min) * 60.0f);
        while (h < 0.0f) {
            h += 360.0f;
        }
        while (h >= 360.0f) {
            h -= 360.0f;
        }
    }
    *out = {h, s, max};
}

void Real32x3_RGBFromHSV(Real32x3* out, const Real32x3* hsv) {
    const float h = hsv->x;
    const float s = hsv->y;
    const float v = hsv->z;
    if (s == 0.0f) {
        *out = {v, v, v};
        return;
    }
    const float f6 = h / 60.0f;
    // Only sectors 0 to 5 have a colour; this also keeps the conversion to an
    // integer in range.
    if (!(f6 > -1.0f && f6 < 6.0f)) {
        // Out is left unwritten for a hue outside this range.
        return;
    }
    const int32_t i = static_cast<int32_t>(f6);
    const float f = f6 - static_cast<float>(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    // For h = 90 with s = v = 1: f6 is 1.5, so i is 1 and f is 0.5, which gives (0.5, 1, 0).
    switch (i) {
        case 0: *out = {v, t, p}; break;
        case 1: *out = {q, v, p}; break;
        case 2: *out = {p, v, t}; break;
        case 3: *out = {p, q, v}; break;
        case 4: *out = {t, p, v}; break;
        default: *out = {v, p, q}; break;
    }
}
