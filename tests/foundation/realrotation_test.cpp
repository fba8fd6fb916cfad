/*
 * Tests for rotation matrices (Real32x9) and quaternions (Quat32). They cover building from three
 * angles and reading the angles back, including at the pole, single-axis and composed turns, the
 * operation counter that brings a matrix or quaternion back to unit scale on its 1001st operation,
 * inversion, frames from a direction, axis rotations, and SLERP. The helpers in the anonymous
 * namespace turn each result into probe vectors or elementwise checks. Every expectation is then
 * compared against an independent composition of simpler turns. Death tests use EXPECT_EXIT to
 * require exit code 1 and a given message for angles that cannot be read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/real.h"

namespace {

// One full turn in double precision. It is the modulus for AngleGap and the exclusive upper bound
// that GetAngles results are checked against.
constexpr double kTurn = 2.0 * REAL64_PI_NEAREST;

// Angles compared on the circle: 2π − ε is near 0.
double AngleGap(double a, double b) {
    // fmod folds the absolute difference into [0, kTurn), and fmin takes the shorter way round.
    // Example: a = 6.2, b = 0.05 gives d = 6.15, and kTurn − d ≈ 0.133 is returned.
    double d = std::fmod(std::fabs(a - b), kTurn);
    return std::fmin(d, kTurn - d);
}

void ExpectSameMatrix(const Real32x9& a, const Real32x9& b, float tol) {
    // Treats the nine float members, starting at m00, as one array in row order. The braced
    // initialisers elsewhere show the counter comes tenth, so it is never compared here.
    const float* pa = &a.m00;
    const float* pb = &b.m00;
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(pa[i], pb[i], tol) << "element " << i;
    }
}

void ExpectOrthonormal(const Real32x9& m, float tol) {
    // Copies the rows so the library's vector functions can be used. The checks are unit length
    // for each row and a zero dot product for each of the three pairs.
    const Real32x3 r[3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Real32x3_Len(&r[i]), 1.0f, tol) << "row " << i;
        for (int j = i + 1; j < 3; ++j) {
            EXPECT_NEAR(Real32x3_DotProduct(&r[i], &r[j]), 0.0f, tol) << "rows " << i << "," << j;
        }
    }
    // A rotation, not a reflection.
    Real32x3 c;
    // The cross product of rows 0 and 1, dotted with row 2, is the determinant. It is +1 for a
    // rotation and −1 for a reflection.
    Real32x3_CrossProduct(&c, &r[0], &r[1]);
    EXPECT_NEAR(Real32x3_DotProduct(&c, &r[2]), 1.0f, tol);
}

Real32x3 Apply(const Real32x9& m, Real32x3 v) {
    // v is taken by value and is used as both source and destination, so the caller's vector is
    // left unchanged.
    Real32x9_MulReal32x3(&v, &m, &v);
    return v;
}

// v turned by the unit quaternion q: q·v·q* (counters cleared so that no
// renormalisation scales the pure quaternion of v).
Real32x3 Apply(const Quat32& q, const Real32x3& v) {
    const Quat32 qc = {q.x, q.y, q.z, q.w, 0};
    const Quat32 p = {v.x, v.y, v.z, 0, 0};
    const Quat32 conj = {-q.x, -q.y, -q.z, q.w, 0};
    Quat32 t, r;
    // t = q·p, then r = t·q*. Only the vector part of r is returned, since the scalar part carries
    // no position.
    Quat32_Multiply(&t, &qc, &p);
    Quat32_Multiply(&r, &t, &conj);
    return {r.x, r.y, r.z};
}

void ExpectNear3(const Real32x3& got, const Real32x3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Compares the four components only and ignores nOperations.
void ExpectSameQuat(const Quat32& got, const Quat32& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
    EXPECT_NEAR(got.w, want.w, tol);
}

// The three axes fix a linear map completely. The fourth, off-axis vector adds a case that mixes
// every component.
const Real32x3 kProbes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -0.7f, 0.2f}};

}  // namespace

// ---------------------------------------------------------------------------
// Matrices from angles and back

TEST(Real32x9, CreateFromNoAnglesIsIdentityWithCounterTwo) {
    Real32x9 m;
    // Create with all angles zero must give the exact identity. Its counter is expected to be 2.
    Real32x9_Create(&m, 0, 0, 0);
    Real32x9 id;
    Real32x9_CreateDiagonal(&id, 1, 1, 1);
    ExpectSameMatrix(m, id, 0.0f);
    EXPECT_EQ(m.nOperations, 2);
    // Outputs are pre-filled with 9 so that an unwritten output would fail the exact checks.
    float a = 9, b = 9, g = 9;
    Real32x9_GetAngles(&m, &a, &b, &g);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(g, 0.0f);
}

// Create is Rz(gamma)·Ry(beta)·Rx(alpha): alpha turns first, gamma last.
TEST(Real32x9, CreateComposesZYX) {
    const float a = 0.4f, b = -0.9f, g = 2.1f;
    Real32x9 m, rx, ry, rz;
    Real32x9_Create(&m, a, b, g);
    Real32x9_CreateAlpha(&rx, a);
    Real32x9_CreateBeta(&ry, b);
    Real32x9_CreateGamma(&rz, g);
    for (const Real32x3& v : kProbes) {
        // The nesting applies rx first and rz last. The combined matrix must equal Rz·Ry·Rx on
        // every probe.
        ExpectNear3(Apply(m, v), Apply(rz, Apply(ry, Apply(rx, v))), 1e-6f);
    }
    // Right-handed: a quarter turn about Z takes X to Y.
    Real32x9_CreateGamma(&rz, REAL32_PI_HALF);
    // The tolerance is 1e-7 because cos(π/2) in float is a small non-zero number rather than 0.
    ExpectNear3(Apply(rz, {1, 0, 0}), {0, 1, 0}, 1e-7f);
    Real32x9_CreateAlpha(&rx, REAL32_PI_HALF);
    ExpectNear3(Apply(rx, {0, 1, 0}), {0, 0, 1}, 1e-7f);
    Real32x9_CreateBeta(&ry, REAL32_PI_HALF);
    ExpectNear3(Apply(ry, {0, 0, 1}), {1, 0, 0}, 1e-7f);
}

TEST(Real32x9, AnglesRoundTrip) {
    struct Case {
        float alpha, beta, gamma;
    } const cases[] = {
        {0.1f, 0.2f, 0.3f},     {1.0f, -0.5f, 2.5f},   {-0.7f, 1.2f, -3.0f}, {3.0f, -1.5f, 0.0f},
        {0.0f, 0.0f, 1.0f},     {6.0f, 0.01f, 4.0f},   {-3.1f, -1.0f, 3.1f}, {0.0f, 1.5697964f, 0.5f},
        {2.0f, -1.5697964f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " " << c.beta << " " << c.gamma);
        Real32x9 m;
        Real32x9_Create(&m, c.alpha, c.beta, c.gamma);
        float a, b, g;
        Real32x9_GetAngles(&m, &a, &b, &g);
        // Each returned angle must lie in [0, 2π). This is why the comparisons go through AngleGap
        // rather than plain differences.
        for (float x : {a, b, g}) {
            EXPECT_GE(x, 0.0f);
            EXPECT_LT(x, static_cast<float>(kTurn));
        }
        EXPECT_LT(AngleGap(a, c.alpha), 2e-4);
        EXPECT_LT(AngleGap(b, c.beta), 2e-4);
        EXPECT_LT(AngleGap(g, c.gamma), 2e-4);
        // A negative angle comes back one turn up.
        if (c.beta < -0.01f) {
            EXPECT_NEAR(b, c.beta + kTurn, 2e-4);
        }
        Real32x9 again;
        // Building again from the returned angles must give the same matrix. So wrapped angles
        // still describe the same orientation.
        Real32x9_Create(&again, a, b, g);
        ExpectSameMatrix(again, m, 2e-5f);
    }
}

// With local X straight up or down, roll and heading share one axis: beta
// is ±π/2, gamma 0, and alpha takes the whole turn about that axis.
TEST(Real32x9, AnglesAtThePole) {
    struct Case {
        float alpha, beta, gamma;
        double wantAlpha, wantBeta;
    } const cases[] = {
        {0.8f, REAL32_PI_HALF, 0.3f, 0.8 - 0.3, kTurn / 4},
        {0.2f, REAL32_PI_HALF, 1.0f, 0.2 - 1.0 + kTurn, kTurn / 4},
        {0.0f, REAL32_PI_HALF, 0.0f, 0.0, kTurn / 4},
        {0.8f, -REAL32_PI_HALF, 0.3f, 0.8 + 0.3, 3 * kTurn / 4},
        {3.0f, -REAL32_PI_HALF, -1.0f, 2.0, 3 * kTurn / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " " << c.beta << " " << c.gamma);
        Real32x9 m;
        Real32x9_Create(&m, c.alpha, c.beta, c.gamma);
        float a, b, g;
        Real32x9_GetAngles(&m, &a, &b, &g);
        EXPECT_LT(AngleGap(b, c.wantBeta), 1e-5);
        // At the pole gamma is exactly 0, not merely small. The whole turn is folded into alpha.
        EXPECT_EQ(g, 0.0f);
        EXPECT_LT(AngleGap(a, c.wantAlpha), 1e-5);
        EXPECT_GE(a, 0.0f);
        Real32x9 again;
        Real32x9_Create(&again, a, b, g);
        ExpectSameMatrix(again, m, 1e-5f);
    }
    // Exactly at the pole (the column length is 0): still defined.
    const Real32x9 exact = {0, 0, 1, 0, 1, 0, -1, 0, 0, 0};
    float a = 9, b = 9, g = 9;
    Real32x9_GetAngles(&exact, &a, &b, &g);
    EXPECT_EQ(a, 0.0f);
    EXPECT_FLOAT_EQ(b, REAL32_PI_HALF);
    EXPECT_EQ(g, 0.0f);
}

TEST(Real32x9DeathTest, AnglesOfZeroMatrixAreFatal) {
    // The all-zero matrix must stop the program with code 1 and the Atan2 message, not return
    // angles.
    const Real32x9 zero = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    float a, b, g;
    EXPECT_EXIT(Real32x9_GetAngles(&zero, &a, &b, &g), testing::ExitedWithCode(1),
                "Atan2 undefined in origo");
    // Column 0 fine but row 2's pair undefined.
    const Real32x9 noZ = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EXIT(Real32x9_GetAngles(&noZ, &a, &b, &g), testing::ExitedWithCode(1),
                "Atan2 undefined in origo");
}

// The guard answers exactly for the frames the angles can be read from.
TEST(Real32x9DeathTest, DefinedAnglesAreThoseTheAnglesCanBeReadFrom) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Real32x9 m;
        int32_t isDefined;
    };
    // Each frame is paired with the answer Real32x9_HasDefinedAngles must give: 1 where GetAngles
    // can read angles, 0 where it must stop.
    const Case cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, 1},    // identity
        {{0, 0, 1, 0, 1, 0, -1, 0, 0, 0}, 1},   // exactly at the pole
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},    // zero
        {{1, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 0},    // row 2's pair undefined
        {{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 0},    // no column 0 and no tilt
        {{1, 0, 0, 0, nan, 0, 0, 0, 1, 0}, 0},  // not finite
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real32x9_HasDefinedAngles(&c.m), c.isDefined) << c.m.m00 << " " << c.m.m11 << " " << c.m.m22;
        float a, b, g;
        if (c.isDefined) {
            // Defined frames must run GetAngles without exiting.
            Real32x9_GetAngles(&c.m, &a, &b, &g);
        } else if (std::isfinite(c.m.m11)) {
            EXPECT_EXIT(Real32x9_GetAngles(&c.m, &a, &b, &g), testing::ExitedWithCode(1), "Atan2 undefined in origo");
        }
    }
}

// ---------------------------------------------------------------------------
// Rotations and the operation counter

TEST(Real32x9, OwnAxisTurnsPostMultiplyParentTurnsPreMultiply) {
    const float g = 0.6f;
    Real32x9 m, rz;
    Real32x9_CreateAlpha(&m, REAL32_PI_HALF);
    // The counter starts at 5 so that increments can be read. A single-axis turn adds 1 (giving
    // 6), while Rotate with three angles adds 3 (giving 8).
    m.nOperations = 5;
    Real32x9_CreateGamma(&rz, g);

    Real32x9 own, parent;
    Real32x9_RotateGamma(&own, &m, g);
    Real32x9_Rotate(&parent, &m, 0, 0, g);
    EXPECT_EQ(own.nOperations, 6);
    EXPECT_EQ(parent.nOperations, 8);
    for (const Real32x3& v : kProbes) {
        // own = m·Rz, so the turn acts first, about the object's own axis. parent = Rz·m, so the
        // turn acts after m, about the parent's axis.
        ExpectNear3(Apply(own, v), Apply(m, Apply(rz, v)), 1e-6f);
        ExpectNear3(Apply(parent, v), Apply(rz, Apply(m, v)), 1e-6f);
    }
    // Makes sure the two orders give clearly different matrices. Otherwise the pair of checks
    // above could pass trivially.
    EXPECT_GT(std::fabs(own.m01 - parent.m01) + std::fabs(own.m20 - parent.m20), 0.1f);

    Real32x9 rx, ry, t;
    Real32x9_CreateAlpha(&rx, 0.3f);
    Real32x9_CreateBeta(&ry, -0.4f);
    Real32x9_RotateAlpha(&t, &m, 0.3f);
    EXPECT_EQ(t.nOperations, 6);
    for (const Real32x3& v : kProbes) {
        ExpectNear3(Apply(t, v), Apply(m, Apply(rx, v)), 1e-6f);
    }
    Real32x9_RotateBeta(&t, &m, -0.4f);
    for (const Real32x3& v : kProbes) {
        ExpectNear3(Apply(t, v), Apply(m, Apply(ry, v)), 1e-6f);
    }
    // In place.
    Real32x9_RotateBeta(&m, &m, -0.4f);
    // In-place use must give exactly the same result as the separate-output call made just before.
    ExpectSameMatrix(m, t, 0.0f);
}

TEST(Real32x9, ProductCounter) {
    struct Case {
        int32_t a, b, want;
    } const cases[] = {
        {0, 0, 1},
        {5, 7, 13},
        {500, 499, 1000},
        {500, 500, 0},  // 1001: brought back, counter reset
        {1000, 0, 0},
        {std::numeric_limits<int32_t>::max(), 0, 0},  // a count read from a file must not wrap
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
         std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        Real32x9 a, b, p;
        // a is 2·I, so each product row has length 2 unless the product was brought back to a
        // rotation.
        Real32x9_CreateDiagonal(&a, 2, 2, 2);
        Real32x9_CreateGamma(&b, 0.25f);
        a.nOperations = c.a;
        b.nOperations = c.b;
        Real32x9_Multiply(&p, &a, &b);
        EXPECT_EQ(p.nOperations, c.want);
        // A brought-back product has unit rows; otherwise the scale stays.
        const Real32x3 r0 = {p.m00, p.m01, p.m02};
        EXPECT_NEAR(Real32x3_Len(&r0), c.want == 0 ? 1.0f : 2.0f, 1e-6f);
    }
}

// The 1001st turn of a scaled matrix brings it back to a rotation.
TEST(Real32x9, ThousandAndFirstTurnReorthonormalises) {
    Real32x9 m;
    Real32x9_CreateDiagonal(&m, 2, 2, 2);
    for (int i = 0; i < 1000; ++i) {
        // Each in-place RotateGamma adds one to the counter, reaching exactly 1000 after 1000
        // turns.
        Real32x9_RotateGamma(&m, &m, 0.01f);
    }
    EXPECT_EQ(m.nOperations, 1000);
    const Real32x3 r0 = {m.m00, m.m01, m.m02};
    EXPECT_NEAR(Real32x3_Len(&r0), 2.0f, 1e-3f);  // untouched so far
    // The turns are about Z, so m22 keeps the scale 2 untouched.
    EXPECT_NEAR(m.m22, 2.0f, 1e-6f);

    Real32x9_RotateGamma(&m, &m, 0.01f);
    // The 1001st turn resets the counter to 0 and leaves unit, orthogonal rows.
    EXPECT_EQ(m.nOperations, 0);
    ExpectOrthonormal(m, 1e-6f);
    // Still the turn it was: 1001 × 0.01 about Z.
    Real32x9 want;
    Real32x9_CreateGamma(&want, 10.01f);
    // 1001 × 0.01 = 10.01 rad. The looser 1e-3 tolerance allows for the rounding built up over
    // 1001 float products.
    ExpectSameMatrix(m, want, 1e-3f);
}

TEST(Real32x9, InvertSafe) {
    Real32x9 d, inv;
    Real32x9_CreateDiagonal(&d, 2, 4, 8);
    Real32x9_InvertSafe(&inv, &d);
    Real32x9 want;
    Real32x9_CreateDiagonal(&want, 0.5f, 0.25f, 0.125f);
    ExpectSameMatrix(inv, want, 0.0f);
    // Inverting a fresh diagonal gives counter 1. The rotation made by Create (counter 2) gives 3,
    // so InvertSafe adds one.
    EXPECT_EQ(inv.nOperations, 1);

    // The transpose of the inverse: a rotation gives itself back.
    Real32x9 r;
    Real32x9_Create(&r, 0.3f, -1.1f, 2.0f);
    Real32x9_InvertSafe(&inv, &r);
    ExpectSameMatrix(inv, r, 1e-6f);
    EXPECT_EQ(inv.nOperations, 3);

    // A general matrix: inv·srcᵀ is the identity.
    Real32x9 g = {1, 2, 0, 0, 1, 3, 4, 0, 1, 0};
    Real32x9_InvertSafe(&inv, &g);
    const Real32x9 gt = {g.m00, g.m10, g.m20, g.m01, g.m11, g.m21, g.m02, g.m12, g.m22, 0};
    Real32x9 p;
    // The result is the transposed inverse, so inv·gᵀ = (g⁻¹)ᵀ·gᵀ = (g·g⁻¹)ᵀ = I.
    Real32x9_Multiply(&p, &inv, &gt);
    Real32x9 id;
    Real32x9_CreateDiagonal(&id, 1, 1, 1);
    ExpectSameMatrix(p, id, 1e-6f);
    // In place.
    Real32x9_InvertSafe(&g, &g);
    ExpectSameMatrix(g, inv, 0.0f);
}

TEST(Real32x9, FromDirection) {
    Real32x9 m, id;
    const Real32x3 up = {0, 0, 1};
    // Straight up gives the identity with counter 0.
    Real32x9_FromReal32x3(&m, &up);
    Real32x9_CreateDiagonal(&id, 1, 1, 1);
    ExpectSameMatrix(m, id, 0.0f);
    EXPECT_EQ(m.nOperations, 0);

    const Real32x3 x = {1, 0, 0};
    Real32x9_FromReal32x3(&m, &x);
    // For +X, the third column (local Z) is the direction and the second column is −Y.
    ExpectNear3({m.m02, m.m12, m.m22}, {1, 0, 0}, 0.0f);
    ExpectNear3({m.m01, m.m11, m.m21}, {0, -1, 0}, 0.0f);

    // All four directions are unit length. For example 0.48² + 0.64² + 0.6² = 1. They include
    // straight down and the Y axis.
    const Real32x3 dirs[] = {{0, 0, -1}, {0.6f, 0, 0.8f}, {-0.48f, 0.64f, 0.6f}, {0, 1, 0}};
    for (const Real32x3& d : dirs) {
        SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
        Real32x9_FromReal32x3(&m, &d);
        ExpectOrthonormal(m, 1e-6f);
        ExpectNear3({m.m02, m.m12, m.m22}, d, 1e-6f);  // local Z is d
        EXPECT_NEAR(m.m21, 0.0f, 1e-6f);                // local Y is horizontal
    }
}

TEST(Real32x9, RotationAroundAxis) {
    Real32x9 m, want;
    const Real32x3 ax = {1, 0, 0}, az = {0, 0, 1};
    // About X the result must match CreateAlpha, and about Z it must match CreateGamma. That ties
    // alpha to X and gamma to Z.
    Real32x9_CreateRotationAroundAxis(&m, &ax, 0.7f);
    Real32x9_CreateAlpha(&want, 0.7f);
    ExpectSameMatrix(m, want, 1e-6f);
    Real32x9_CreateRotationAroundAxis(&m, &az, -2.0f);
    Real32x9_CreateGamma(&want, -2.0f);
    ExpectSameMatrix(m, want, 1e-6f);

    // (1,2,−2) has length 3, so the normalised axis is (1/3, 2/3, −2/3).
    Real32x3 axis = {1, 2, -2};
    Real32x3_Normalize(&axis);
    Real32x9_CreateRotationAroundAxis(&m, &axis, 1.3f);
    ExpectOrthonormal(m, 1e-6f);
    // The axis itself must be left unmoved by the turn.
    ExpectNear3(Apply(m, axis), axis, 1e-6f);
    // The same turn as the quaternion of the axis.
    Quat32 q;
    Quat32_CreateRotationAroundAxis(&q, &axis, 1.3f);
    for (const Real32x3& v : kProbes) {
        ExpectNear3(Apply(m, v), Apply(q, v), 1e-6f);
    }
}

TEST(Real32x9, TransposedProductUndoesTheTurn) {
    Real32x9 m;
    Real32x9_Create(&m, 0.5f, 0.2f, -1.0f);
    for (const Real32x3& v : kProbes) {
        Real32x3 back;
        const Real32x3 turned = Apply(m, v);
        // For an orthonormal matrix the transpose is the inverse, so multiplying by it undoes the
        // turn.
        Real32x9_MulTransposedReal32x3(&back, &m, &turned);
        ExpectNear3(back, v, 1e-6f);
        // The double-precision path is tested on vectors scaled by 4096. The tolerance is scaled
        // by the same factor.
        const Real64x3 p = {v.x * 4096.0, v.y * 4096.0, v.z * 4096.0};
        Real64x3 q, r;
        Real32x9_MulReal64x3(&q, &m, &p);
        Real32x9_MulTransposedReal64x3(&r, &m, &q);
        EXPECT_NEAR(r.x, p.x, 4096 * 1e-6);
        EXPECT_NEAR(r.y, p.y, 4096 * 1e-6);
        EXPECT_NEAR(r.z, p.z, 4096 * 1e-6);
    }
}

// ---------------------------------------------------------------------------
// Quaternions

TEST(Quat32, CreateMatchesTheMatrix) {
    struct Case {
        float alpha, beta, gamma;
    } const cases[] = {
        {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {0.4f, -0.9f, 2.1f}, {-3.0f, 1.4f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " " << c.beta << " " << c.gamma);
        Real32x9 m;
        Real32x9_Create(&m, c.alpha, c.beta, c.gamma);
        Quat32 q, qa, qb, qg, t, u;
        Quat32_Create(&q, c.alpha, c.beta, c.gamma);
        // Unlike the matrix, a quaternion built from angles starts with counter 0.
        EXPECT_EQ(q.nOperations, 0);
        EXPECT_NEAR(Quat32_DotProduct(&q, &q), 1.0f, 1e-6f);
        for (const Real32x3& v : kProbes) {
            ExpectNear3(Apply(q, v), Apply(m, v), 1e-6f);
        }
        // qz ⊗ qy ⊗ qx.
        Quat32_CreateAlpha(&qa, c.alpha);
        Quat32_CreateBeta(&qb, c.beta);
        Quat32_CreateGamma(&qg, c.gamma);
        // qb ⊗ qa first, then qg on the left. The same Z·Y·X order as the matrix.
        Quat32_Multiply(&t, &qb, &qa);
        Quat32_Multiply(&u, &qg, &t);
        ExpectSameQuat(u, q, 1e-6f);
    }
}

// The eight-multiplication product is the Hamilton product.
TEST(Quat32, ProductIsHamilton) {
    const Quat32 pairs[][2] = {
        {{0.1f, 0.2f, 0.3f, 0.9f, 0}, {-0.5f, 0.4f, 0.1f, 0.7f, 0}},
        {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},  // i·j = k
        {{0.3f, -0.6f, 0.2f, -0.1f, 0}, {0.9f, 0.05f, -0.3f, 0.2f, 0}},
    };
    for (const auto& pr : pairs) {
        const Quat32& a = pr[0];
        const Quat32& b = pr[1];
        // The vector part is a.w·b.v + b.w·a.v + a.v × b.v. The scalar part is a.w·b.w − a.v·b.v.
        const Quat32 want = {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
                             a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
                             a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
                             a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z), 0};
        Quat32 got;
        Quat32_Multiply(&got, &a, &b);
        ExpectSameQuat(got, want, 1e-6f);
        // Two zero counters give 1, the same a + b + 1 rule as the matrix product.
        EXPECT_EQ(got.nOperations, 1);
    }
}

// Quaternion turns come after the existing orientation, about the parent's axes.
TEST(Quat32, RotationsPreMultiply) {
    Quat32 q;
    Quat32_Create(&q, 0.3f, 0.2f, -0.5f);
    q.nOperations = 10;
    Real32x9 mq, mr;
    Real32x9_Create(&mq, 0.3f, 0.2f, -0.5f);

    Quat32 r;
    Quat32_Rotate(&r, &q, 0.1f, -0.7f, 1.1f);
    // Quat32_Rotate adds only 1 for all three angles, where the matrix Rotate adds 3.
    EXPECT_EQ(r.nOperations, 11);
    Real32x9_Create(&mr, 0.1f, -0.7f, 1.1f);
    for (const Real32x3& v : kProbes) {
        // Expected: mq first, then mr. The new turn comes after the existing orientation.
        ExpectNear3(Apply(r, v), Apply(mr, Apply(mq, v)), 1e-6f);
    }
    // Pairs each single-axis quaternion turn with the matrix of the same axis.
    struct Axis {
        void (*quat)(Quat32*, const Quat32*, float);
        void (*mat)(Real32x9*, float);
    } const axes[] = {
        {Quat32_RotateAlpha, Real32x9_CreateAlpha},
        {Quat32_RotateBeta, Real32x9_CreateBeta},
        {Quat32_RotateGamma, Real32x9_CreateGamma},
    };
    for (const Axis& ax : axes) {
        ax.quat(&r, &q, 0.8f);
        ax.mat(&mr, 0.8f);
        // Each call rebuilds r from q, whose counter is 10, so the result is 11 again.
        EXPECT_EQ(r.nOperations, 11);
        for (const Real32x3& v : kProbes) {
            ExpectNear3(Apply(r, v), Apply(mr, Apply(mq, v)), 1e-6f);
        }
    }
}

TEST(Quat32, ThousandAndFirstTurnRenormalises) {
    // Pure scalar 2, a quaternion of norm 2 with counter 0.
    Quat32 q = {0, 0, 0, 2, 0};
    for (int i = 0; i < 1000; ++i) {
        Quat32_RotateGamma(&q, &q, 0.01f);
    }
    EXPECT_EQ(q.nOperations, 1000);
    // 1000 turns leave the norm at 2. Nothing has been renormalised yet.
    EXPECT_NEAR(std::sqrt(Quat32_DotProduct(&q, &q)), 2.0f, 1e-3f);
    Quat32_RotateGamma(&q, &q, 0.01f);
    EXPECT_EQ(q.nOperations, 0);
    EXPECT_NEAR(Quat32_DotProduct(&q, &q), 1.0f, 1e-6f);
    Quat32 want;
    Quat32_CreateGamma(&want, 10.01f);
    ExpectSameQuat(q, want, 1e-3f);

    // A null quaternion stays null rather than turning into NaN.
    Quat32 zero = {0, 0, 0, 0, 1000};
    Quat32_RotateAlpha(&zero, &zero, 0.5f);
    ExpectSameQuat(zero, {0, 0, 0, 0, 0}, 0.0f);
    EXPECT_EQ(zero.nOperations, 0);
}

TEST(Quat32, EqualIgnoresCounters) {
    const Quat32 a = {0.1f, 0.2f, 0.3f, 0.4f, 0};
    const Quat32 b = {0.1f, 0.2f, 0.3f, 0.4f, 77};
    const Quat32 c = {0.1f, 0.2f, 0.3f, 0.40001f, 0};
    EXPECT_TRUE(Quat32_Equal(&a, &b));
    EXPECT_FALSE(Quat32_Equal(&a, &c));
    // The dot product uses the four components only: 0.01 + 0.04 + 0.09 + 0.16 = 0.3.
    EXPECT_FLOAT_EQ(Quat32_DotProduct(&a, &b), 0.3f);
}

TEST(Quat32, SlerpEndsAndMiddle) {
    struct Case {
        const char* name;
        float angle0, angle1;
    } const cases[] = {
        {"small", 0.2f, 0.9f},
        {"half turn", 0.0f, 3.0f},
        {"nearly equal", 0.5f, 0.5001f},  // linear blend
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quat32 q0, q1, out, mid;
        Quat32_CreateGamma(&q0, c.angle0);
        Quat32_CreateGamma(&q1, c.angle1);
        ASSERT_GT(Quat32_DotProduct(&q0, &q1), 0.0f);
        // The counter is pre-set so that SLERP can be seen to leave it alone.
        out.nOperations = 42;
        Quat32_SLERP(&out, &q0, &q1, 0.0f);
        ExpectSameQuat(out, q0, 1e-6f);
        EXPECT_EQ(out.nOperations, 42);
        Quat32_SLERP(&out, &q0, &q1, 1.0f);
        ExpectSameQuat(out, q1, 1e-6f);
        Quat32_SLERP(&out, &q0, &q1, 0.5f);
        // Halfway between two turns about Z is the turn by the mean angle.
        Quat32_CreateGamma(&mid, (c.angle0 + c.angle1) / 2);
        // The polynomial arc cosine is good to about 1e-4.
        ExpectSameQuat(out, mid, 2e-4f);
        EXPECT_NEAR(Quat32_DotProduct(&out, &out), 1.0f, 2e-4f);
    }
}

// Across a negative dot product the path starts at −q0, the same rotation, and
// takes the shorter arc.
TEST(Quat32, SlerpTakesTheShorterArc) {
    Quat32 q0, q1, out = {};
    Quat32_CreateGamma(&q0, 0.5f);
    Quat32_CreateGamma(&q1, 0.5f + 4.0f);  // 4 rad one way is 2.28 rad the other
    const float d = Quat32_DotProduct(&q0, &q1);
    ASSERT_LT(d, 0.0f);
    // Keeps the dot product clear of −1, so this case follows the arc rather than the
    // opposite-signs blend tested at the end.
    ASSERT_GT(d, -0.99999f);
    // At t = 0 the result is −q0, showing that the start was flipped.
    Quat32_SLERP(&out, &q0, &q1, 0.0f);
    ExpectSameQuat(out, {-q0.x, -q0.y, -q0.z, -q0.w, 0}, 1e-6f);
    Quat32_SLERP(&out, &q0, &q1, 1.0f);
    ExpectSameQuat(out, q1, 1e-6f);
    Quat32_SLERP(&out, &q0, &q1, 0.5f);
    Quat32 want;
    // The shorter way is 2π − 4 ≈ 2.28 rad backwards. Halfway lands at 0.5 − 1.14 ≈ −0.64 rad.
    // Results are compared as turned vectors because q and −q give the same turn.
    Quat32_CreateGamma(&want, 0.5f - (kTurn - 4.0) / 2);
    for (const Real32x3& v : kProbes) {
        ExpectNear3(Apply(out, v), Apply(want, v), 5e-4f);
    }

    // Opposite signs of one rotation: a straight blend towards −q1.
    Quat32 neg = {-q0.x, -q0.y, -q0.z, -q0.w, 0};
    // With the dot product at −1, both ends of the straight blend are q0. Every t therefore gives
    // q0.
    Quat32_SLERP(&out, &q0, &neg, 0.25f);
    ExpectSameQuat(out, q0, 1e-6f);
}
