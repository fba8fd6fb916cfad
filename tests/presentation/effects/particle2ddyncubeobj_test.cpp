// World particles: adding, fading, delays, the object's end, cones, the world
// registration round the particles, collision traces and drawing.
#include "presentation/effects/particle2ddyncubeobj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/view_camera.h"
#include "foundation/qreference.h"
#include "presentation/qsprite.h"
#include "presentation/strip_recorder.h"
#include "presentation/effects/effects_fixture.h"

namespace effectstest {
namespace {

// A copy of each collision callback's hit, kept for checks after the run. SetUp clears it.
std::vector<Particle2DHit> g_hits;
void RecordHit(const Particle2DHit* hit) { g_hits.push_back(*hit); }

class Particle2DTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        g_hits.clear();
    }
    // Makes a particle object in the test world with a fixed colour, half extents of 400 by 200
    // and a range of 409600 units (100 m at 4096 a metre). Capacity, acceleration, callback,
    // growth and sprite come from the test.
    QTask* New(int32_t capacity, Real32x3 acceleration = {0, 0, 0}, Particle2DCollisionFn callback = nullptr,
               float growth = 0.0f, QSprite* sprite = nullptr) {
        const Real32x3 colour{100, 50, 25};
        return Particle2DDynCubeObj_New(nullptr, world_, sprite, &acceleration, &colour, 400.0f, 200.0f, 409600.0f, 0,
                                        1, growth, 0.0f, capacity, callback);
    }
    static Particle2DDynCubeObjTask* P(QTask* t) { return Particle2DDynCubeObj_Get(t); }
    // Add leaves both the turn per tick and the starting angle at 0.
    static void Add(QTask* t, Real64x3 at, Real32x3 velocity = {0, 0, 0}, float intensity = 1.0f, int32_t delay = 0,
                    int32_t lifetime = 10, float size = 1.0f) {
        Particle2DDynCubeObj_AddParticle(t, &at, &velocity, intensity, 0.0f, 0.0f, size, delay, lifetime);
    }
};

TEST_F(Particle2DTest, AddingToAFullObjectDoesNothing) {
    QTask* t = New(2);
    owned_.push_back(t);
    Add(t, {1, 2, 3});
    Add(t, {4, 5, 6});
    // The third add finds both slots taken and is dropped. The first two keep their order, and a
    // new particle's trace start is its own position.
    Add(t, {7, 8, 9});
    ASSERT_EQ(P(t)->nParticle, 2);
    EXPECT_EQ(P(t)->aptParticle[1]->tPos.x, 4.0);
    EXPECT_EQ(P(t)->aptParticle[0]->tLastTracePos.z, 3.0);
    EXPECT_EQ(P(t)->nSpriteFlags & PARTICLE2D_FLAG_ALWAYS, PARTICLE2D_FLAG_ALWAYS);
    // A capacity-0 object takes no particle at all. It is not in owned_, so it is deleted here.
    QTask* none = New(0);
    Add(none, {1, 2, 3});
    EXPECT_EQ(P(none)->nParticle, 0);
    QTask_Delete(none);
}

