/*
 * Tests cubic Hermite curves, built from two end values and two end tangents, in a double version
 * and a float version. Each case is checked at 0, 0.5 and 1 against closed forms that follow from
 * the end conditions alone. Smooth-step and straight-line curves are also sampled beyond [0, 1] to
 * show that evaluation is not clamped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/hermite.h"

namespace {

// One curve's name for the trace, its end values p0 and p1, and its end tangents t0 and t1.
struct HermiteCase {
    const char* name;
    double p0, p1, t0, t1;
};

// Values and tangents at 0, 0.5 and 1 follow from the end conditions alone:
// H(½) = (p0 + p1)/2 + (t0 − t1)/8 and H'(½) = 1.5·(p1 − p0) − (t0 + t1)/4.
const HermiteCase kCases[] = {
    {"smooth step", 0, 1, 0, 0},
    {"straight line", 0, 1, 1, 1},
    {"overshoot", 2, -3, 5, -4},
    {"constant", 7, 7, 0, 0},
    {"world units", 40960, -8192, 1000, 250},
};

}  // namespace

TEST(Hermite, ValuesAndTangentsAtEndsAndMiddle) {
    for (const HermiteCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // For "overshoot": (2 - 3)/2 + (5 + 4)/8 = 0.625, and the mid tangent is 1.5·(-5) - (5 -
        // 4)/4 = -7.75.
        const double mid = (c.p0 + c.p1) / 2 + (c.t0 - c.t1) / 8;
        const double midTangent = 1.5 * (c.p1 - c.p0) - (c.t0 + c.t1) / 4;

        Hermite64 h;
        Hermite64_Init(&h, c.p0, c.p1, c.t0, c.t1);
        // The tolerance scales with the size of the end values, so "world units" (tens of
        // thousands) is held to a relative bound, not an absolute one.
        const double tol = 1e-9 * (1 + std::abs(c.p0) + std::abs(c.p1));
        // Exact equality is expected at 0 for both the value and the tangent.
        EXPECT_EQ(Hermite64_Evaluate(&h, 0.0), c.p0);
        EXPECT_NEAR(Hermite64_Evaluate(&h, 0.5), mid, tol);
        EXPECT_NEAR(Hermite64_Evaluate(&h, 1.0), c.p1, tol);
        EXPECT_EQ(Hermite64_EvaluateTangent(&h, 0.0), c.t0);
        EXPECT_NEAR(Hermite64_EvaluateTangent(&h, 0.5), midTangent, tol);
        EXPECT_NEAR(Hermite64_EvaluateTangent(&h, 1.0), c.t1, tol);

        Hermite32 f;
        Hermite32_Init(&f, float(c.p0), float(c.p1), float(c.t0), float(c.t1));
        const float ftol = 1e-5f * float(1 + std::abs(c.p0) + std::abs(c.p1));
        EXPECT_EQ(Hermite32_Evaluate(&f, 0.0f), float(c.p0));
        // The float results are compared with the values worked out in double, within the looser
        // ftol.
        EXPECT_NEAR(Hermite32_Evaluate(&f, 0.5f), mid, ftol);
        EXPECT_NEAR(Hermite32_Evaluate(&f, 1.0f), c.p1, ftol);
        EXPECT_EQ(Hermite32_EvaluateTangent(&f, 0.0f), float(c.t0));
        EXPECT_NEAR(Hermite32_EvaluateTangent(&f, 0.5f), midTangent, ftol);
        EXPECT_NEAR(Hermite32_EvaluateTangent(&f, 1.0f), c.t1, ftol);
    }
}

TEST(Hermite, SmoothStepShapeAndExtrapolation) {
    Hermite64 h;
    Hermite64_Init(&h, 0, 1, 0, 0);
    // Steps of 0.125 are exact in binary, so the loop reaches 2.0 exactly and covers samples on
    // both sides of [0, 1].
    for (double s = -1.0; s <= 2.0; s += 0.125) {
        EXPECT_NEAR(Hermite64_Evaluate(&h, s), 3 * s * s - 2 * s * s * s, 1e-12) << s;
    }
    // Not clamped: beyond the end the cubic runs on.
    EXPECT_NEAR(Hermite64_Evaluate(&h, 2.0), -4.0, 1e-12);

    Hermite64 line;
    // With unit tangents at both ends the cubic terms cancel, leaving H(s) = s and a tangent of 1
    // everywhere.
    Hermite64_Init(&line, 0, 1, 1, 1);
    for (double s = -1.0; s <= 2.0; s += 0.125) {
        EXPECT_NEAR(Hermite64_Evaluate(&line, s), s, 1e-12) << s;
        EXPECT_NEAR(Hermite64_EvaluateTangent(&line, s), 1.0, 1e-12) << s;
    }
}
