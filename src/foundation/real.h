// Small fixed-size vector, matrix and quaternion types and the scalar maths of
// the whole program. World positions are doubles; directions, model-local data,
// angles and colours are floats. Frame: right-handed, Z up, v' = M·v with v a
// column vector, so the columns of an orientation are the object's local axes.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------
// Types

struct Real32x2 {
    float x, y;
};

struct Real64x2 {
    double x, y;
};

// Directions, model-local offsets, angle triples (alpha, beta, gamma) and
// colours (r, g, b / h, s, l / h, s, v).
struct Real32x3 {
    float x, y, z;
};

// World positions, 4096 units to the metre.
struct Real64x3 {
    double x, y, z;
};

// Integer positions: centimetres on the wire, the level origin's offsets.
struct Int32x3 {
    int32_t x, y, z;
};

// A 2x2 matrix in row order; only the triangle test uses it.
struct Real32x4 {
    float m00, m01, m10, m11;
};

// A 3x3 rotation in row order followed by its operation counter: every
// product adds to the counter, and a product whose counter passes
// REAL32X9_MAX_OPERATIONS is brought back to an exact rotation.
struct Real32x9 {
    float m00, m01, m02;
    float m10, m11, m12;
    float m20, m21, m22;
    int32_t nOperations;
};

// (x, y, z) = axis × sin(angle/2), w = cos(angle/2), then the counter.
struct Quat32 {
    float x, y, z, w;
    int32_t nOperations;
};

// Records that files store as raw fields keep these sizes.
static_assert(sizeof(Real32x3) == 12);
static_assert(sizeof(Real64x3) == 24);
static_assert(sizeof(Real32x9) == 40);
static_assert(sizeof(Quat32) == 20);

constexpr int32_t REAL32X9_MAX_OPERATIONS = 1000;

// ---------------------------------------------------------------------------
// Constants. The double forms sit three units in the last place above the
// nearest double, exactly as scripts and saved data have always seen them.

constexpr float REAL32_PI = 3.1415927f;
constexpr float REAL32_PI_HALF = 1.5707964f;
constexpr float REAL32_2PI = 6.2831855f;
constexpr float REAL32_PI_QUARTER = 0.78539819f;
constexpr double REAL64_PI = 3.1415926535897944;
constexpr double REAL64_PI_HALF = 1.5707963267948972;
constexpr double REAL64_2PI = 6.283185307179589;
// The value of the script constant "MATH_PI".
constexpr double MATH_PI = REAL64_PI;
// The doubles nearest π and 2π, which the AI's, the remote humans' and the
// vehicles' double arithmetic has always used.
constexpr double REAL64_PI_NEAREST = 3.141592653589793;
constexpr double REAL64_2PI_NEAREST = 6.283185307179586;

static_assert(std::bit_cast<uint32_t>(REAL32_PI) == 0x40490FDBu);
static_assert(std::bit_cast<uint32_t>(REAL32_PI_HALF) == 0x3FC90FDBu);
static_assert(std::bit_cast<uint32_t>(REAL32_2PI) == 0x40C90FDBu);
static_assert(std::bit_cast<uint32_t>(REAL32_PI_QUARTER) == 0x3F490FDBu);
static_assert(std::bit_cast<uint64_t>(REAL64_PI) == 0x400921FB54442D1Bull);
static_assert(std::bit_cast<uint64_t>(REAL64_PI_HALF) == 0x3FF921FB54442D1Bull);
static_assert(std::bit_cast<uint64_t>(REAL64_2PI) == 0x401921FB54442D1Bull);
static_assert(std::bit_cast<uint64_t>(REAL64_PI_NEAREST) == 0x400921FB54442D18ull);
static_assert(std::bit_cast<uint64_t>(REAL64_2PI_NEAREST) == 0x401921FB54442D18ull);

// Sine/cosine table: 4096 entries over one turn.
constexpr int32_t REAL32_SIN_ENTRIES = 4096;
constexpr float REAL32_SIN_STEP = 0.0015339808f;  // 2π/4096
constexpr float REAL32_SIN_SCALE = 651.8986f;     // 4096/2π
// Arc sine table: entry i = asin(2i/8192 − 1), i = 0 … 8192.
constexpr int32_t REAL32_ASIN_STEPS = 8192;

static_assert(std::bit_cast<uint32_t>(REAL32_SIN_STEP) == 0x3AC90FDBu);
static_assert(std::bit_cast<uint32_t>(REAL32_SIN_SCALE) == 0x4422F983u);

