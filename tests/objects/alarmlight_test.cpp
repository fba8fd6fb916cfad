// Alarm lights: destruction by bullets and explosions, the models shown on
// and off, the reflector's turn and its glow; and radar dishes running down
// after a hit, wrapping their angle and driving their motor channel.
#include "objects/alarmlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "levelobjects/placed_fixture.h"
#include "models/magicobj.h"
#include "objects/radardish.h"
#include "presentation/qsprite.h"
#include "presentation/soundsys.h"
#include "presentation/strip_recorder.h"
#include "presentation/transcontext.h"
#include "script/script.h"
#include "weapons/explosion0.h"
#include "world/world.h"

namespace vaq2test {
namespace {


// Builds alarm lights and their attached objects on the ClearSightPlacedTest base. Explosions that
// a light spawns are looked for among the direct children of dynamic_, not under static_ where the
// light itself lives.
class AlarmLightTest : public ClearSightPlacedTest {
protected:
    // A light at the origin showing "lamp" when off and "fan" when on.
    QTask* NewLight(const char* on) {
        QTask* light = QTask_NewFn(static_, AlarmLight_GetQTaskType(), nullptr);
        AlarmLight* a = AlarmLight_Get(light);
        // These names are what Shows compares against: off shows "lamp", on shows "fan", destroyed
        // shows "crate". The sound name should come back as the explosion's zSound.
        std::strcpy(a->zOffModel, "lamp");
        std::strcpy(a->zOnModel, "fan");
        std::strcpy(a->zDestroyedModel, "crate");
        std::strcpy(a->zExplodeSound, "explo_light");
        // A null expression leaves tOn.zSource unset, and the tests expect such a light never to
        // turn on.
        if (on) {
            a->tOn.zSource = static_cast<char*>(Mem_Alloc(std::strlen(on) + 1));
            // The copy includes the terminating zero, which is why strlen + 1 bytes are both
            // allocated and copied.
            std::memcpy(a->tOn.zSource, on, std::strlen(on) + 1);
        }
        // This parameter update acts as the loading step. Even with a true expression the light
        // still shows "lamp" and has isOn 0 until its first run.
        Update(light);
        return light;
    }
    // An attach object of the owner's type at the origin.
    QTask* NewMagicObj(QTaskType type, QTask* owner, void* parameters = nullptr) {
        // Zero-initialised so every field not set below stays zero.
        ModelObjCreateRecord record{};
        record.zModelName = "fan";
        record.ptWorld = World_ptActiveWorld;
        record.mOrientation = record.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        // The owner is the light whose isOn and isDestroyed the reflector follows, as the
        // reflector tests show by flipping those flags on the light.
        record.ptOwner = owner;
        record.nAttachIndex = record.nBone = -1;
        record.isRegister = 1;
        record.pParameters = parameters;
        return QTask_NewFn(static_, type, &record);
    }
    // Only direct children of dynamic_ are counted. Each comparison adds 0 or 1.
    int32_t Explosions() const {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(dynamic_); t; t = QTask_GetNextSibling(t))
            n += t->nType == Explosion0_GetQTaskType();
        return n;
    }
    static bool Shows(QTask* task, const char* model) {
        return ModelObj_Get(task)->ptLODVirModel == MTP_GetLODVirModelExists(model);
    }
    // The centre is passed by pointer, so the caller's value must last until the event returns.
    // With a 4096 radius and falloff, a hit at the light's origin destroys it, and one 100 m away
    // does not.
    static void ExplosionHit(QTask* task, const Real64x3& centre) {
        ExplosionHitInfo info{};
        info.pvCentre = &centre;
        info.fDamage = 1.0f;
        info.fRadius = 4096.0f;
        info.fFalloffRange = 4096.0f;
        info.eOwnerType = QTASK_TYPE_UNDEFINED;
        QTask_TriggerQTaskEvent(task, GameFunctions_GetExplosionHitQTaskEvent(), &info);
    }
};

TEST_F(AlarmLightTest, AnyBulletExplodesTheLightOnceAndASecondDoesNothing) {
    QTask* light = NewLight("1");
    WeaponHitInfo hit{};
    hit.fDamage = 0.0f;
    QTask_TriggerQTaskEvent(light, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    EXPECT_EQ(AlarmLight_Get(light)->isDestroyed, 1) << "even without damage";
    EXPECT_TRUE(Shows(light, "crate"));
    ASSERT_EQ(Explosions(), 1);
    const Explosion0* e = Explosion0_Get(QTask_GetFirstChildOfType(dynamic_, Explosion0_GetQTaskType()));
    EXPECT_EQ(e->fDamage, 0.05f);
    EXPECT_EQ(e->fRadius, 4096.0f);
    EXPECT_STREQ(e->zSound, "explo_light");
    // The same hit on a light that is already destroyed spawns no second explosion.
    QTask_TriggerQTaskEvent(light, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    EXPECT_EQ(Explosions(), 1);
    // After destruction, runs no longer read the "1" expression, so isOn stays 0 and the model
    // stays "crate".
    Tick(light, 3);
    EXPECT_EQ(AlarmLight_Get(light)->isOn, 0) << "its expression is no longer read";
    EXPECT_TRUE(Shows(light, "crate"));
}

TEST_F(AlarmLightTest, OnlyAnExplosionThatDoesDamageDestroysIt) {
    QTask* light = NewLight(nullptr);
    ExplosionHit(light, Real64x3{100 * kMetre, 0, 0});
    EXPECT_EQ(AlarmLight_Get(light)->isDestroyed, 0) << "out of range";
    EXPECT_EQ(Explosions(), 0);
    ExplosionHit(light, Real64x3{0, 0, 0});
    EXPECT_EQ(AlarmLight_Get(light)->isDestroyed, 1);
    EXPECT_EQ(Explosions(), 1);
}

TEST_F(AlarmLightTest, TrueFromTheStartItShowsOffAfterLoadingAndOnFromItsFirstRun) {
    QTask* light = NewLight("1");
    EXPECT_TRUE(Shows(light, "lamp"));
    EXPECT_EQ(AlarmLight_Get(light)->isOn, 0);
    Tick(light);
    EXPECT_TRUE(Shows(light, "fan"));
    EXPECT_EQ(AlarmLight_Get(light)->isOn, 1);
    QTask* never = NewLight(nullptr);
    Tick(never, 3);
    EXPECT_TRUE(Shows(never, "lamp")) << "no expression: off";
}

// Ten runs give π/3, that is 60°, so each run adds 6° while the light is on. Off or destroyed, the
// angle is kept as it is, not reset.
TEST_F(AlarmLightTest, TheReflectorTurnsSixDegreesARunOnlyWhileTheLightIsOn) {
    QTask* light = NewLight(nullptr);
    QTask* reflector = NewMagicObj(AlarmLight_GetReflectorQTaskType(), light);
    Tick(reflector, 5);
    EXPECT_EQ(AlarmLightReflector_Get(reflector)->fAngle, 0.0f) << "off";
    AlarmLight_Get(light)->isOn = 1;
    Tick(reflector, 10);
    EXPECT_NEAR(AlarmLightReflector_Get(reflector)->fAngle, REAL64_PI_NEAREST / 3, 1e-5);
    Real32x9 expected;
    Real32x9_CreateAlpha(&expected, static_cast<float>(REAL64_PI_NEAREST / 3));
    // With the light's identity orientation, the reflector's orientation is the alpha rotation by
    // its angle alone.
    ExpectNear(ModelObj_Get(reflector)->mOrientation, expected, 1e-5f);
    AlarmLight_Get(light)->isOn = 0;
    Tick(reflector, 10);
    EXPECT_NEAR(AlarmLightReflector_Get(reflector)->fAngle, REAL64_PI_NEAREST / 3, 1e-5) << "it keeps its angle";
    AlarmLight_Get(light)->isOn = 1;
    // isOn is left at 1 here, so only isDestroyed can explain why the reflector stops.
    AlarmLight_Get(light)->isDestroyed = 1;
    Tick(reflector, 10);
    EXPECT_NEAR(AlarmLightReflector_Get(reflector)->fAngle, REAL64_PI_NEAREST / 3, 1e-5) << "destroyed";
}

// The light is first turned by gamma 0.3, so the reflector's orientation combines two rotations on
// every one of the 100000 runs.
TEST_F(AlarmLightTest, TheReflectorIsStillARotationAfterAHundredThousandRuns) {
    QTask* light = NewLight(nullptr);
    Real32x9_CreateGamma(&ModelObj_Get(light)->mOrientation, 0.3f);
    AlarmLight_Get(light)->isOn = 1;
    QTask* reflector = NewMagicObj(AlarmLight_GetReflectorQTaskType(), light);
    Tick(reflector, 100000);
    const Real32x9& m = ModelObj_Get(reflector)->mOrientation;
    const float rows[3][3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            // Row dot products must form the identity within 1e-4: each row of unit length and all
            // rows at right angles to each other.
            const float dot = rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2];
            EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-4f) << i << "," << j;
        }
    // Also requires the matrix's operation count to stay at 1000 or less after all those runs.
    EXPECT_LE(m.nOperations, 1000);
}

TEST_F(AlarmLightTest, TheGlowAtAngleZeroIsDrawnAtFullBrightnessOnTheProjectedPoint) {
    GameSpriteItem* glow = GameFunctions_RegisterGameSprite("alarmlight.spr");
    ASSERT_NE(glow, nullptr);
    // One frame is enough for the quad to be sent.
    const QSprite kept = glow->tSprite;
    QSpriteFrame frames[2] = {};
    frames[0].nWidth = frames[0].nHeight = 8;
    frames[0].fRightU = frames[0].fBottomV = 1.0f;
    glow->tSprite.ptFrames = frames;
    // Only the first of the two zeroed frames is used; it gives an 8 by 8 quad over the full
    // texture.
    glow->tSprite.nFrames = 1;
    // The active camera is global. It is copied here and restored after the recorder scope, so
    // later tests see it unchanged.
    const TransContext camera = TransContext_tActiveTransContext;
    TransContext& c = TransContext_tActiveTransContext;
    c.mCamera = Real32x9{1, 0, 0, 0, 0, -1, 0, -1, 0, 0};  // looking along -y
    // This scale of 320 appears again in the expected quad width below.
    c.fScaleX = c.fScaleY = 320.0f;
    c.fCentreX = 320.0f;
    c.fCentreY = 240.0f;

    QTask* light = NewLight(nullptr);
    AlarmLight_Get(light)->isOn = 1;
    QTask* reflector = NewMagicObj(AlarmLight_GetReflectorQTaskType(), light);
    const QTaskEvent enter = MagicObj_GetMagicObjEnterEvent();
    {
        striptest::StripRecorder recorder;
        // The camera is placed 10 m along +y and then −y. Only the +y position may get a glow
        // strip.
        for (const double y : {10 * kMetre, -10 * kMetre}) {
            c.vCamera = Real64x3{0, y, 0};
            // Clearing before each enter event means only that draw's strips are examined.
            striptest::gStrips.clear();
            QTask_TriggerQTaskEvent(reflector, enter, nullptr);
            std::vector<striptest::Strip> glows;
            for (const striptest::Strip& s : striptest::gStrips)
                if (static_cast<uint32_t>(s.nFlags) == ALARMLIGHT_GLOW_FLAGS) glows.push_back(s);
            if (y < 0) {
                EXPECT_TRUE(glows.empty()) << "behind the light";
                continue;
            }
            ASSERT_EQ(glows.size(), 1u);
            Real32x2 point{};
            float depth = 0.0f;
            const Real64x3 at = PositionOf(reflector);
            ASSERT_TRUE(TransContext_ProjectWorldPos(&point, &depth, &at));
            const std::vector<QVertex>& v = glows[0].atVertex;
            ASSERT_EQ(v.size(), 4u);
            // Vertices 0 and 3 are opposite corners, so their midpoint must be the reflector's
            // projected position.
            EXPECT_FLOAT_EQ((v[0].fX + v[3].fX) / 2, point.x);
            EXPECT_FLOAT_EQ((v[0].fY + v[3].fY) / 2, point.y);
            // Expected width is twice 6144 world units times 320 divided by depth; at twice the
            // depth the quad is half as wide.
            EXPECT_FLOAT_EQ(v[3].fX - v[0].fX, 2 * 6144.0f / depth * 320.0f);
            EXPECT_FLOAT_EQ(v[0].fRed, 1.0f) << "128, full intensity";
            EXPECT_FLOAT_EQ(v[0].fZ, 0.5f);
        }
        // Half-way round the glow fades out.
        c.vCamera = Real64x3{0, 10 * kMetre, 0};
        striptest::gStrips.clear();
        // At an angle of π/2 the glow's red falls to about zero.
        AlarmLightReflector_Get(reflector)->fAngle = static_cast<float>(REAL64_PI_NEAREST / 2);
        QTask_TriggerQTaskEvent(reflector, enter, nullptr);
        ASSERT_FALSE(striptest::gStrips.empty());
        EXPECT_NEAR(striptest::gStrips[0].atVertex[0].fRed, 0.0f, 1e-3f);
    }
    TransContext_tActiveTransContext = camera;
    glow->tSprite = kept;
}

// block_ is a member, not a local, so the pointer passed as pParameters stays valid for the whole
// test.
class RadarDishTest : public AlarmLightTest {
protected:
    QTask* NewDish(float maximum, float acceleration) {
        block_ = RadarDishParameters{};
        std::strcpy(block_.zSound, "radar_motor");
        block_.fMaxSpeed = maximum;
        block_.fAcceleration = acceleration;
        return NewMagicObj(RadarDish_GetQTaskType(), nullptr, &block_);
    }
    // Channel 0 holds the motor level; the tests read it as the current speed divided by the
    // maximum.
    static float Channel(QTask* dish) { return RadarDish_Get(dish)->ptChannels->atChannel[0].fValue; }
    RadarDishParameters block_{};
};

// Full speed is 3° a run (30° after 10 runs). After the hit, the speed drops by 1/90 of the
// maximum each run. The distance covered is 3 × (89 + 88 + … + 0) / 90 = 3 × 4005 / 90 = 133.5°.
TEST_F(RadarDishTest, AHitAtFullSpeedStopsItInNinetyRunsAfter133AndAHalfDegrees) {
    QTask* dish = NewDish(90.0f, 30.0f);
    Tick(dish, 10);
    EXPECT_NEAR(RadarDish_Get(dish)->fAngle, 30.0f, 1e-3f);
    EXPECT_EQ(Channel(dish), 1.0f);
    const float start = RadarDish_Get(dish)->fAngle;
    WeaponHitInfo hit{};
    QTask_TriggerQTaskEvent(dish, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    for (int32_t i = 1; i <= 90; ++i) {
        Tick(dish);
        EXPECT_NEAR(Channel(dish), (90 - i) / 90.0f, 1e-5f) << i;
    }
    EXPECT_EQ(RadarDish_Get(dish)->fSpeed, 0.0f);
    EXPECT_NEAR(RadarDish_Get(dish)->fAngle - start, 133.5f, 1e-2f);
    const float still = RadarDish_Get(dish)->fAngle;
    // Once stopped, it stays still.
    Tick(dish, 10);
    EXPECT_EQ(RadarDish_Get(dish)->fAngle, still);
}

TEST_F(RadarDishTest, TheAngleWrapsWithoutAJumpInOrientation) {
    QTask* dish = NewDish(90.0f, 30.0f);
    // 359 + 3 = 362 wraps to 2. The orientation must then equal a gamma rotation of 2°, with no
    // jump.
    RadarDish_Get(dish)->fAngle = 359.0f;
    Tick(dish);
    EXPECT_NEAR(RadarDish_Get(dish)->fAngle, 2.0f, 1e-3f);
    Real32x9 expected;
    Real32x9_CreateGamma(&expected, static_cast<float>(2.0 * REAL64_PI_NEAREST / 180.0));
    ExpectNear(ModelObj_Get(dish)->mOrientation, expected, 1e-4f);
}

// A zero maximum must leave the angle at 0 and the channel at 0 over 30 runs.
TEST_F(RadarDishTest, ADishWithoutAMaximumNeverTurnsAndItsMotorReadsZero) {
    QTask* dish = NewDish(0.0f, 30.0f);
    Tick(dish, 30);
    EXPECT_EQ(RadarDish_Get(dish)->fAngle, 0.0f);
    EXPECT_EQ(Channel(dish), 0.0f);
}

TEST_F(RadarDishTest, ItsBlockIsFortyBytesAndItsMotorSoundFollowsTheDish) {
    int32_t size = 0;
    // The parameter size is asked of the type, so no dish needs to exist yet.
    QTask_QTaskTypeTriggerQTaskEvent(RadarDish_GetQTaskType(), MagicObj_GetGetMagicObjParameterSizeEvent(), &size);
    EXPECT_EQ(size, 40);
    QTask* dish = NewDish(90.0f, 30.0f);
    SoundParameterRequest request{};
    QTask_TriggerQTaskEvent(dish, SoundSys_GetUpdateParameterListQTaskEvent(), &request);
    // The sound origin is the address of the dish's own position, not a copy. This means the motor
    // sound follows the dish as it moves.
    EXPECT_EQ(request.pvOrigin, &PositionOf(dish));
    EXPECT_EQ(request.ptChannels, RadarDish_Get(dish)->ptChannels);
}

}  // namespace
}  // namespace vaq2test