TEST_F(Particle2DTest, FadesAndDelaysDecideWhenAParticleGoes) {
    const struct {
        float intensity;
        int32_t delay, lifetime;
        float size, growth;
        int32_t ticksAlive;  // runs after which it is still there
        float intensityThen;
    } cases[] = {
        {1.0f, 0, 0, 1.0f, 0.0f, 0, 1.0f},         // lifetime 0: a fade of 1 a tick
        {3.0f, 0, 0, 1.0f, 0.0f, 2, 1.0f},         // 3 - 1 - 1
        {1.0f, 0, -5, 1.0f, 0.0f, 0, 1.0f},        // a negative lifetime fades as 0
        {1.0f, 0, 4, 1.0f, 0.0f, 3, 0.25f},        // a quarter a tick
        {1.0f, 3, 1, 1.0f, 0.0f, 3, 1.0f},         // the delay keeps the intensity
        {1.0f, 3, 10, 0.0f, -1.0f, 3, 1.0f},       // ... and spares a size below 0
        {1.0f, 0, 10, 0.5f, -0.25f, 1, 0.9f},      // the size runs out after two ticks
        {1.0f, -7, 0, 1.0f, 0.0f, 0, 1.0f},        // a negative delay is none
        {1.0f, 100000, 1, 1.0f, 0.0f, 32767, 1.0f},  // held to the 16-bit counter
    };
    // For each case, a fresh object's particle must still be there after ticksAlive runs, with
    // intensityThen. The next run removes it, and the empty object deletes itself one tick later,
    // which the reference shows by turning null. For example, lifetime 4 fades 0.25 a tick, giving
    // 1 - 3 × 0.25 = 0.25. With size 0.5 and growth -0.25, the size hits 0 on tick two, when
    // intensity is 1 - 0.1 = 0.9.
    for (const auto& c : cases) {
        QTask* t = New(4, {0, 0, 0}, nullptr, c.growth);
        QReference* ref = QTask_NewQTaskRef(t);
        Add(t, {0, 0, 0}, {0, 0, 0}, c.intensity, c.delay, c.lifetime, c.size);
        Run(t, c.ticksAlive);
        ASSERT_EQ(P(t)->nParticle, 1) << c.intensity << " " << c.delay << " " << c.lifetime;
        EXPECT_FLOAT_EQ(P(t)->aptParticle[0]->vIntensity, c.intensityThen) << c.delay << " " << c.lifetime;
        Run(t);
        EXPECT_EQ(P(t)->nParticle, 0) << c.delay << " " << c.lifetime;
        EXPECT_EQ(QReference_GetQTask(ref), t) << "emptied: still there until the next tick";
        Run(t);
        EXPECT_EQ(QReference_GetQTask(ref), nullptr);
        QTask_DeleteQTaskRef(ref);
    }
}

// SetDestruct(t, 0) keeps the object alive once empty so it can take new particles.
// RemoveParticles empties it at once.
TEST_F(Particle2DTest, AnObjectToldToStayOutlivesItsParticles) {
    QTask* t = New(4);
    owned_.push_back(t);
    Particle2DDynCubeObj_SetDestruct(t, 0);
    Add(t, {0, 0, 0}, {0, 0, 0}, 1.0f, 0, 0);
    Run(t, 5);
    EXPECT_EQ(P(t)->nParticle, 0);
    Add(t, {0, 0, 0});
    EXPECT_EQ(P(t)->nParticle, 1);
    Particle2DDynCubeObj_RemoveParticles(t);
    EXPECT_EQ(P(t)->nParticle, 0);
}