// Entry i: {x = value at i, y = value at (i + 1) mod 4096 − value at i}.
extern Real32x2 Real32_avSin[REAL32_SIN_ENTRIES];
extern Real32x2 Real32_avCos[REAL32_SIN_ENTRIES];
extern float Real32_avASin[REAL32_ASIN_STEPS + 1];

// ---------------------------------------------------------------------------
// Module

// Fills the three tables; runs once at start-up in the process's rounding mode.
void Real_Open();
void Real_Close();

// ---------------------------------------------------------------------------
// Scalars

// Arc cosine by a rational approximation, no library call; input limited to [−1, 1].
float Real32_Acos(float x);
float Real32_Asin(float x);
// Table arc sine with linear interpolation; clamped to [−1, 1].
float Real32_FastAsin(float x);
float Real32_FastAcos(float x);
double Real64_Asin(double x);
double Real64_Acos(double x);

// The library's fmin and fmax, inline (they are calls otherwise): a NaN
// argument gives the other one, equal arguments give the second.
inline double Real64_Min(double x, double y) { return x < y ? x : (y != y ? x : y); }
inline double Real64_Max(double x, double y) { return x > y ? x : (y != y ? x : y); }
inline float Real32_Min(float x, float y) { return x < y ? x : (y != y ? x : y); }
inline float Real32_Max(float x, float y) { return x > y ? x : (y != y ? x : y); }

// Table sine with linear interpolation between the 4096 entries. Index wraps
// on the low 12 bits, so negative and large angles work too.
inline float Real32_FastSin(float x) {
    float a = x * REAL32_SIN_SCALE;
    if (!(a > -2147483648.0f && a < 2147483648.0f)) {
        // NaN and the infinities have no sine (and no index to convert).
        if (!std::isfinite(a)) return a - a;
        // Beyond 2^24 every float is whole: only the index matters, and it
        // depends on the value modulo 4096 alone.
        a = std::fmod(a, 4096.0f);
    }
    const int32_t whole = static_cast<int32_t>(a);
    const Real32x2& e = Real32_avSin[whole & (REAL32_SIN_ENTRIES - 1)];
    return e.x + e.y * (a - static_cast<float>(whole));
}

// ---------------------------------------------------------------------------
// Two-dimensional vectors

float Real32x2_Len(const Real32x2* v);
double Real64x2_Len(const Real64x2* v);
float Real32x2_SquaredLen(const Real32x2* v);
double Real64x2_SquaredLen(const Real64x2* v);
float Real32x2_Distance(const Real32x2* a, const Real32x2* b);
float Real32x2_DotProduct(const Real32x2* a, const Real32x2* b);
double Real64x2_DotProduct(const Real64x2* a, const Real64x2* b);
float Real32x2_CrossProduct(const Real32x2* a, const Real32x2* b);
double Real64x2_CrossProduct(const Real64x2* a, const Real64x2* b);
Real32x2* Real32x2_Normalize(Real32x2* v);
Real64x2* Real64x2_Normalize(Real64x2* v);
Real32x2* Real32x2_ScaleToLength(Real32x2* v, float length);
Real64x2* Real64x2_ScaleToLength(Real64x2* v, double length);
// 1 and the inverse in dst; 0 with dst untouched when the determinant is 0.
// dst may be src.
int32_t Real32x4_InvertSafe(Real32x4* dst, const Real32x4* src);
// Solves p = u·e1 + v·e2 (all relative to the triangle's first corner); true
// strictly inside (edges are outside). u and v may be null; nothing is written
// when e1 and e2 are collinear.
bool Real32x2_PointOnTriangle(float* u, float* v, const Real32x2* p, const Real32x2* e1,
                              const Real32x2* e2);
// Whether the segments p1-p2 and p3-p4 cross, each at a parameter in [0, 1)
// from its first point; parallel segments never do. The crossing point goes to
// out when out is not null. Everything in 32-bit reals.
bool Real32x2_IsLineIntersection(Real32x2* out, const Real32x2* p1, const Real32x2* p2, const Real32x2* p3,
                                 const Real32x2* p4);

// ---------------------------------------------------------------------------
// Three-dimensional vectors

// Length estimate without a square root.
float Real32x3_FastLen(const Real32x3* v);
// Angle between two vectors in [0, π]; 0 when either is null.
float Real32x3_Angle(const Real32x3* a, const Real32x3* b);
double Real64x3_Angle(const Real64x3* a, const Real64x3* b);
// Moves p along d onto the plane through the origin with normal n: 1 and the
// point, or 0 and (0, 0, 0) when d is (nearly) parallel to the plane.
int32_t Real32x3_ProjectPointToPlane(Real32x3* out, const Real32x3* p, const Real32x3* d,
                                     const Real32x3* n);
