// Network forms of positions and small reals. Run under the server's
// round-toward-zero arithmetic (the test entry sets it).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/worldconvert.h"

namespace {

TEST(WorldConvertTest, MetresAndCentimetres) {
    const Real64x3 m{1.239, -1.239, 0.004};
    Int32x3 cm{};
    World_SetInt32CentimeterFromReal64Meter(&m, &cm);
    EXPECT_EQ(cm.x, 123);
    EXPECT_EQ(cm.y, -123);
    EXPECT_EQ(cm.z, 0);
    const Int32x3 back{123, -50, 0};
    Real64x3 out{};
    World_SetReal64MeterFromInt32Centimeter(&out, &back);
    EXPECT_DOUBLE_EQ(out.x, 1.23);
    EXPECT_DOUBLE_EQ(out.y, -0.5);
    EXPECT_EQ(out.z, 0.0);

    // A NaN converts to 0, and values beyond the int32 range clamp to its ends.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Real64x3 wild{nan, 1e300, -1e300};
    World_SetInt32CentimeterFromReal64Meter(&wild, &cm);
    EXPECT_EQ(cm.x, 0);
    EXPECT_EQ(cm.y, INT32_MAX);
    EXPECT_EQ(cm.z, INT32_MIN);
}

// Code 127 (or 32767) stands for zero, and ±range maps to 254/0 (or 65534/0), so one 8-bit step is
// range/127. Values past the range clamp, and a NaN value or a range that is not positive and
// finite gives the centre code. For example, 0.5 of 127 is exactly half an 8-bit step (127.5),
// which rounds away from zero to 128.
TEST(WorldConvertTest, ScaledCodes) {
    const float r = 3.0f;
    struct Case {
        float fValue, fRange;
        int32_t n8, n16;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, r, 127, 32767},
        {r, r, 254, 65534},
        {-r, r, 0, 0},
        {2 * r, r, 254, 65534},
        {-2 * r, r, 0, 0},
        {0.5f, 127.0f, 128, 32767 + 129},  // 0.5 × 32767 / 127 = 129.0039…
        {-0.5f, 127.0f, 126, 32767 - 129},
        {nan, r, 127, 32767},
        {static_cast<float>(1e300), r, 254, 65534},
        {-inf, r, 0, 0},
        {1.0f, 0.0f, 127, 32767},  // ranges that are not positive and finite
        {1.0f, -2.0f, 127, 32767},
        {1.0f, nan, 127, 32767},
        {1.0f, inf, 127, 32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(World_GetScaledUint8FromReal32(c.fValue, c.fRange), c.n8) << c.fValue << " of " << c.fRange;
        EXPECT_EQ(World_GetScaledUint16FromReal32(c.fValue, c.fRange), c.n16) << c.fValue << " of " << c.fRange;
    }
    // Exactly half a step rounds away from zero in 16 bits too.
    EXPECT_EQ(World_GetScaledUint16FromReal32(0.5f, 32767.0f), 32768);
    // Each of these inputs is exactly half of a 16-bit step, and each moves one code away from
    // 32767.
    EXPECT_EQ(World_GetScaledUint16FromReal32(-0.5f, 32767.0f), 32766);
}

TEST(WorldConvertTest, DecodingAndErrors) {
    const float r = 3.0f;
    EXPECT_EQ(World_GetReal32FromScaledUint8(127, r), 0.0f);
    EXPECT_FLOAT_EQ(World_GetReal32FromScaledUint8(254, r), r);
    EXPECT_FLOAT_EQ(World_GetReal32FromScaledUint8(0, r), -r);
    // Code 255 lies one step past the top of the range, so it decodes to 128 steps of r/127.
    EXPECT_FLOAT_EQ(World_GetReal32FromScaledUint8(255, r), 128.0f * r / 127.0f);
    EXPECT_FLOAT_EQ(World_GetReal32FromScaledUint16(65534, r), r);
    EXPECT_EQ(World_GetReal32FromScaledUint16(32767, r), 0.0f);
    EXPECT_EQ(World_GetReal32FromScaledUint8(200, 0.0f), 0.0f);
    EXPECT_EQ(World_GetReal32FromScaledUint16(200, std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // The centre and both ends of the range are encoded exactly.
    for (float v : {0.0f, r, -r}) {
        EXPECT_EQ(World_GetErrorBetweenReal32AndScaledUint8(v, r), 0.0f) << v;
        EXPECT_EQ(World_GetErrorBetweenReal32AndScaledUint16(v, r), 0.0f) << v;
    }
    // The bounds r/254 and r/65534 are half of one 8-bit and one 16-bit step. The 1.0001 factor
    // absorbs float rounding, and the accumulated 0.01f steps drift off exact hundredths.
    for (float v = -r; v <= r; v += 0.01f) {
        EXPECT_LE(World_GetErrorBetweenReal32AndScaledUint8(v, r), r / 254.0f * 1.0001f) << v;
        EXPECT_LE(World_GetErrorBetweenReal32AndScaledUint16(v, r), r / 65534.0f * 1.0001f) << v;
    }
}

}  // namespace
