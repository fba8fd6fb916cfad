// Smoothing spline: Hermite ends, the three readings, corrections and the stop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "multiplayer/netmanager.h"
#include "humans/spline.h"

namespace {

// Every line the NetManager log observer receives lands here, so the tests can count the
// "Emergency fix" lines and match their text; SetUp empties it before each test.
std::vector<std::string> g_lines;
void KeepLine(const char* line) { g_lines.emplace_back(line); }

class SplineTest : public testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        NetManager_SetLogObserver(KeepLine);
        // The session's log behind the door, as a running session has it.
        NetManager_LinkGame();
        // Each test starts from a disabled spline. The key-point test depends on this: its first
        // Spline_SetPoint must start from the given point rather than from a previous curve.
        Spline_Disable(&tSpline);
    }
    void TearDown() override {
        NetManager_UnlinkGame();
        NetManager_SetLogObserver(nullptr);
    }

    Spline tSpline{};
};

// The check is per component. A tolerance of 0.0 demands exact equality, used where the spline
// should hand back the values it was given untouched.
void ExpectNear(const Real64x3& a, const Real64x3& b, double tolerance = 1e-6) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Only the tail of a log line is matched, so whatever precedes it (the first check includes the
// closing "]") is not pinned down.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(SplineTest, HermiteCoefficientsMeetBothEnds) {
    struct Case {
        double ps, vs, pe, ve;
        int32_t nDuration;
    };
    // The cases are a plain move, a large negative start with opposing velocities, a position near
    // 5e6 over a duration of 1, and all zeros.
    const Case cases[] = {
        {0.0, 0.0, 100.0, 0.0, 100},
        {-4096.0, 12.5, 8192.0, -3.0, 90},
        {5.0e6, -40.0, 5.0e6 + 1.0, 40.0, 1},
        {0.0, 0.0, 0.0, 0.0, 450},
    };
    for (const Case& c : cases) {
        double k[4];
        Spline_CreateCubicPolygon(c.ps, c.vs, c.pe, c.ve, c.nDuration, k);
        const double t = c.nDuration;
        // The position tolerance grows with the end value: pe = 100 allows about 1e-7, and pe =
        // 5e6 + 1 allows about 5e-3.
        const double tolerance = 1e-9 * (1.0 + std::abs(c.pe));
        // Exact equality at t = 0 is demanded, so the start value and slope must come out of the
        // coefficients without rounding.
        EXPECT_EQ(Spline_CubicValue(0.0, k), c.ps);
        EXPECT_EQ(Spline_CubicDValue(0.0, k), c.vs);
        EXPECT_NEAR(Spline_CubicValue(t, k), c.pe, tolerance);
        EXPECT_NEAR(Spline_CubicDValue(t, k), c.ve, 1e-9);
    }
}