// Acceleration is added to the velocity before each move. The z velocity goes 3 → -7 → -17, so z =
// 300 - 7 - 17. The 0.25 and 1.0 are the turn and the start angle (1.0 + 2 × 0.25 = 1.5), and the
// size grows to 1 + 2 × 0.5 = 2.
TEST_F(Particle2DTest, ParticlesMoveTurnGrowAndTheSettersReachEveryOne) {
    QTask* t = New(4, {0, 0, -10}, nullptr, 0.5f);
    owned_.push_back(t);
    const Real64x3 at{100, 200, 300};
    const Real32x3 v{1, 2, 3};
    Particle2DDynCubeObj_AddParticle(t, &at, &v, 1.0f, 0.25f, 1.0f, 1.0f, 0, 100);
    Add(t, {0, 0, 0});
    Run(t, 2);
    const Particle2D* q = P(t)->aptParticle[0];
    EXPECT_FLOAT_EQ(q->tVelocity.z, 3.0f - 20.0f);
    EXPECT_DOUBLE_EQ(q->tPos.x, 102.0);
    EXPECT_DOUBLE_EQ(q->tPos.z, 300.0 + (3 - 10) + (3 - 20));
    EXPECT_FLOAT_EQ(q->vAngle, 1.5f);
    EXPECT_FLOAT_EQ(q->vSize, 2.0f);
    const Real64x3 offset{10, -10, 5};
    // MoveParticles shifts every particle's position but not its trace start. Particle 0's y goes
    // from 204 to 194 while tLastTracePos stays at 200, and particle 1 moves from x = 0 to 10.
    Particle2DDynCubeObj_MoveParticles(t, &offset);
    EXPECT_DOUBLE_EQ(q->tPos.y, 200.0 + 4 + -10);
    EXPECT_DOUBLE_EQ(q->tLastTracePos.y, 200.0) << "the trace start stays";
    EXPECT_DOUBLE_EQ(P(t)->aptParticle[1]->tPos.x, 10.0);
    Particle2DDynCubeObj_SetIntensity(t, 0.3f);
    EXPECT_FLOAT_EQ(P(t)->aptParticle[0]->vIntensity, 0.3f);
    EXPECT_FLOAT_EQ(P(t)->aptParticle[1]->vIntensity, 0.3f);
    Particle2DDynCubeObj_SetRange(t, 77.0f);
    EXPECT_EQ(P(t)->vRange, 77.0f);
}

// The particles with a NaN velocity or an infinite position are gone after one run. The finite one
// remains, and a box around one point has zero extent, giving radius 1.
TEST_F(Particle2DTest, AParticleOffTheNumberLineIsDroppedNotRegistered) {
    QTask* t = New(4);
    owned_.push_back(t);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Add(t, {0, 0, 0}, {nan, 0, 0}, 1.0f, 5, 10);
    Add(t, {8192, 0, 0}, {0, 0, 0}, 1.0f, 5, 10);
    Add(t, {0, std::numeric_limits<double>::infinity(), 0}, {0, 0, 0}, 1.0f, 5, 10);
    Run(t);
    ASSERT_EQ(P(t)->nParticle, 1);
    EXPECT_EQ(P(t)->aptParticle[0]->tPos.x, 8192.0);
    const QObj& o = P(t)->tDynCubeObj.tQObj;
    EXPECT_EQ(o.vPosition.x, 8192.0);
    EXPECT_EQ(o.fRadius, 1.0f) << "a box of no extent";
    EXPECT_TRUE(DynCubeObj_IsRegistered(t));
}

// For the two particles, the box centre is (40960 + 6144, 8192). The half-diagonal is the root of
// 6144² + 8192², which is 10240 or 2.5 m, and the radius adds 8192 to it.
TEST_F(Particle2DTest, TheRegistrationFollowsTheBoxOnlyWhenItGrowsOrShrinksByThreeMetres) {
    QTask* t = New(4);
    owned_.push_back(t);
    const QObj& o = P(t)->tDynCubeObj.tQObj;
    EXPECT_EQ(o.vPosition.x, 0.0);
    EXPECT_EQ(o.fRadius, 4096.0f) << "placed at the origin at creation";
    Add(t, {40960, 0, 0}, {0, 0, 0}, 1.0f, 100, 1);
    Add(t, {40960 + 3 * 4096, 4 * 4096, 0}, {0, 0, 0}, 1.0f, 100, 1);
    Run(t);
    EXPECT_DOUBLE_EQ(o.vPosition.x, 40960 + 1.5 * 4096);
    EXPECT_DOUBLE_EQ(o.vPosition.y, 2 * 4096);
    EXPECT_FLOAT_EQ(o.fRadius, 2.5f * 4096 + 8192);
    // One particle steps 1 m in: the box shrinks by less than 3 m, nothing moves.
    const Real64x3 in{-4096, 0, 0};
    // Moving particle 1 in by 1 m shrinks the box by under 3 m, so the registration stays put.
    P(t)->aptParticle[1]->tPos.x += in.x;
    Run(t);
    EXPECT_DOUBLE_EQ(o.vPosition.x, 40960 + 1.5 * 4096);
    // Out by a unit: the box grew.
    P(t)->aptParticle[0]->tPos.x -= 1.0;
    Run(t);
    EXPECT_DOUBLE_EQ(o.vPosition.x, 40960 + 1.0 * 4096 - 0.5);
}