// Heading atan2(y, x) and pitch −asin(z/|v|) (positive below the horizontal):
// Real32x9_Create(0, pitch, heading) turns local +X onto v. 0 for undefined.
void Real32x3_GetAngles(const Real32x3* v, float* pitch, float* heading);
bool Real32x3_PointOnTriangle(float* u, float* v, const Real32x3* p, const Real32x3* e1,
                              const Real32x3* e2);
Real64x3* Real64x3_Normalize(Real64x3* v);
Real64x3* Real64x3_ScaleToLength(Real64x3* v, double length);
void Real64x3_CrossProduct(Real64x3* out, const Real64x3* a, const Real64x3* b);
// The point of the segment from a to b nearest p (a when the segment is a point).
void Real64x3_NearestOnSegment(Real64x3* out, const Real64x3* a, const Real64x3* b, const Real64x3* p);
bool Real64x3_NullVector(const Real64x3* v);
bool Real64x3_Equal(const Real64x3* a, const Real64x3* b);

inline float Real32x3_DotProduct(const Real32x3* a, const Real32x3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}
inline double Real64x3_DotProduct(const Real64x3* a, const Real64x3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}
// The dot product of two float vectors, each product and the sum in doubles.
inline double Real32x3_DotProductReal64(const Real32x3* a, const Real32x3* b) {
    return static_cast<double>(a->x) * b->x + static_cast<double>(a->y) * b->y + static_cast<double>(a->z) * b->z;
}
inline float Real32x3_SquaredLen(const Real32x3* v) { return Real32x3_DotProduct(v, v); }
// Lengths and distances are asked many times a tick (detection, culls):
// inline, with the same sums in the same order.
inline float Real32x3_Len(const Real32x3* v) { return std::sqrt(Real32x3_SquaredLen(v)); }
inline double Real64x3_SquaredLen(const Real64x3* v) { return Real64x3_DotProduct(v, v); }
inline double Real64x3_Len(const Real64x3* v) { return std::sqrt(Real64x3_SquaredLen(v)); }
inline double Real64x3_FastLen(const Real64x3* v) { return Real64x3_Len(v); }
inline double Real64x3_SquaredDistance(const Real64x3* a, const Real64x3* b) {
    const Real64x3 d = {a->x - b->x, a->y - b->y, a->z - b->z};
    return Real64x3_SquaredLen(&d);
}
inline double Real64x3_Distance(const Real64x3* a, const Real64x3* b) {
    return std::sqrt(Real64x3_SquaredDistance(a, b));
}
// out = a × b; out may be a or b.
inline void Real32x3_CrossProduct(Real32x3* out, const Real32x3* a, const Real32x3* b) {
    const Real32x3 r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z,
                        a->x * b->y - a->y * b->x};
    *out = r;
}
Real32x3* Real32x3_Normalize(Real32x3* v);

// ---------------------------------------------------------------------------
// Colour conversions: hue in degrees (−1 when there is none), the rest 0..1.

void Real32x3_HSLFromRGB(Real32x3* out, const Real32x3* rgb);
void Real32x3_RGBFromHSL(Real32x3* out, const Real32x3* hsl);
float Real32_RGBFromHSL_Value(float m1, float m2, float hue);
void Real32x3_HSVFromRGB(Real32x3* out, const Real32x3* rgb);
// A hue of 360 or more leaves out unchanged.
void Real32x3_RGBFromHSV(Real32x3* out, const Real32x3* hsv);

// ---------------------------------------------------------------------------
// Rotation matrices. Outputs may be the same record as an input.