TEST_F(SplineTest, ReadingsOnAndAroundTheCurve) {
    const Real64x3 ps{1000.0, -2000.0, 300.0}, pe{1900.0, -2000.0, 300.0};
    const Real64x3 vs{10.0, 0.0, 0.0}, ve{5.0, 3.0, 0.0};
    const int32_t t0 = 5000, T = 100;
    Spline_Initialize(&tSpline, &ps, &pe, &vs, &ve, t0, T);
    ASSERT_TRUE(Spline_IsEnabled(&tSpline));
    EXPECT_EQ(Spline_GetStartTime(&tSpline), t0);

    Real64x3 p{}, v{};
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, t0);
    ExpectNear(p, ps, 0.0);
    ExpectNear(v, vs, 0.0);
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, t0 + T);
    ExpectNear(p, pe);
    ExpectNear(v, ve);

    // Before the start: the start line, continuous with the curve.
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, t0 - 20);
    // Ten times the start velocity back from ps: at t0 - 20, x = 1000 - 20 * 10 = 800.
    ExpectNear(p, Real64x3{ps.x - 20 * vs.x, ps.y, ps.z});
    ExpectNear(v, vs);
    // Mode FROM_START reads the start line even inside the curve, and a null velocity pointer is
    // accepted. At t0 + 30, x = 1000 + 300 = 1300.
    Spline_Read(&tSpline, SPLINE_READ_FROM_START, &p, nullptr, t0 + 30);
    ExpectNear(p, Real64x3{ps.x + 30 * vs.x, ps.y, ps.z});

    // After the end: the end line for four durations, then standing.
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, t0 + 2 * T);
    // One duration past the end, AUTO follows the end line: (1900 + 500, -2000 + 300, 300) =
    // (2400, -1700, 300).
    ExpectNear(p, Real64x3{pe.x + T * ve.x, pe.y + T * ve.y, pe.z});
    ExpectNear(v, ve);
    Real64x3 at5{}, at10{};
    // At 5T the end line has run 4T, giving x = 1900 + 400 * 5 = 3900 and y = -800. At 10T the
    // reading is identical, so the extrapolation stops four durations after the end.
    Spline_Read(&tSpline, SPLINE_READ_FROM_END, &at5, nullptr, t0 + 5 * T);
    Spline_Read(&tSpline, SPLINE_READ_FROM_END, &at10, nullptr, t0 + 10 * T);
    ExpectNear(at5, Real64x3{pe.x + 4 * T * ve.x, pe.y + 4 * T * ve.y, pe.z});
    EXPECT_EQ(at5.x, at10.x);
    EXPECT_EQ(at5.y, at10.y);
    EXPECT_EQ(at5.z, at10.z);
    // Mode 1 inside the curve still reads the end line.
    Spline_Read(&tSpline, SPLINE_READ_FROM_END, &p, nullptr, t0);
    // At t0, FROM_END gives pe - T * ve = (1400, -2300, 300).
    ExpectNear(p, Real64x3{pe.x - T * ve.x, pe.y - T * ve.y, pe.z});
}

TEST_F(SplineTest, SlowVelocitiesReadAsStandingStill) {
    const Real64x3 ps{0.0, 0.0, 0.0}, pe{0.0, 0.0, 0.0};
    const Real64x3 vs{0.5, 0.5, 0.5}, ve{0.6, 0.0, 0.0};  // lengths 0.87 and 0.6
    Spline_Initialize(&tSpline, &ps, &pe, &vs, &ve, 100, 50);
    // v starts at ones so that reading zeros proves Spline_Read wrote it.
    Real64x3 p{}, v{1, 1, 1};
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, 100);
    ExpectNear(v, Real64x3{0, 0, 0}, 0.0);
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, 90);
    ExpectNear(v, Real64x3{0, 0, 0}, 0.0);
    // The start line would put the point at ps - 10 * vs = (-5, -5, -5). Because the slow velocity
    // counts as standing, the point stays at ps.
    ExpectNear(p, ps, 0.0);  // the start line does not move either
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, 400);
    ExpectNear(v, Real64x3{0, 0, 0}, 0.0);
    EXPECT_EQ(Spline_AbsSpeed(&tSpline, 0.0), 0.0);
    const Real64x3 fast{3.0, 4.0, 0.0};
    Spline_Initialize(&tSpline, &ps, &pe, &fast, &fast, 100, 50);
    // (3, 4, 0) has length 5, above whatever cut-off turned 0.87 into zero.
    EXPECT_DOUBLE_EQ(Spline_AbsSpeed(&tSpline, 0.0), 5.0);
}