TEST_F(Particle2DTest, AZeroConeDirectionMovesOnlyByAcceleration) {
    QTask* t = New(4, {0, 0, -7});
    owned_.push_back(t);
    const Real64x3 at{10, 20, 30};
    const Real32x3 zero{0, 0, 0};
    // A zero direction gives a zero velocity whatever the speeds. Only the -7 acceleration moves
    // the particle, so z goes from 30 to 23.
    Particle2DDynCubeObj_AddConeParticle(t, &at, &zero, 0.5f, 100.0f, 200.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0, 10);
    ASSERT_EQ(P(t)->nParticle, 1);
    EXPECT_EQ(P(t)->aptParticle[0]->tVelocity.x, 0.0f);
    EXPECT_EQ(P(t)->aptParticle[0]->tVelocity.z, 0.0f);
    Run(t);
    EXPECT_DOUBLE_EQ(P(t)->aptParticle[0]->tPos.x, 10.0);
    EXPECT_DOUBLE_EQ(P(t)->aptParticle[0]->tPos.z, 23.0);
}

// Adds 1000 particles per direction, including the non-unit (0, 0, -2). Speeds must lie in [10,
// 20] and tilt from the normalised direction must be at most 0.25, half the 0.5 spread. Some tilt
// must exceed 0.2, and all four quadrants around the axis must be reached.
TEST_F(Particle2DTest, ConeParticlesStayInsideHalfTheSpreadAndGoAllRound) {
    const Real32x3 directions[] = {{0.3f, -0.5f, 0.8f}, {1, 0, 0}, {0, 0, -2}};
    for (const Real32x3& given : directions) {
        QTask* t = New(1000);
        const Real64x3 at{0, 0, 0};
        for (int32_t i = 0; i < 1000; ++i)
            Particle2DDynCubeObj_AddConeParticle(t, &at, &given, 0.5f, 10.0f, 20.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0, 10);
        ASSERT_EQ(P(t)->nParticle, 1000);
        const float len = std::sqrt(given.x * given.x + given.y * given.y + given.z * given.z);
        const Real32x3 d{given.x / len, given.y / len, given.z / len};
        // Two axes across the direction, of the test's own.
        Real32x3 e1 = std::fabs(d.z) < 0.9f ? Real32x3{-d.y, d.x, 0} : Real32x3{0, -d.z, d.y};
        const float l1 = std::sqrt(e1.x * e1.x + e1.y * e1.y + e1.z * e1.z);
        e1 = Real32x3{e1.x / l1, e1.y / l1, e1.z / l1};
        const Real32x3 e2{d.y * e1.z - d.z * e1.y, d.z * e1.x - d.x * e1.z, d.x * e1.y - d.y * e1.x};
        bool quadrant[4] = {};
        float widest = 0.0f;
        for (int32_t i = 0; i < 1000; ++i) {
            const Real32x3& v = P(t)->aptParticle[i]->tVelocity;
            const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            ASSERT_GE(speed, 10.0f - 1e-3f);
            ASSERT_LE(speed, 20.0f + 1e-3f);
            const float along = (v.x * d.x + v.y * d.y + v.z * d.z) / speed;
            // fmin keeps acos from a cosine rounded just above 1.
            const float tilt = std::acos(std::fmin(1.0f, along));
            widest = std::fmax(widest, tilt);
            EXPECT_LE(tilt, 0.25f + 1e-3f);
            const float a = v.x * e1.x + v.y * e1.y + v.z * e1.z, b = v.x * e2.x + v.y * e2.y + v.z * e2.z;
            // The signs of the two cross components give a quadrant index from 0 to 3.
            quadrant[(a < 0 ? 1 : 0) + (b < 0 ? 2 : 0)] = true;
        }
        EXPECT_GT(widest, 0.2f) << "the cone is used to its edge";
        for (bool q : quadrant) EXPECT_TRUE(q);
        QTask_Delete(t);
    }
}