void Real32x9_CreateAlpha(Real32x9* out, float alpha);  // Rx, counter 0
void Real32x9_CreateBeta(Real32x9* out, float beta);    // Ry, counter 0
void Real32x9_CreateGamma(Real32x9* out, float gamma);  // Rz, counter 0
// Rz(gamma)·Ry(beta)·Rx(alpha); counter 2.
void Real32x9_Create(Real32x9* out, float alpha, float beta, float gamma);
void Real32x9_CreateDiagonal(Real32x9* out, float a, float b, float c);
void Real32x9_CreateRotationAroundAxis(Real32x9* out, const Real32x3* axis, float angle);
// Rotation whose local Z axis is the unit direction d, local Y horizontal.
void Real32x9_FromReal32x3(Real32x9* out, const Real32x3* d);
// Back to an exact rotation the way a product past the counter limit is
// (row 0 kept in direction, a null row left as it is); counter 0.
void Real32x9_Orthonormalize(Real32x9* m);
// out = a·b with counter a + b + 1, re-orthonormalised when that passes 1000.
void Real32x9_Multiply(Real32x9* out, const Real32x9* a, const Real32x9* b);
// Create(alpha, beta, gamma)·M: turned about the parent's axes.
void Real32x9_Rotate(Real32x9* out, const Real32x9* m, float alpha, float beta, float gamma);
// M·Rx / M·Ry / M·Rz: turned about the object's own axis.
void Real32x9_RotateAlpha(Real32x9* out, const Real32x9* m, float alpha);
void Real32x9_RotateBeta(Real32x9* out, const Real32x9* m, float beta);
void Real32x9_RotateGamma(Real32x9* out, const Real32x9* m, float gamma);
// The three angles, each in [0, 2π). Fatal when an angle is atan2(0, 0).
void Real32x9_GetAngles(const Real32x9* m, float* alpha, float* beta, float* gamma);
// Whether Real32x9_GetAngles can read the frame: every entry finite and no
// angle taken from a zero pair.
int32_t Real32x9_HasDefinedAngles(const Real32x9* m);
// The transpose of the inverse (a rotation gives itself back); counter + 1.
void Real32x9_InvertSafe(Real32x9* dst, const Real32x9* src);

// out = M·v (local to parent). out may be v.
inline void Real32x9_MulReal32x3(Real32x3* out, const Real32x9* m, const Real32x3* v) {
    const Real32x3 r = {m->m00 * v->x + m->m01 * v->y + m->m02 * v->z,
                        m->m10 * v->x + m->m11 * v->y + m->m12 * v->z,
                        m->m20 * v->x + m->m21 * v->y + m->m22 * v->z};
    *out = r;
}
inline void Real32x9_MulReal64x3(Real64x3* out, const Real32x9* m, const Real64x3* v) {
    const Real64x3 r = {m->m00 * v->x + m->m01 * v->y + m->m02 * v->z,
                        m->m10 * v->x + m->m11 * v->y + m->m12 * v->z,
                        m->m20 * v->x + m->m21 * v->y + m->m22 * v->z};
    *out = r;
}
// out = Mᵀ·v (parent to local for a rotation). out may be v.
inline void Real32x9_MulTransposedReal32x3(Real32x3* out, const Real32x9* m, const Real32x3* v) {
    const Real32x3 r = {m->m00 * v->x + m->m10 * v->y + m->m20 * v->z,
                        m->m01 * v->x + m->m11 * v->y + m->m21 * v->z,
                        m->m02 * v->x + m->m12 * v->y + m->m22 * v->z};
    *out = r;
}
inline void Real32x9_MulTransposedReal64x3(Real64x3* out, const Real32x9* m, const Real64x3* v) {
    const Real64x3 r = {m->m00 * v->x + m->m10 * v->y + m->m20 * v->z,
                        m->m01 * v->x + m->m11 * v->y + m->m21 * v->z,
                        m->m02 * v->x + m->m12 * v->y + m->m22 * v->z};
    *out = r;
}

// ---------------------------------------------------------------------------
// Quaternions. Products pre-multiply: the new turn comes after q, about the
// parent's axes. Outputs may be the same record as an input.

void Quat32_CreateAlpha(Quat32* out, float alpha);
void Quat32_CreateBeta(Quat32* out, float beta);
void Quat32_CreateGamma(Quat32* out, float gamma);
// The quaternion of Rz(gamma)·Ry(beta)·Rx(alpha); counter 0.
void Quat32_Create(Quat32* out, float alpha, float beta, float gamma);
void Quat32_CreateRotationAroundAxis(Quat32* out, const Real32x3* axis, float angle);
// out = q1 ⊗ q2 with counter q1 + q2 + 1, renormalised when that passes 1000.
void Quat32_Multiply(Quat32* out, const Quat32* q1, const Quat32* q2);
void Quat32_Rotate(Quat32* out, const Quat32* q, float alpha, float beta, float gamma);
void Quat32_RotateAlpha(Quat32* out, const Quat32* q, float alpha);
void Quat32_RotateBeta(Quat32* out, const Quat32* q, float beta);
void Quat32_RotateGamma(Quat32* out, const Quat32* q, float gamma);
float Quat32_DotProduct(const Quat32* a, const Quat32* b);
// The four components exactly equal; counters are not compared.
bool Quat32_Equal(const Quat32* a, const Quat32* b);
// Spherical interpolation from q0 (t = 0) to q1 (t = 1) along the shorter arc;
// writes x, y, z, w only.
void Quat32_SLERP(Quat32* out, const Quat32* q0, const Quat32* q1, float t);
