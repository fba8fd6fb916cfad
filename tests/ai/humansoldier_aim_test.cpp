// The soldier's aiming and body queries: the spine bent towards the target,
// the weapon's frame from the agent's eye, the cheap head and centre, the
// visibility factor, the sector and the silent kill offered from behind.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aigraph.h"
#include "ai/graph.h"
#include "ai/humansoldier.h"
#include "ai/humansoldier_fixture.h"
#include "ai/humansoldier_states.h"
#include "world/gamefunctions.h"
#include "models/bonedyncubeobj.h"
#include "weapons/weapon.h"

namespace {

using vaq2test::SoldierFixture;

// The lower back's yaw limit in radians, π/3, which the side-target cases expect the turn to be
// clamped to.
constexpr float kSixty = 1.0471976f;
// Absolute tolerance for each quaternion component and each aim angle compared below.
constexpr double kEps = 1e-4;

// Adds helpers that drive the soldier's bone callbacks and compare their rotations; soldier_, s_,
// h_ and root_ come from SoldierFixture, and GiveAgent attaches the agent these callbacks read.
class HumanSoldierAimTest : public SoldierFixture {
protected:
    // The lower back's callback on a bone at rest, 1 m above the feet: the
    // rotation it leaves.
    Quat32 LowerBack() {
        BoneRecord record{};
        record.vPosition = Real32x3{0, 0, 4096};
        record.qRotation = Quat32{0, 0, 0, 1, 0};
        // The callback reads the rest record and writes into a separate copy, so the copy's
        // rotation is exactly what the callback left.
        BoneRecord bone = record;
        HumanSoldier_LowerBackCallback(soldier_, &record, &bone);
        return bone.qRotation;
    }
    // Compares component by component, so the expected quaternion must carry the same sign as the
    // one the code builds, even though q and -q give the same rotation.
    static void ExpectQuat(const Quat32& q, const Quat32& want, const char* what) {
        EXPECT_NEAR(q.x, want.x, kEps) << what;
        EXPECT_NEAR(q.y, want.y, kEps) << what;
        EXPECT_NEAR(q.z, want.z, kEps) << what;
        EXPECT_NEAR(q.w, want.w, kEps) << what;
    }
    // What the agent aims at; without a target in its list the aim position counts.
    static void AimAt(HumanAI* a, const Real64x3& at) { a->vTargetPosition = a->vAimPosition = at; }
    // The rotation Quat32_CreateGamma builds for angle a, which a level turn of the lower back or
    // head must equal.
    static Quat32 Yaw(float a) {
        Quat32 q;
        Quat32_CreateGamma(&q, a);
        return q;
    }
};

TEST_F(HumanSoldierAimTest, NoTargetOrOneUnderAMetreAheadStraightensTheSpine) {
    HumanAI* a = GiveAgent();
    const struct {
        Real64x3 target;
        const char* what;
    } cases[] = {
        {{0, 0, 0}, "no target"},
        {{0, 0.5 * M, M}, "half a metre ahead"},
        {{0.3 * M, -5 * M, M}, "behind"},
    };
    for (const auto& c : cases) {
        AimAt(a, c.target);
        // Both angles are preset to a nonzero value, so a callback that skipped writing them would
        // fail the zero checks below.
        s_->vAimPitch = s_->vAimYaw = 0.5f;
        ExpectQuat(LowerBack(), Quat32{0, 0, 0, 1, 0}, c.what);
        EXPECT_EQ(s_->vAimPitch, 0.0f) << c.what;
        EXPECT_EQ(s_->vAimYaw, 0.0f) << c.what;
    }
    // Without a target the aim position counts, even while an old target
    // position is still kept.
    for (const Real64x3 kept : {Real64x3{}, Real64x3{-10 * M, 2 * M, M}}) {
        a->vTargetPosition = kept;
        // The aim position is straight ahead and high, giving a positive pitch and no yaw, while
        // the kept target at x of -10 m would have given a yaw; so zero yaw shows the aim position
        // was used.
        a->vAimPosition = Real64x3{0, 10 * M, 11 * M};
        LowerBack();
        EXPECT_GT(s_->vAimPitch, 0.0f) << kept.x;
        EXPECT_EQ(s_->vAimYaw, 0.0f) << kept.x;
    }
}

TEST_F(HumanSoldierAimTest, ATargetToTheSideTurnsTheLowerBackSixtyDegreesAtMost) {
    HumanAI* a = GiveAgent();
    const struct {
        Real64x3 target;
        float yaw;
    } cases[] = {
        {{-10 * M, 2 * M, M}, kSixty},  // 90 degrees left of ahead, barely in front
        {{10 * M, 2 * M, M}, -kSixty},
        {{-10 * M, 10 * M, M}, REAL32_PI_QUARTER},  // 45 degrees: within the limit
    };
    // A target to the left (-x) yields a positive yaw and one to the right a negative yaw, each
    // clamped to kSixty, while the 45-degree target passes through unchanged.
    for (const auto& c : cases) {
        AimAt(a, c.target);
        const Quat32 q = LowerBack();
        EXPECT_NEAR(s_->vAimYaw, c.yaw, kEps);
        EXPECT_NEAR(s_->vAimPitch, 0.0f, kEps);
        // With no pitch the whole lower-back rotation reduces to a single yaw quaternion.
        ExpectQuat(q, Yaw(c.yaw), "a level turn");
    }
}

TEST_F(HumanSoldierAimTest, ThePitchIsSharedDownTheSpine) {
    HumanAI* a = GiveAgent();
    const float down = -0.4f, up = 0.3f;
    for (float pitch : {down, up}) {
        // The target is 10 m ahead and lifted by 10 m times tan(pitch) above 1 m, so seen from 1 m
        // up its angle is exactly pitch; the looser 1e-3 tolerance allows for the float round
        // trip.
        AimAt(a, Real64x3{0, 10 * M, M + 10 * M * std::tan(pitch)});
        const Quat32 lower = LowerBack();
        EXPECT_NEAR(s_->vAimPitch, pitch, 1e-3);
        Quat32 want;
        // Each spine bone takes its own fixed share of the pitch, and the shares differ between
        // looking down and looking up; the lower back's share is checked here.
        Quat32_CreateAlpha(&want, s_->vAimPitch * (pitch < 0 ? 0.5f : 0.32352942f));
        ExpectQuat(lower, want, "lower back");
        // Upper back and shoulders with no yaw bend about the side axis only.
        BoneRecord bone{};
        bone.qRotation = Quat32{0, 0, 0, 1, 0};
        // One record serves as both input and output, since these callbacks only replace the
        // rotation; the target is straight ahead, so the yaw is zero and only the side-axis bend
        // remains.
        HumanSoldier_UpperBackCallback(soldier_, &bone, &bone);
        Quat32_CreateAlpha(&want, s_->vAimPitch * (pitch < 0 ? 0.31111112f : 0.33529413f));
        ExpectQuat(bone.qRotation, want, "upper back");
        bone.qRotation = Quat32{0, 0, 0, 1, 0};
        HumanSoldier_ShouldersCallback(soldier_, &bone, &bone);
        Quat32_CreateAlpha(&want, s_->vAimPitch * (pitch < 0 ? 0.17777778f : 0.24705882f));
        ExpectQuat(bone.qRotation, want, "shoulders");
    }
    // A dead body, a full-body animation or no agent leaves the bones alone.
    s_->bSoldierFlags = HUMANSOLDIER_FLAG_FULL_BODY;
    AimAt(a, Real64x3{-10 * M, 2 * M, M});
    ExpectQuat(LowerBack(), Quat32{0, 0, 0, 1, 0}, "full body");
    // The full-body flag is cleared first, so in the next check only isDead keeps the bones at
    // rest.
    s_->bSoldierFlags = 0;
    h_->isDead = 1;
    ExpectQuat(LowerBack(), Quat32{0, 0, 0, 1, 0}, "dead");
    // The shoulders stay at rest as well once the body is dead, not just the lower back.
    BoneRecord bone{};
    bone.qRotation = Quat32{0, 0, 0, 1, 0};
    HumanSoldier_ShouldersCallback(soldier_, &bone, &bone);
    ExpectQuat(bone.qRotation, Quat32{0, 0, 0, 1, 0}, "dead shoulders");
}

TEST_F(HumanSoldierAimTest, TheHeadFollowsTheIdleScan) {
    BoneRecord bone{};
    bone.qRotation = Quat32{0, 0, 0, 1, 0};
    // Before GiveAgent there is no agent, so the head keeps its rest rotation; afterwards it turns
    // by fScanGamma as a pure yaw.
    HumanSoldier_HeadCallback(soldier_, &bone, &bone);
    ExpectQuat(bone.qRotation, Quat32{0, 0, 0, 1, 0}, "no agent");
    GiveAgent()->fScanGamma = 0.25f;
    HumanSoldier_HeadCallback(soldier_, &bone, &bone);
    ExpectQuat(bone.qRotation, Yaw(0.25f), "scan");
}

TEST_F(HumanSoldierAimTest, TheWeaponFiresFromTheEyeTowardsTheTarget) {
    HumanAI* a = GiveAgent();
    a->vEyePosition2 = Real64x3{M, 2 * M, 6 * M};
    // The eye's frame is made unlike identity and carries an operation count of 7, so the test can
    // tell whether the weapon used it or built its own frame.
    a->mEyeOrientation2 = Real32x9{0, -1, 0, 1, 0, 0, 0, 0, 1, 7};
    WeaponParentParameters p{};
    p.isSpread = 3;
    a->vTargetPosition = Real64x3{M, 12 * M, 6 * M};  // straight ahead
    QTask_TriggerQTaskEvent(soldier_, Weapon_GetGetParentParametersQTaskEvent(), &p);
    // The position's x and z are the eye's; y is left unchecked.
    EXPECT_EQ(p.vPosition.x, M);
    EXPECT_EQ(p.vPosition.z, 6 * M);
    const Real32x9& o = p.tOrientation;
    const float want[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float got[9] = {o.m00, o.m01, o.m02, o.m10, o.m11, o.m12, o.m20, o.m21, o.m22};
    // Aiming straight along +y gives the identity frame with no operations counted, so the frame
    // comes from the direction to the target, not from the eye.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
    EXPECT_EQ(o.nOperations, 0);
    EXPECT_EQ(p.isSpread, 3) << "the spread request is the caller's";
    // Straight up or down there is no side axis: the eye's frame is used.
    for (double dz : {10 * M, -10 * M}) {
        a->vTargetPosition = Real64x3{M, 2 * M, 6 * M + dz};
        QTask_TriggerQTaskEvent(soldier_, Weapon_GetGetParentParametersQTaskEvent(), &p);
        // An m01 of -1 and a count of 7 exist only in the eye's frame, which shows the fallback.
        EXPECT_EQ(p.tOrientation.m01, -1.0f);
        EXPECT_EQ(p.tOrientation.nOperations, 7);
    }
}

TEST_F(HumanSoldierAimTest, TheCheapBonesFollowThePosture) {
    // The soldier stands at (M, 2M, 0), so each world z equals its local z.
    h_->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = Real64x3{M, 2 * M, 0};
    // Facing -x: local forward (y) is world -x, local side (x) is world +y.
    h_->tBoneDynCubeObj.tModelObj.mOrientation = Real32x9{0, -1, 0, 1, 0, 0, 0, 0, 1, 0};
    const struct {
        int32_t state;
        Real32x3 head, centre;
    } cases[] = {
        {HUMANSOLDIER_STATE_STAND, {0, 0, 6758.4f}, {0, 0, 4096}},
        {HUMANSOLDIER_STATE_KNEEL_TURN, {0, 0, 6758.4f}, {0, 0, 4096}},
        {HUMANSOLDIER_STATE_KNEEL, {-409.6f, 0, 4915.2f}, {0, 0, 1638.4f}},
        {HUMANSOLDIER_STATE_KNEEL_TO_STAND, {-409.6f, 0, 4915.2f}, {0, 0, 1638.4f}},
        {HUMANSOLDIER_STATE_LIE_DOWN, {0, 8192, 1228.8f}, {0, 0, 819.2f}},
        {HUMANSOLDIER_STATE_LIE_DOWN_TO_STAND, {0, 8192, 1228.8f}, {0, 0, 819.2f}},
    };
    for (const auto& c : cases) {
        h_->tState.nStateState = c.state;
        Real32x3 local;
        Real64x3 world;
        HumanSoldier_GetCheapHeadBonePosition(soldier_, &local, &world);
        EXPECT_EQ(local.x, c.head.x) << c.state;
        EXPECT_EQ(local.y, c.head.y) << c.state;
        EXPECT_EQ(local.z, c.head.z) << c.state;
        // World position is root plus the rotated local offset; here world x is M minus local y
        // and world y is 2M plus local x, e.g. the lying head (0, 8192, 1228.8) maps to (M − 8192,
        // 2M, 1228.8).
        EXPECT_NEAR(world.x, M - c.head.y, 1e-3) << c.state;
        EXPECT_NEAR(world.y, 2 * M + c.head.x, 1e-3) << c.state;
        EXPECT_NEAR(world.z, c.head.z, 1e-3) << c.state;
        // Either output pointer may be null; each call fills only the other one.
        HumanSoldier_GetCheapCenterBonePosition(soldier_, &local, nullptr);
        EXPECT_EQ(local.z, c.centre.z) << c.state;
        HumanSoldier_GetCheapCenterBonePosition(soldier_, nullptr, &world);
        EXPECT_NEAR(world.z, c.centre.z, 1e-3) << c.state;
    }
}

TEST_F(HumanSoldierAimTest, LyingAndKneelingHideTheBodyInTheLight) {
    h_->vLightLevel = 0.5f;
    // With light 0.5 the three poses give 0.5, 0.4 and 0.3, which is the light level times 1, 0.8
    // and 0.6.
    const float factors[] = {0.5f, 0.4f, 0.3f};
    for (int32_t pose = 0; pose < 3; ++pose) {
        h_->ePose = pose;
        HumanSoldier_UpdateVisibilityFactor(soldier_);
        EXPECT_FLOAT_EQ(h_->vVisibilityFactor, factors[pose]) << pose;
    }
}

TEST_F(HumanSoldierAimTest, TheSectorComesFromTheAgentsNodes) {
    QTask sectorA{}, sectorB{};
    HumanAI* a = GiveAgent();
    HumanSoldier_UpdateSector(soldier_);
    EXPECT_EQ(h_->ptSector, nullptr) << "no graph";
    auto* graph = reinterpret_cast<AIGraph*>(QTask_NewFn(root_, AIGraph_GetQTaskType(), nullptr));
    for (int32_t id = 0; id < 3; ++id) {
        // Nodes sit on the x axis at 0, 4 m and 8 m; node 0 lies in sectorA, and nodes 1 and 2 lie
        // in sectorB.
        const Real64x3 at{id * 4 * M, 0, 0};
        Graph_CreateNode(&graph->tGraph, id, &at, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
    }
    Graph_GetNode(&graph->tGraph, 0)->ptSector = &sectorA;
    Graph_GetNode(&graph->tGraph, 1)->ptSector = &sectorB;
    Graph_GetNode(&graph->tGraph, 2)->ptSector = &sectorB;
    a->ptGraph = graph;
    a->ptSector = &sectorB;
    // The current-sector query returns the agent's own ptSector, without looking at the nodes.
    EXPECT_EQ(HumanSoldier_GetCurrentSectorQTask(soldier_), &sectorB);
    const struct {
        int32_t useLegal, current, legal1, legal2;
        double x;
        QTask* sector;
    } cases[] = {
        {0, 0, 1, 1, 0, &sectorA},
        {0, 1, 0, 0, 0, &sectorB},
        {1, 0, 1, 2, 0, &sectorB},  // both legal nodes in one sector
        {1, 1, 0, 1, 1 * M, &sectorA},  // nearer the first
        {1, 1, 0, 1, 3 * M, &sectorB},
        {1, 1, 0, 1, 2 * M, &sectorB},  // halfway: the second
    };
    // Without legal nodes the current node's sector wins; with them, the sector of the legal node
    // nearer the body wins, e.g. at x = 1 m node 0 (1 m away) beats node 1 (3 m away), and at
    // exactly 2 m the tie goes to nLegalNode2.
    for (const auto& c : cases) {
        a->isUseLegalNodes = c.useLegal;
        a->nCurrentNode = c.current;
        a->nLegalNode1 = c.legal1;
        a->nLegalNode2 = c.legal2;
        h_->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = Real64x3{c.x, 0, 0};
        HumanSoldier_UpdateSector(soldier_);
        EXPECT_EQ(h_->ptSector, c.sector) << c.useLegal << " " << c.current << " " << c.x;
    }
    // The agent is detached before the graph is deleted, so it keeps no pointer into the freed
    // graph.
    a->ptGraph = nullptr;
    QTask_Delete(&graph->tGraph.tQTask);
}

TEST_F(HumanSoldierAimTest, APlayerCloseBehindMayKillTheGuardSilently) {
    // The player is a second soldier, given as the activator; only the guard's state changes
    // between cases.
    QTask* player = NewSoldier({0, 0, 0}, 0);
    Real64x3 root;
    BoneDynCubeObj_GetRootPosition(soldier_, &root);
    // Whether the guard offers itself to the player at that offset from its
    // root (x to its side, y ahead of it), the player looking at the root.
    auto offered = [&](double side, double ahead) {
        ActivateEvaluation e{};
        e.ptActivator = player;
        e.vViewPosition = Real64x3{root.x + side, root.y + ahead, root.z};
        // The view matrix is identity when the player stands behind and has x and y negated when
        // in front, so either way the player looks towards the root.
        const float look = ahead < 0 ? 1.0f : -1.0f;
        e.aafViewOrientation[0][0] = look;
        e.aafViewOrientation[1][1] = look;
        e.aafViewOrientation[2][2] = 1.0f;
        // A best angle just above π lets any view direction qualify, and the range is 4 m, so only
        // the guard's own checks decide the result.
        e.fBestAngle = 3.2f;
        e.vMaxDistance = 4 * M;
        QTask_TriggerQTaskEvent(soldier_, GameFunctions_GetEvaluateActivateQTaskEvent(), &e);
        return e.ptFoundObject == soldier_;
    };
    const struct {
        double side, ahead;
        int32_t team;
        uint8_t isDead, isActive;
        bool isOffered;
    } cases[] = {
        {0.7 * M, -M, 1, 0, 1, true},    {-0.7 * M, -M, 1, 0, 1, true}, {0.75 * M, -M, 1, 0, 1, false},
        {-0.75 * M, -M, 1, 0, 1, false}, {0.0, M, 1, 0, 1, false},      {0.0, -M, 0, 0, 1, false},
        {0.0, -M, 1, 1, 1, false},       {0.0, -M, 1, 0, 0, false},
    };
    // A player 0.7 m to either side is offered the kill but one at 0.75 m is not; being in front,
    // team 0, a dead guard or an inactive guard each refuse it.
    for (const auto& c : cases) {
        h_->eTeam = c.team;
        h_->isDead = c.isDead;
        h_->isActive = c.isActive;
        EXPECT_EQ(offered(c.side, c.ahead), c.isOffered)
            << c.side << " " << c.ahead << " team " << c.team << " dead " << int(c.isDead);
    }
    int32_t kind = 0;
    // The activation kind the guard reports is the AI-soldier one, whatever the offer checks
    // decided.
    QTask_TriggerQTaskEvent(soldier_, GameFunctions_GetGetActivateQTaskEvent(), &kind);
    EXPECT_EQ(kind, GAMEFUNCTIONS_ACTIVATE_AI_SOLDIER);
}

TEST_F(HumanSoldierAimTest, TheAnimationIdOfAStateComesFromTheIndexTable) {
    // Valid states map through the table, and both ends outside it, 153 and -1, return -1, so only
    // 0 to 152 are accepted.
    EXPECT_EQ(HumanSoldier_GetWeaponTypeAnimFromState(0), 0);
    EXPECT_EQ(HumanSoldier_GetWeaponTypeAnimFromState(29), 107);
    EXPECT_EQ(HumanSoldier_GetWeaponTypeAnimFromState(152), 182);
    EXPECT_EQ(HumanSoldier_GetWeaponTypeAnimFromState(153), -1);
    EXPECT_EQ(HumanSoldier_GetWeaponTypeAnimFromState(-1), -1);
}

}  // namespace