// The wall is at y = 8192, 2 m ahead. The first trace covers one tick, from 0 to 4096. The next,
// 15 ticks later, runs from 4096 to 16 × 4096 and crosses the wall. The hit reports that segment,
// the wall and the crossing point, and the particle is removed.
TEST_F(Particle2DTest, AParticleCrossingAWallCallsBackOnceAndGoes) {
    Wall(8192.0);
    QTask* t = New(4, {0, 0, 0}, RecordHit);
    owned_.push_back(t);
    // 1 m a tick toward the wall, 2 m away: traced at once (delay 0), then
    // again 15 ticks later, across the wall.
    Add(t, {0, 0, 0}, {0, 4096, 0}, 1.0f, 0, 100);
    Add(t, {4096, 0, 0}, {0, -4096, 0}, 1.0f, 0, 100);  // away from it
    // Both collision delays are forced to 0 so the trace schedule does not depend on the spreading
    // counter.
    for (Particle2D** q = P(t)->aptParticle; q < P(t)->aptParticle + 2; ++q) (*q)->nCollisionDelay = 0;
    Run(t);
    EXPECT_TRUE(g_hits.empty()) << "the first trace covers one tick";
    Run(t, 14);
    EXPECT_TRUE(g_hits.empty());
    EXPECT_EQ(P(t)->nParticle, 2);
    Run(t);
    ASSERT_EQ(g_hits.size(), 1u);
    EXPECT_EQ(g_hits[0].tStart.y, 4096.0);
    EXPECT_EQ(g_hits[0].tEnd.y, 16 * 4096.0);
    EXPECT_EQ(g_hits[0].ptResult->ptHitObject, wall_);
    EXPECT_EQ(g_hits[0].ptResult->vHitPoint.y, 8192.0);
    ASSERT_EQ(P(t)->nParticle, 1);
    EXPECT_LT(P(t)->aptParticle[0]->tVelocity.y, 0.0f) << "the other one stays";
    Run(t, 30);
    EXPECT_EQ(g_hits.size(), 1u);
}