TEST_F(SplineTest, KeyPointsStartStandingThenContinueFromWhatIsShown) {
    const Real64x3 p1{4096.0, 0.0, 0.0}, v1{8.0, 0.0, 0.0};
    // On a disabled spline the first key point builds a curve from p1 standing to p1 moving at v1,
    // ending at 1090.
    Spline_SetPoint(&tSpline, SPLINE_READ_AUTO, &p1, &v1, 1000, 90);
    EXPECT_EQ(tSpline.nDuration, 90);
    Real64x3 p{}, v{};
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, 1000);
    ExpectNear(p, p1, 0.0);
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, 1090);
    ExpectNear(p, p1);
    ExpectNear(v, v1);

    // A second point 50 ms later starts where the first curve is shown then.
    Real64x3 shown{}, moving{};
    // The shown state at 1050 is taken before the curve is replaced, to compare against the new
    // curve's start.
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &shown, &moving, 1050);
    const Real64x3 p2{8192.0, 100.0, 0.0}, v2{0.0, 0.0, 0.0};
    // The new curve starts at the shown position and velocity, so the motion has no jump, and it
    // reaches p2 at 1050 + 120 = 1170.
    Spline_SetPoint(&tSpline, SPLINE_READ_AUTO, &p2, &v2, 1050, 120);
    EXPECT_EQ(Spline_GetStartTime(&tSpline), 1050);
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, 1050);
    ExpectNear(p, shown, 0.0);
    ExpectNear(v, moving, 0.0);
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &v, 1170);
    ExpectNear(p, p2);
    // Valid durations and times produce no log lines.
    EXPECT_TRUE(g_lines.empty());

    Spline_Disable(&tSpline);
    EXPECT_FALSE(Spline_IsEnabled(&tSpline));
    // A disabled spline holds a duration of -1.
    EXPECT_EQ(tSpline.nDuration, -1);
}

TEST_F(SplineTest, BadDurationAndStartTimeAreCorrectedAndLogged) {
    const Real64x3 p{1.0, 2.0, 3.0}, v{0.0, 0.0, 0.0};
    // A duration of 0 is raised to 1 and logged once; the message calls the duration "a".
    Spline_SetPoint(&tSpline, SPLINE_READ_AUTO, &p, &v, 200, 0);
    EXPECT_EQ(tSpline.nDuration, 1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_TRUE(EndsWith(g_lines[0], "] Spline_Initialize: Emergency fix. a was 0. Set to 1.\n")) << g_lines[0];

    g_lines.clear();
    // Both a negative start time and a negative duration become 1. The duration is logged first,
    // and the start-time line has no final period.
    Spline_Initialize(&tSpline, &p, &p, &v, &v, -7, -3);
    EXPECT_EQ(tSpline.nDuration, 1);
    EXPECT_EQ(tSpline.nStartTime, 1);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_TRUE(EndsWith(g_lines[0], "Spline_Initialize: Emergency fix. a was -3. Set to 1.\n")) << g_lines[0];
    EXPECT_TRUE(EndsWith(g_lines[1], "Spline_Initialize: Emergency fix. t0 was -7. Set to 1\n")) << g_lines[1];
}

TEST_F(SplineTest, HugeDurationsAndDistantTimesStayFinite) {
    const Real64x3 ps{0, 0, 0}, pe{100.0, 0, 0}, v{10.0, 0, 0};
    Spline_Initialize(&tSpline, &ps, &pe, &v, &v, 0, INT32_MAX);
    Real64x3 p{}, out{};
    // Reading INT32_MIN against a duration of INT32_MAX must not overflow into an infinite or NaN
    // position.
    Spline_Read(&tSpline, SPLINE_READ_FROM_END, &p, &out, INT32_MIN);
    EXPECT_TRUE(std::isfinite(p.x));
    Spline_Initialize(&tSpline, &ps, &pe, &v, &v, INT32_MAX, 1);
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &out, INT32_MIN);
    EXPECT_TRUE(std::isfinite(p.x));
    // INT32_MAX here equals the start time, so the reading is exactly ps.
    Spline_Read(&tSpline, SPLINE_READ_AUTO, &p, &out, INT32_MAX);
    ExpectNear(p, ps, 0.0);
}

// This test does not use the fixture, so it clears the observer itself. Mode 3 is none of the
// three read modes and makes the process exit with code 1.
TEST(SplineDeathTest, UnknownReadModeStops) {
    Spline s{};
    const Real64x3 p{0, 0, 0};
    NetManager_SetLogObserver(nullptr);
    Spline_Initialize(&s, &p, &p, &p, &p, 0, 10);
    Real64x3 out{};
    EXPECT_EXIT(Spline_Read(&s, 3, &out, nullptr, 5), testing::ExitedWithCode(1), "Unknow spline read type used");
}

}  // namespace
