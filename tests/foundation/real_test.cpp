/*
 * Exercises the real-number library. It checks the scalar inverse-trig and sine approximations and
 * their lookup tables against the std:: functions, then 2D and 3D vector helpers, a 2x2 inverse,
 * point-in-triangle and segment crossing, direction angles and the matrix built from them, and
 * RGB/HSL/HSV conversions. The fixture wraps every test between Real_Open and Real_Close. Many
 * tests prefill outputs with sentinel values such as 7, 9 or -9, so they can check which failure
 * paths leave the output untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/real.h"

namespace {

class RealTest : public testing::Test {
protected:
    void SetUp() override { Real_Open(); }
    void TearDown() override { Real_Close(); }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// With tol 0.0f this demands exact equality of every component; several tests rely on that.
void ExpectNear3(const Real32x3& got, const Real32x3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace

// ---------------------------------------------------------------------------
// Scalars and tables

TEST_F(RealTest, AcosEndsMiddleAndClamping) {
    struct Case {
        float x, want;
    } const cases[] = {
        {1.0f, 0.0f}, {-1.0f, REAL32_PI}, {0.0f, REAL32_PI_HALF}, {1.5f, 0.0f}, {-1.5f, REAL32_PI},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ here, not NEAR: the ends and the middle are exact, and inputs beyond ±1 clamp
        // to the end values rather than giving NaN.
        EXPECT_EQ(Real32_Acos(c.x), c.want) << c.x;
    }
    // The approximation holds across the range, through both branch points.
    for (int i = -1000; i <= 1000; ++i) {
        const float x = static_cast<float>(i) / 1000.0f;
        // 2001 samples at steps of 0.001 cover the whole domain within 5e-6.
        EXPECT_NEAR(Real32_Acos(x), std::acos(static_cast<double>(x)), 5e-6) << x;
    }
}

TEST_F(RealTest, AsinTablesAndLookups) {
    EXPECT_FLOAT_EQ(Real32_avASin[0], -REAL32_PI_HALF);
    // The table holds REAL32_ASIN_STEPS + 1 entries: index 0 maps to -1, the middle index to 0 and
    // the last index to +1.
    EXPECT_EQ(Real32_avASin[REAL32_ASIN_STEPS / 2], 0.0f);
    EXPECT_FLOAT_EQ(Real32_avASin[REAL32_ASIN_STEPS], REAL32_PI_HALF);

    EXPECT_EQ(Real32_FastAsin(1.0f), Real32_avASin[REAL32_ASIN_STEPS]);
    EXPECT_EQ(Real32_FastAsin(-1.0f), Real32_avASin[0]);
    // Out-of-range inputs clamp to the end entries, while NaN passes through as NaN.
    EXPECT_EQ(Real32_FastAsin(3.0f), Real32_avASin[REAL32_ASIN_STEPS]);
    EXPECT_EQ(Real32_FastAsin(-3.0f), Real32_avASin[0]);
    EXPECT_TRUE(std::isnan(Real32_FastAsin(kNaN)));
    // These samples stop at ±0.99, unlike the Acos sweep above, which reaches ±1.
    for (int i = -990; i <= 990; ++i) {
        const float x = static_cast<float>(i) / 1000.0f;
        EXPECT_NEAR(Real32_FastAsin(x), std::asin(static_cast<double>(x)), 1e-5) << x;
        EXPECT_NEAR(Real32_FastAcos(x), std::acos(static_cast<double>(x)), 1e-5) << x;
    }

    EXPECT_EQ(Real32_Asin(2.0f), Real32_Asin(1.0f));
    EXPECT_EQ(Real64_Asin(-2.0), Real64_Asin(-1.0));
    // The double version clamps too: acos(2) is exactly 0, and an input just below -1 still gives
    // a number.
    EXPECT_EQ(Real64_Acos(2.0), 0.0);
    EXPECT_FALSE(std::isnan(Real64_Acos(-1.0000001)));
}

TEST_F(RealTest, SinTablesWrapAndFastSinFollowsSine) {
    EXPECT_EQ(Real32_avSin[0].x, 0.0f);
    EXPECT_EQ(Real32_avCos[0].x, 1.0f);
    // The last entry's delta leads back to entry 0.
    const int32_t last = REAL32_SIN_ENTRIES - 1;
    // Each entry's y holds the step to the next entry's x; for the last entry, the next one wraps
    // to entry 0.
    EXPECT_EQ(Real32_avSin[last].y, Real32_avSin[0].x - Real32_avSin[last].x);
    EXPECT_EQ(Real32_avCos[last].y, Real32_avCos[0].x - Real32_avCos[last].x);
    // With indexes taken from the low 12 bits, entry 1024 is a quarter turn (sin 1) and entry 2048
    // a half turn (cos -1).
    EXPECT_NEAR(Real32_avSin[1024].x, 1.0f, 1e-6f);
    EXPECT_NEAR(Real32_avCos[2048].x, -1.0f, 1e-6f);

    // Negative angles index through the low 12 bits.
    for (int i = -20000; i <= 20000; i += 7) {
        const float x = static_cast<float>(i) / 1000.0f;
        EXPECT_NEAR(Real32_FastSin(x), std::sin(static_cast<double>(x)), 1e-5) << x;
    }
    // Angles no integer can hold still give a table value; NaN stays NaN.
    for (float x : {1e10f, -1e10f, 3e38f, kInf}) {
        const float s = Real32_FastSin(x);
        // For infinity only the call itself is exercised; the bound is asserted just for finite
        // inputs.
        if (std::isfinite(x)) {
            EXPECT_LE(std::fabs(s), 1.0f) << x;
        }
    }
    EXPECT_TRUE(std::isnan(Real32_FastSin(kNaN)));
}

// ---------------------------------------------------------------------------
// Two dimensions

TEST_F(RealTest, Vectors2D) {
    Real32x2 a = {3.0f, 4.0f};
    const Real32x2 b = {1.0f, 2.0f};
    // The 3-4-5 triangle gives exact results.
    EXPECT_EQ(Real32x2_Len(&a), 5.0f);
    EXPECT_EQ(Real32x2_SquaredLen(&a), 25.0f);
    EXPECT_FLOAT_EQ(Real32x2_Distance(&a, &b), std::sqrt(8.0f));
    EXPECT_EQ(Real32x2_DotProduct(&a, &b), 11.0f);
    // Dot is 3·1 + 4·2 = 11; cross is 3·2 − 4·1 = 2.
    EXPECT_EQ(Real32x2_CrossProduct(&a, &b), 2.0f);
    // Scaling (3,4), of length 5, to length 10 doubles it to (6,8).
    Real32x2_ScaleToLength(&a, 10.0f);
    EXPECT_FLOAT_EQ(a.x, 6.0f);
    EXPECT_FLOAT_EQ(a.y, 8.0f);
    EXPECT_FLOAT_EQ(Real32x2_Len(Real32x2_Normalize(&a)), 1.0f);

    Real64x2 d = {-6.0, 8.0};
    const Real64x2 e = {2.0, 1.0};
    EXPECT_EQ(Real64x2_Len(&d), 10.0);
    EXPECT_EQ(Real64x2_SquaredLen(&d), 100.0);
    EXPECT_EQ(Real64x2_DotProduct(&d, &e), -4.0);
    // Dot is −12 + 8 = −4; cross is −6·1 − 8·2 = −22.
    EXPECT_EQ(Real64x2_CrossProduct(&d, &e), -22.0);
    // (−6,8), of length 10, scaled to 5 halves to (−3,4).
    Real64x2_ScaleToLength(&d, 5.0);
    EXPECT_DOUBLE_EQ(d.x, -3.0);
    EXPECT_DOUBLE_EQ(Real64x2_Len(Real64x2_Normalize(&d)), 1.0);
}

TEST_F(RealTest, InvertSafe2x2) {
    // The determinant is 1·4 − 2·2 = 0, so the call returns 0 and leaves dst at its 9s.
    const Real32x4 singular = {1.0f, 2.0f, 2.0f, 4.0f};
    Real32x4 dst = {9.0f, 9.0f, 9.0f, 9.0f};
    EXPECT_EQ(Real32x4_InvertSafe(&dst, &singular), 0);
    EXPECT_EQ(dst.m00, 9.0f);
    EXPECT_EQ(dst.m11, 9.0f);

    Real32x4 m = {2.0f, 0.0f, 0.0f, 4.0f};
    // Source and destination are the same matrix; the inverse of the diagonal (2,4) is (1/2, 1/4).
    ASSERT_EQ(Real32x4_InvertSafe(&m, &m), 1);  // in place
    EXPECT_EQ(m.m00, 0.5f);
    EXPECT_EQ(m.m01, 0.0f);
    EXPECT_EQ(m.m10, 0.0f);
    EXPECT_EQ(m.m11, 0.25f);
}

TEST_F(RealTest, PointOnTriangle2D) {
    const Real32x2 e1 = {4.0f, 0.0f};
    const Real32x2 e2 = {0.0f, 2.0f};
    struct Case {
        Real32x2 p;
        bool inside;
        float u, v;
    } const cases[] = {
        {{1.0f, 0.5f}, true, 0.25f, 0.25f},
        {{0.0f, 1.0f}, false, 0.0f, 0.5f},   // on the edge u = 0
        {{2.0f, 1.0f}, false, 0.5f, 0.5f},   // on the edge u + v = 1
        {{-1.0f, 1.0f}, false, -0.25f, 0.5f},
        {{4.0f, 2.0f}, false, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        // The expected values show that p = u·e1 + v·e2, e.g. (1,0.5) gives u = 1/4 and v = 0.5/2
        // = 1/4. Points on an edge count as outside, yet u and v are still written.
        float u = -9.0f, v = -9.0f;
        EXPECT_EQ(Real32x2_PointOnTriangle(&u, &v, &c.p, &e1, &e2), c.inside);
        EXPECT_FLOAT_EQ(u, c.u);
        EXPECT_FLOAT_EQ(v, c.v);
        // Null outputs are accepted and give the same answer.
        EXPECT_EQ(Real32x2_PointOnTriangle(nullptr, nullptr, &c.p, &e1, &e2), c.inside);
    }
    // Collinear edges: false and nothing written.
    const Real32x2 e3 = {8.0f, 0.0f};
    const Real32x2 p = {1.0f, 0.0f};
    float u = -9.0f, v = -9.0f;
    // e3 lies along e1, so the edges span no area.
    EXPECT_FALSE(Real32x2_PointOnTriangle(&u, &v, &p, &e1, &e3));
    EXPECT_EQ(u, -9.0f);
    EXPECT_EQ(v, -9.0f);
}

// ---------------------------------------------------------------------------
// Three dimensions

TEST_F(RealTest, FastLenIsOrderAndSignFree) {
    struct Case {
        Real32x3 v;
        float want;
    } const cases[] = {
        {{3.0f, 0.0f, 0.0f}, 3.0f},
        {{0.0f, 0.0f, -3.0f}, 3.0f},
        {{1.0f, 1.0f, 0.0f}, std::sqrt(2.0f)},
        {{0.0f, -1.0f, 1.0f}, std::sqrt(2.0f)},
        {{1.0f, 1.0f, 1.0f}, std::sqrt(3.0f)},
        {{-1.0f, 1.0f, -1.0f}, std::sqrt(3.0f)},
    };
    for (const Case& c : cases) {
        // Axis-aligned, face-diagonal and body-diagonal vectors must all come out within 1e-6 of
        // the true length.
        EXPECT_NEAR(Real32x3_FastLen(&c.v), c.want, 1e-6f) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
    const Real32x3 perms[] = {{5, 2, 1}, {5, 1, 2}, {2, 5, 1}, {2, 1, 5}, {1, 5, 2}, {-1, -2, -5}};
    for (const Real32x3& p : perms) {
        // Exact equality: reordering the components or flipping their signs must not change the
        // result at all.
        EXPECT_EQ(Real32x3_FastLen(&p), Real32x3_FastLen(&perms[0]));
    }
}

TEST_F(RealTest, AngleBetweenVectors) {
    struct Case {
        Real32x3 a, b;
        float want;
    } const cases[] = {
        {{0, 0, 0}, {1, 0, 0}, 0.0f},
        {{1, 2, 3}, {0, 0, 0}, 0.0f},
        {{1, 0, 0}, {-2, 0, 0}, REAL32_PI},
        {{1, 0, 0}, {0, 5, 0}, REAL32_PI_HALF},
        {{1, 1, 0}, {3, 3, 0}, 0.0f},
        {{1, 0, 0}, {1, 1, 0}, REAL32_PI / 4.0f},
    };
    // A zero-length vector on either side gives 0. The float and double versions must agree on
    // every case.
    for (const Case& c : cases) {
        EXPECT_NEAR(Real32x3_Angle(&c.a, &c.b), c.want, 1e-6f);
        const Real64x3 a = {c.a.x, c.a.y, c.a.z};
        const Real64x3 b = {c.b.x, c.b.y, c.b.z};
        EXPECT_NEAR(Real64x3_Angle(&a, &b), c.want, 1e-6);
    }
    const Real64x3 x = {1, 0, 0}, mx = {-1, 0, 0};
    // Opposite unit vectors give exactly pi in double.
    EXPECT_EQ(Real64x3_Angle(&x, &mx), REAL64_PI);
    // Vectors whose squared lengths vanish in double give no angle, not NaN.
    const Real64x3 tiny = {1e-200, 0, 0};
    // 1e-200 squared is 1e-400, which underflows to 0 in double.
    EXPECT_EQ(Real64x3_Angle(&tiny, &x), 0.0);
}

TEST_F(RealTest, ProjectPointToPlane) {
    const Real32x3 n = {0, 0, 1};
    const Real32x3 p = {1, 2, 5};
    Real32x3 out = {7, 7, 7};
    const Real32x3 down = {0, 0, -1};
    // Projecting (1,2,5) along −Z onto the plane through the origin with normal +Z drops the point
    // straight down to (1,2,0).
    EXPECT_EQ(Real32x3_ProjectPointToPlane(&out, &p, &down, &n), 1);
    ExpectNear3(out, {1, 2, 0}, 0.0f);
    const Real32x3 slanted = {1, 0, 1};
    EXPECT_EQ(Real32x3_ProjectPointToPlane(&out, &p, &slanted, &n), 1);
    // Along (1,0,1) the point moves back 5 units of the direction: (1,2,5) − 5·(1,0,1) = (−4,2,0).
    ExpectNear3(out, {-4, 2, 0}, 1e-6f);
    // Parallel to the plane (within the tolerance): 0 and a null vector.
    const Real32x3 along = {1, 0, 0.000009f};
    out = {7, 7, 7};
    // The direction's dot with n is only 9e-6, which counts as parallel: the call returns 0 and
    // zeroes out.
    EXPECT_EQ(Real32x3_ProjectPointToPlane(&out, &p, &along, &n), 0);
    ExpectNear3(out, {0, 0, 0}, 0.0f);
}

TEST_F(RealTest, GetAnglesOfDirections) {
    struct Case {
        Real32x3 v;
        float pitch, heading;
    } const cases[] = {
        {{0, 1, 0}, 0.0f, REAL32_PI_HALF},
        {{0, 0, 1}, -REAL32_PI_HALF, 0.0f},
        {{0, 0, -4}, REAL32_PI_HALF, 0.0f},
        {{0, 0, 0}, 0.0f, 0.0f},
        {{1, 0, -1}, REAL32_PI / 4.0f, 0.0f},  // below the horizontal: positive pitch
        {{-1, 0, 0}, 0.0f, REAL32_PI},
        {{0, -2, 0}, 0.0f, -REAL32_PI_HALF},
        {{1e-30f, 0, 1e-30f}, -REAL32_PI / 4.0f, 0.0f},  // tiny but not null
    };
    // Upward (+Z) gives a negative pitch. Heading turns from +X toward +Y, so −Y gives −pi/2. The
    // null vector yields 0 for both angles.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << "," << c.v.y << "," << c.v.z);
        float pitch = 9, heading = 9;
        Real32x3_GetAngles(&c.v, &pitch, &heading);
        EXPECT_NEAR(pitch, c.pitch, 1e-6f);
        EXPECT_NEAR(heading, c.heading, 1e-6f);
    }
}

// The angles turn the local +X axis onto the direction.
TEST_F(RealTest, GetAnglesBuildTheMatrixThatPointsX) {
    const Real32x3 dirs[] = {{1, 2, 3}, {-4, 1, -2}, {0.3f, -0.1f, 0.9f}, {0, 0, -1}, {-1, -1, 0}};
    for (const Real32x3& d : dirs) {
        float pitch, heading;
        Real32x3_GetAngles(&d, &pitch, &heading);
        Real32x9 m;
        // The first angle is 0, and pitch and heading fill the other two, in that order.
        Real32x9_Create(&m, 0.0f, pitch, heading);
        const Real32x3 x = {1, 0, 0};
        Real32x3 got;
        // Rotating the unit +X axis by the matrix must give d normalized.
        Real32x9_MulReal32x3(&got, &m, &x);
        Real32x3 want = d;
        Real32x3_Normalize(&want);
        ExpectNear3(got, want, 1e-6f);
    }
}

TEST_F(RealTest, PointOnTriangle3DPicksThePlane) {
    struct Case {
        const char* name;
        Real32x3 p, e1, e2;
        bool inside;
    } const cases[] = {
        {"xy plane inside", {1, 1, 0}, {4, 0, 0}, {0, 4, 0}, true},
        {"xy plane outside", {3, 3, 0}, {4, 0, 0}, {0, 4, 0}, false},
        {"xz plane inside", {1, 0, 1}, {4, 0, 0}, {0, 0, 4}, true},
        {"yz plane inside", {0, 1, 1}, {0, 4, 0}, {0, 0, 4}, true},
        {"yz plane outside", {0, -1, 1}, {0, 4, 0}, {0, 0, 4}, false},
        {"slanted inside", {1, 1, 1}, {4, 0, 2}, {0, 4, 2}, true},
        {"degenerate", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float u = -9, v = -9;
        // The expected results cover triangles in each axis plane, a slanted one, and collinear
        // edges, which give false.
        EXPECT_EQ(Real32x3_PointOnTriangle(&u, &v, &c.p, &c.e1, &c.e2), c.inside);
        if (c.inside) {
            // p = u·e1 + v·e2 in the plane of the triangle.
            ExpectNear3({u * c.e1.x + v * c.e2.x, u * c.e1.y + v * c.e2.y, u * c.e1.z + v * c.e2.z}, c.p,
                        1e-5f);
        }
    }
}

TEST_F(RealTest, Vectors64) {
    Real64x3 a = {1, 2, 2};
    const Real64x3 b = {4, 6, 2};
    EXPECT_EQ(Real64x3_Len(&a), 3.0);
    // (1,2,2) has length exactly 3, and FastLen must give exactly 3 as well.
    EXPECT_EQ(Real64x3_FastLen(&a), 3.0);
    EXPECT_EQ(Real64x3_SquaredLen(&a), 9.0);
    // b − a = (3,4,0), so the distance is 5 and its square 25.
    EXPECT_EQ(Real64x3_Distance(&a, &b), 5.0);
    EXPECT_EQ(Real64x3_SquaredDistance(&a, &b), 25.0);

    Real64x3 c;
    Real64x3_CrossProduct(&c, &a, &b);
    // (1,2,2)×(4,6,2) = (2·2−2·6, 2·4−1·2, 1·6−2·4) = (−8,6,−2).
    EXPECT_EQ(c.x, -8.0);
    EXPECT_EQ(c.y, 6.0);
    EXPECT_EQ(c.z, -2.0);
    Real64x3_CrossProduct(&a, &a, &b);  // output may be an input
    // Writing into a mid-computation still gives the same cross product as the separate output c.
    EXPECT_TRUE(Real64x3_Equal(&a, &c));

    const Real64x3 zero = {0, 0, 0}, negZero = {-0.0, 0, 0}, almost = {0, 0, 1e-300};
    EXPECT_TRUE(Real64x3_NullVector(&zero));
    EXPECT_TRUE(Real64x3_NullVector(&negZero));
    // The null test is exact: −0.0 counts as null, but 1e-300 does not.
    EXPECT_FALSE(Real64x3_NullVector(&almost));
    EXPECT_FALSE(Real64x3_Equal(&zero, &almost));

    Real64x3 s = {0, 3, 4};
    // (0,3,4), of length 5, scaled to 10 becomes (0,6,8).
    Real64x3_ScaleToLength(&s, 10);
    EXPECT_DOUBLE_EQ(s.y, 6.0);
    EXPECT_DOUBLE_EQ(s.z, 8.0);
    EXPECT_DOUBLE_EQ(Real64x3_Len(Real64x3_Normalize(&s)), 1.0);
}

// ---------------------------------------------------------------------------
// Colours

TEST_F(RealTest, HslOfPrimariesAndGrey) {
    Real32x3 hsl;
    const Real32x3 red = {1, 0, 0};
    Real32x3_HSLFromRGB(&hsl, &red);
    // Red maps to hue 0, full saturation and lightness 0.5, and converts back exactly.
    ExpectNear3(hsl, {0, 1, 0.5f}, 0.0f);
    Real32x3 rgb;
    Real32x3_RGBFromHSL(&rgb, &hsl);
    ExpectNear3(rgb, red, 0.0f);

    const Real32x3 grey = {0.25f, 0.25f, 0.25f};
    Real32x3_HSLFromRGB(&hsl, &grey);
    // Greys, black included, give hue −1 and saturation 0 in both HSL and HSV; the third component
    // is the grey level.
    ExpectNear3(hsl, {-1, 0, 0.25f}, 0.0f);
    Real32x3_HSVFromRGB(&hsl, &grey);
    ExpectNear3(hsl, {-1, 0, 0.25f}, 0.0f);
    const Real32x3 black = {0, 0, 0};
    Real32x3_HSVFromRGB(&hsl, &black);
    ExpectNear3(hsl, {-1, 0, 0}, 0.0f);
}

TEST_F(RealTest, ColourRoundTrips) {
    struct Case {
        Real32x3 rgb, hsl, hsv;
    } const cases[] = {
        {{0, 1, 0}, {120, 1, 0.5f}, {120, 1, 1}},
        {{0, 0, 1}, {240, 1, 0.5f}, {240, 1, 1}},
        {{1, 1, 0}, {60, 1, 0.5f}, {60, 1, 1}},
        {{1, 0, 1}, {300, 1, 0.5f}, {300, 1, 1}},
        {{0.5f, 0.25f, 0.25f}, {0, 1.0f / 3.0f, 0.375f}, {0, 0.5f, 0.5f}},
        {{0.2f, 0.4f, 0.9f}, {222.857f, 0.7777778f, 0.55f}, {222.857f, 0.7777778f, 0.9f}},
        {{0.9f, 0.8f, 0.85f}, {330, 0.3333333f, 0.85f}, {330, 0.1111111f, 0.9f}},
        {{0.1f, 0.05f, 0.0f}, {30, 1, 0.05f}, {30, 1, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rgb.x << "," << c.rgb.y << "," << c.rgb.z);
        Real32x3 hsl, hsv, back;
        // Hues are in degrees. For (0.5,0.25,0.25): L = (0.5+0.25)/2 = 0.375 and S = 0.25/0.75 =
        // 1/3 in HSL, while V = 0.5 and S = 0.25/0.5 = 0.5 in HSV.
        Real32x3_HSLFromRGB(&hsl, &c.rgb);
        ExpectNear3(hsl, c.hsl, 1e-3f);
        Real32x3_RGBFromHSL(&back, &hsl);
        ExpectNear3(back, c.rgb, 1e-5f);
        Real32x3_HSVFromRGB(&hsv, &c.rgb);
        ExpectNear3(hsv, c.hsv, 1e-3f);
        Real32x3_RGBFromHSV(&back, &hsv);
        ExpectNear3(back, c.rgb, 1e-5f);
        // In place works too.
        back = c.rgb;
        // Source and destination may be the same vector.
        Real32x3_HSLFromRGB(&back, &back);
        ExpectNear3(back, hsl, 0.0f);
    }
}

TEST_F(RealTest, HueOutOfRange) {
    // HSV: sectors past 5 have no colour and leave the output as it was.
    for (float h : {360.0f, 400.0f, 1e30f, -60.0f, kInf, kNaN}) {
        Real32x3 out = {7, 8, 9};
        const Real32x3 hsv = {h, 1, 1};
        // For each of these hues the output must stay (7,8,9) exactly.
        Real32x3_RGBFromHSV(&out, &hsv);
        ExpectNear3(out, {7, 8, 9}, 0.0f);
    }
    // HSL wraps any hue into one turn, however far out, without hanging.
    Real32x3 a, b;
    // 30 + 1080 = 1110 and 30 − 720 = −690 are both 30 degrees plus whole turns.
    const Real32x3 h1 = {30, 1, 0.5f}, h2 = {30 + 3 * 360, 1, 0.5f}, h3 = {30 - 2 * 360, 1, 0.5f};
    Real32x3_RGBFromHSL(&a, &h1);
    Real32x3_RGBFromHSL(&b, &h2);
    ExpectNear3(b, a, 1e-5f);
    Real32x3_RGBFromHSL(&b, &h3);
    ExpectNear3(b, a, 1e-5f);
    // Even huge, infinite or NaN hues must give channels within [0,1].
    for (float h : {1e30f, -1e30f, 3e9f, kInf, -kInf, kNaN}) {
        const Real32x3 hsl = {h, 1, 0.5f};
        Real32x3_RGBFromHSL(&b, &hsl);
        for (float ch : {b.x, b.y, b.z}) {
            EXPECT_GE(ch, 0.0f) << h;
            EXPECT_LE(ch, 1.0f) << h;
        }
    }
    // With 0.25 and 0.75 as the two levels, 360 yields the first and 120 the second. 30 lies
    // halfway up the rise between 0 and 60 degrees, and 210 halfway down the fall from 180 to 240,
    // so both give 0.5.
    EXPECT_EQ(Real32_RGBFromHSL_Value(0.25f, 0.75f, 360.0f), 0.25f);
    EXPECT_EQ(Real32_RGBFromHSL_Value(0.25f, 0.75f, 120.0f), 0.75f);
    EXPECT_EQ(Real32_RGBFromHSL_Value(0.25f, 0.75f, 30.0f), 0.5f);
    EXPECT_EQ(Real32_RGBFromHSL_Value(0.25f, 0.75f, 210.0f), 0.5f);
}

TEST_F(RealTest, SegmentsCrossOnlyWithinTheirHalfOpenSpans) {
    const struct {
        Real32x2 p1, p2, p3, p4;
        bool crosses;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},    // an X
        {{0, 0}, {0, 2}, {-1, 1}, {1, 1}, true},   // first vertical: the roles swap
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, false},   // parallel
        {{0, 0}, {2, 0}, {1, 0}, {1, 2}, true},    // touching at the second's start
        {{0, 0}, {2, 0}, {1, 2}, {1, 0}, false},   // touching at the second's end
        {{0, 0}, {1, 1}, {5, 0}, {5, 1}, false},   // apart
        {{0, 0}, {0, 1}, {1, 0}, {1, 1}, false},   // both vertical
    };
    for (const auto& c : cases) {
        Real32x2 at{-7, -7};
        // The cases show a half-open second segment: touching at its start counts as a crossing,
        // touching at its end does not. Parallel segments never cross, and neither do two vertical
        // ones.
        EXPECT_EQ(Real32x2_IsLineIntersection(&at, &c.p1, &c.p2, &c.p3, &c.p4), c.crosses)
            << c.p1.x << "," << c.p1.y << " " << c.p3.x << "," << c.p3.y;
        // A null output pointer gives the same answers.
        EXPECT_EQ(Real32x2_IsLineIntersection(nullptr, &c.p1, &c.p2, &c.p3, &c.p4), c.crosses);
    }
    const Real32x2 a{0, 0}, b{2, 2}, d{0, 2}, e{2, 0};
    Real32x2 at{};
    ASSERT_TRUE(Real32x2_IsLineIntersection(&at, &a, &b, &d, &e));
    // The X of (0,0)–(2,2) and (0,2)–(2,0) crosses at (1,1).
    EXPECT_FLOAT_EQ(at.x, 1.0f);
    EXPECT_FLOAT_EQ(at.y, 1.0f);
}