// The wall sits far behind every particle, and its 1e6 radius covers the world. Each query
// therefore reaches WallTrace and is counted, but nothing is hit.
TEST_F(Particle2DTest, ABurstSpreadsItsTracesOverFifteenTicksInOneQueryATick) {
    Wall(-1.0e5);
    QTask* t = New(16, {0, 0, 0}, RecordHit);
    owned_.push_back(t);
    for (int32_t i = 0; i < 16; ++i) Add(t, {0, 0, 0}, {1, 0, 0}, 1.0f, 0, 1000);
    std::vector<int32_t> delays;
    for (int32_t i = 0; i < 16; ++i) delays.push_back(P(t)->aptParticle[i]->nCollisionDelay);
    std::sort(delays.begin(), delays.end());
    // Added particles take collision delays 0 to 15 from a counter, one each.
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(delays[i], i) << "the counter runs 0 to 15";
    std::vector<int32_t> perTick;
    for (int32_t tick = 0; tick < 30; ++tick) {
        g_wallQueries.clear();
        Run(t);
        ASSERT_LE(g_wallQueries.size(), 1u) << "one query a tick";
        perTick.push_back(g_wallQueries.empty() ? 0 : g_wallQueries[0]);
    }
    // The first tick takes delays 0 and 1, then one a tick; each particle
    // then comes again every 15 ticks.
    const std::vector<int32_t> first(perTick.begin(), perTick.begin() + 15);
    // The first tick traces delays 0 and 1 together, then one particle a tick. After 15 ticks the
    // same pattern repeats.
    EXPECT_EQ(first, (std::vector<int32_t>{2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    const std::vector<int32_t> second(perTick.begin() + 15, perTick.end());
    EXPECT_EQ(second, first);
    EXPECT_TRUE(g_hits.empty());
}

// With no callback there is not a single query, and the particle passing the wall stays.
TEST_F(Particle2DTest, WithoutACallbackNothingIsTraced) {
    Wall(2048.0);
    QTask* t = New(4);
    owned_.push_back(t);
    Add(t, {0, 0, 0}, {0, 4096, 0}, 1.0f, 0, 100);
    Run(t, 20);
    EXPECT_TRUE(g_wallQueries.empty());
    EXPECT_EQ(P(t)->nParticle, 1);
}

// After a remove and a fresh register, the object is placed at its particle's position rather than
// at the origin where it was made.
TEST_F(Particle2DTest, TheWorldEventsPlaceTheObjectRoundItsParticles) {
    QTask* t = New(4);
    owned_.push_back(t);
    Add(t, {81920, 0, 0}, {0, 0, 0}, 1.0f, 10, 10);
    Run(t);
    DynCubeObjRemoveRequest remove{world_};
    QTask_TriggerQTaskEvent(t, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(t));
    DynCubeObjRegisterRequest request{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(t, DynCubeObj_GetRegisterQTaskEvent(), &request);
    EXPECT_TRUE(DynCubeObj_IsRegistered(t));
    EXPECT_EQ(P(t)->tDynCubeObj.tQObj.vPosition.x, 81920.0);
}

// One frame is in use, and the second entry is the header. Of the four particles, only the one 10
// m ahead is drawn. The one at 0.25 m is too near, 500000 is beyond the 409600 range, and the last
// is behind the camera.
TEST_F(Particle2DTest, DrawingRegistersASpriteForEachParticleInRange) {
    striptest::StripRecorder recorder;
    vaq2test::ViewCamera camera;  // at the origin looking along +y
    QSpriteFrame frames[2] = {};  // one image and the header entry
    QSprite sprite{};
    sprite.ptFrames = frames;
    sprite.nFrames = 1;
    QTask* t = New(8, {0, 0, 0}, nullptr, 0.0f, &sprite);
    owned_.push_back(t);
    Add(t, {0, 40960, 0}, {0, 0, 0}, 0.5f, 5, 10);  // 10 m ahead
    Add(t, {0, 1024, 0}, {0, 0, 0}, 0.5f, 5, 10);  // too near
    Add(t, {0, 500000, 0}, {0, 0, 0}, 0.5f, 5, 10);  // beyond the range
    Add(t, {0, -40960, 0}, {0, 0, 0}, 0.5f, 5, 10);  // behind
    // The enter event is the draw, and it must produce exactly one strip of four vertices.
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(striptest::gStrips.size(), 1u);
    const striptest::Strip& s = striptest::gStrips[0];
    EXPECT_EQ(static_cast<uint32_t>(s.nFlags) & PARTICLE2D_FLAG_DRAW, PARTICLE2D_FLAG_DRAW);
    ASSERT_EQ(s.atVertex.size(), 4u);
    // Half extents 400 x 200 at 10 m depth with 320 pixels a unit of x/z.
    const float w = 400.0f / 40960.0f * 320.0f, h = 200.0f / 40960.0f * 320.0f;
    EXPECT_NEAR(s.atVertex[0].fX, 320.0f - w, 1e-3f);
    EXPECT_NEAR(s.atVertex[3].fY, 240.0f + h, 1e-3f);
    // Without alpha fading the colour carries the intensity (128 is full).
    EXPECT_NEAR(s.atVertex[0].fRed, 100.0f * 0.5f / 128.0f, 1e-4f);
    EXPECT_EQ(s.atVertex[0].fAlpha, 1.0f);
}

}  // namespace
}  // namespace effectstest
