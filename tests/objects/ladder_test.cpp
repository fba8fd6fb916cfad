// Ladders: where a human is offered one at its foot or its top, what a blocked
// sight does, the rung count, the ladder list that names ladders in messages,
// attached ladders, and the server's check of a player's ladder message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/aidetection.h"
#include "common/sample_game_fixture.h"
#include "foundation/qreference.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/placed_fixture.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "objects/activation.h"
#include "objects/claim_fixture.h"
#include "objects/climb_fixture.h"
#include "objects/ladder.h"

namespace vaq2test {
namespace {

// LadderTest loads three ladder models that differ only in the height between their rung vertices.
// New places a ladder in the static branch by writing the position and model name straight into
// Ladder, then updating it. Offered runs the activation scan from a view and heading. When the
// ladder is found, Offered also checks that it took the request with zero angle and zero choice
// value. The activation, sight and step tests use this fixture. LadderCheckTest adds a net manager
// and clients to test the server's check of a ladder claim. A last test uses the sample mission's
// placed ladder.
constexpr float M = kMetre;
// The rung spacing is 1228.8 units, the 30 cm step the rung test counts in.
constexpr float kRung = 1228.8f;

// A ladder model: a thin board 3 m high whose rungs (magic vertices 2 and 3)
// lie the given height apart; the top exit (vertex 1) 1 m behind it at 3 m.
MkModel LadderModel(float rungHeight) {
    MkModel m = BoxModel({-M / 4, M / 4, -M / 10, 0, 0, 3 * M});
    // The magic vertices are 0 at the origin, 1 as the top exit (1 M behind the board at 3 M
    // high), 2 at the origin and 3 at the rung height. Rungs are measured between 2 and 3.
    for (const MkVec3& v : {MkVec3{0, 0, 0}, MkVec3{0, -M, 3 * M}, MkVec3{0, 0, 0}, MkVec3{0, 0, rungHeight}})
        m.atMagicVertices.push_back({v, 0});
    return m;
}

class LadderTest : public PlacedObjectsTest {
protected:
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        Load("ladders", {{"ladder", LadderModel(10 * kRung)},
                         {"ladder3", LadderModel(3 * kRung)},
                         {"ladder3less", LadderModel(3 * kRung - 1.0f)}});
    }
    // A placed ladder at (x, y) facing +y (its climber stands on +y).
    QTask* New(const char* model = "ladder", double x = 0.0, double y = 0.0) {
        // No create record is passed, so the ladder is placed rather than attached, and its fields
        // must be set by hand.
        QTask* t = QTask_NewFn(static_, Ladder_GetQTaskType(), nullptr);
        Ladder* l = Ladder_Get(t);
        l->vPosition = Real64x3{x, y, 0.0};
        std::strcpy(l->zModel, model);
        // Update must come after the model name is set, since the model is read from the field
        // when the update runs.
        Update(t);
        return t;
    }
    // The object a human at the place gets, looking horizontally along the
    // heading (0 looks along +y, pi along -y). A ladder takes the request
    // whole: no later candidate beats it.
    static QTask* Offered(QTask* ladder, Real64x3 view, float heading, QTask* requester = nullptr,
                          QTask* already = nullptr) {
        const ActivateEvaluation e = Scan(ladder, view, Heading(heading), requester, already);
        if (e.ptFoundObject == ladder) {
            EXPECT_EQ(e.fBestAngle, 0.0f);
            EXPECT_EQ(e.fChoiceValue, 0.0f);
        }
        return e.ptFoundObject;
    }
};

TEST_F(LadderTest, TheFootIsOfferedOnlyInItsBandAndTheTopFromBehindItsExit) {
    QTask* ladder = New();
    int32_t kind = -1;
    QTask_TriggerQTaskEvent(ladder, GameFunctions_GetGetActivateQTaskEvent(), &kind);
    // A ladder answers the get-activate event with kind 8.
    EXPECT_EQ(kind, 8);
    ModelObjCreateRecord record{};
    record.ptWorld = world_;
    const Real64x3 away{40 * M, 40 * M, 0};
    // The player stands 40 M away, so its own body plays no part in the scans.
    QTask* player = HumanPlayer_New(dynamic_, &away, 0.0f, nullptr, 0, &record);
    ASSERT_NE(player, nullptr);
    const float front = REAL32_PI, back = 0.0f, deg = REAL32_PI / 180.0f;
    const struct {
        double x, y, z;
        float heading;
        bool isOffered;
        uint8_t isTop;
        const char* zWhy;
    } rows[] = {
        {0, M, 1.6 * M, front, true, 0, "in front, looking at it"},
        {2867.1, M, 1.6 * M, front, true, 0, "just inside the side"},
        {2867.2, M, 1.6 * M, front, false, 0, "0.7 m aside"},
        {-2867.2, M, 1.6 * M, front, false, 0, "0.7 m to the other side"},
        {0, 6143.9, 1.6 * M, front, true, 0, "just inside the front"},
        {0, 6144, 1.6 * M, front, false, 0, "1.5 m in front"},
        {0, -3071.9, 1.6 * M, back, true, 0, "behind, looking at it"},
        {0, -3072, 1.6 * M, back, false, 0, "0.75 m behind"},
        {0, M, 1.6 * M, front + 44 * deg, true, 0, "44 degrees off"},
        {0, M, 1.6 * M, front + 46 * deg, false, 0, "46 degrees off"},
        {0, M, 1.6 * M, back, false, 0, "looking away"},
        {0, M, -1, front, false, 0, "below its foot"},
        {0, M, 3 * M + 1, front, false, 0, "above its top exit"},
        {0, -2 * M, 4.6 * M, back, true, 1, "on the roof behind the exit"},
        {0, -3 * M, 4.6 * M, back, false, 0, "beyond the range of the exit"},
        {0, -2 * M, 4.6 * M, front, false, 0, "the exit behind the view"},
    };
    for (const auto& r : rows) {
        // The top flag is set to 7 before each row, so an offered row must write 0 or 1 into it.
        HumanPlayer_Get(player)->isLadderActivateTop = 7;
        EXPECT_EQ(Offered(ladder, {r.x, r.y, r.z}, r.heading, player) == ladder, r.isOffered) << r.zWhy;
        if (r.isOffered) {
            EXPECT_EQ(HumanPlayer_Get(player)->isLadderActivateTop, r.isTop) << r.zWhy;
        }
    }
    // Turned half round, the ladder faces -y.
    Ladder_Get(ladder)->mOrientation = Gamma(REAL32_PI);
    Update(ladder);
    EXPECT_EQ(Offered(ladder, {0, -M, 1.6 * M}, back, player), ladder);
    EXPECT_EQ(Offered(ladder, {0, M, 1.6 * M}, front, player), nullptr);
}

TEST_F(LadderTest, ABlockedSightAtTheFootClearsWhatAnotherObjectHadWon) {
    QTask* ladder = New();
    QTask* other = New("ladder3", 20 * M, 0);
    // The ladder 20 M away has already won the request, and with a clear sight this ladder
    // replaces it.
    EXPECT_EQ(Offered(ladder, {0, M, 1.6 * M}, REAL32_PI, nullptr, other), ladder) << "a clear sight, the ladder wins";
    // A crate between the human and the ladder's axis.
    QTask* crate = NewRigidParent("crate");
    const Real64x3 between{0, 0.5 * M, 1.6 * M};
    // The crate is moved to 0.5 M in front of the ladder, between it and a human standing at 1.2
    // M.
    World_MoveDynCubeObjRadius(world_, crate, &between, RigidDynCubeObj_GetRadius(crate));
    // The blocked sight returns null even though another ladder had already won, so the earlier
    // winner is cleared.
    EXPECT_EQ(Offered(ladder, {0, 1.2 * M, 1.6 * M}, REAL32_PI, nullptr, other), nullptr);
    // Blocked at the foot, the top is not tried either.
    EXPECT_EQ(Offered(ladder, {0, 1.2 * M, 1.6 * M}, REAL32_PI, nullptr, nullptr), nullptr);
}

TEST_F(LadderTest, TheAIDetectionSightPassesOnlyTheLadderItConcerns) {
    QTask* ladder = New();
    QTask* other = New("ladder3");
    const struct {
        QTask *looker, *target;
        uint8_t isBlocking;
    } rows[] = {{ladder, other, 0}, {other, ladder, 0}, {other, nullptr, 1}, {nullptr, nullptr, 1}};
    for (const auto& r : rows) {
        AIDetectionLineOfSightFilter filter{7, nullptr, r.looker, r.target};
        // The event goes to `ladder`. Sight passes only when that ladder is the looker or the
        // target; for anything else isBlocking comes back 1.
        QTask_TriggerQTaskEvent(ladder, AIDetection_GetLineOfSightQTaskEvent(), &filter);
        EXPECT_EQ(filter.isBlocking, r.isBlocking);
    }
}

TEST_F(LadderTest, RungsAreWholeStepsOfThirtyCentimetresBetweenTheRungVertices) {
    const struct {
        const char* zModel;
        int32_t nSteps, nStepsTwiceAsHigh;
    } rows[] = {{"ladder", 10, 20}, {"ladder3", 3, 6}, {"ladder3less", 2, 5}, {"", 0, 0}};
    for (const auto& r : rows) {
        QTask* ladder = New(r.zModel);
        EXPECT_EQ(Ladder_Get(ladder)->nSteps, r.nSteps) << r.zModel;
        // Scaled, the rungs stretch with the model.
        ModelObj_Get(ladder)->vScale = Real32x3{1, 1, 2};
        // Steps are only counted again when Ladder_UpdateSteps is called after the scale changes.
        Ladder_UpdateSteps(ladder);
        EXPECT_EQ(Ladder_Get(ladder)->nSteps, r.nStepsTwiceAsHigh) << r.zModel;
        QTask_Delete(ladder);
    }
}

TEST_F(LadderTest, TheListNamesTheSameLadderAfterAnEarlierOneIsRemoved) {
    // Other ladders may already be listed, so indices are checked relative to the starting count.
    const int32_t before = Ladder_GetLadderCount();
    QTask* ladders[3] = {New(), New("ladder3"), New("ladder3less")};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Ladder_GetLadder(before + i), ladders[i]);
        EXPECT_EQ(Ladder_Get(ladders[i])->nLadderIndex, before + i);
    }
    EXPECT_EQ(Ladder_GetLadder(before + 3), nullptr) << "an index equal to the count";
    EXPECT_EQ(Ladder_GetLadder(-1), nullptr);
    QTask_Delete(ladders[1]);
    // Deleting the middle ladder shrinks the list, and the last ladder takes index before + 1 with
    // its stored index updated to match.
    EXPECT_EQ(Ladder_GetLadderCount(), before + 2);
    EXPECT_EQ(Ladder_GetLadder(before + 1), ladders[2]);
    EXPECT_EQ(Ladder_Get(ladders[2])->nLadderIndex, before + 1) << "the stored index follows the list";
    EXPECT_EQ(Ladder_GetLadder(before + 2), nullptr);
    QTask_Delete(ladders[0]);
    // Once the first ladder is deleted too, the only remaining test ladder holds the starting
    // index.
    EXPECT_EQ(Ladder_Get(ladders[2])->nLadderIndex, before);
}

TEST_F(LadderTest, AnAttachedLadderTakesItsPlaceAndModelFromItsOwner) {
    ModelObjCreateRecord record{};
    record.zModelName = "ladder3";
    record.ptWorld = world_;
    record.vPosition = Real64x3{5 * M, 6 * M, 0};
    record.mOrientation = record.mRelativeOrientation = Gamma(REAL32_PI / 2);
    record.nAttachIndex = record.nBone = -1;
    record.isRegister = 1;
    // Passing a create record makes the ladder attached: its model, place and orientation come
    // from the record instead of being written by hand.
    QTask* ladder = QTask_NewFn(static_, Ladder_GetQTaskType(), &record);
    const Ladder* l = Ladder_Get(ladder);
    EXPECT_EQ(l->isAttached, 1);
    EXPECT_STREQ(l->zModel, "ladder3");
    ExpectNear(l->vPosition, record.vPosition);
    ExpectNear(PositionOf(ladder), record.vPosition);
    EXPECT_EQ(l->nSteps, 3);
    EXPECT_EQ(Ladder_GetLadder(l->nLadderIndex), ladder);
    // Facing -x: offered to a human west of it looking east.
    EXPECT_EQ(Offered(ladder, {4 * M, 6 * M, 1.6 * M}, -REAL32_PI / 2), ladder);
    QTask* placed = New();
    EXPECT_EQ(Ladder_Get(placed)->isAttached, 0);
}

// ---- The server's check of a ladder message ----

class LadderCheckTest : public LadderTest {
protected:
    void SetUp() override {
        LadderTest::SetUp();
        manager_ = NetManager_New(level_);
        // Local network id 0 makes this manager act as the server that checks claims.
        NetManager_SetLocalNetworkID(0);
    }
    void AddClient(int32_t id, const Real64x3* at, bool isDead = false) { AddClaimClient(manager_, id, at, isDead); }

    QTask* manager_ = nullptr;
};

TEST_F(LadderCheckTest, ALadderMessageNeedsALadderNearTheSendersLivingBody) {
    QTask* ladder = New();
    const int32_t index = Ladder_Get(ladder)->nLadderIndex;
    // The exit is at z = 3 M. "above" is 3.5 M higher than it, and "tooHigh" is 5 M higher.
    const Real64x3 foot{0, M, 0}, roof{0, -2 * M, 3 * M}, far{0, 6 * M, 0}, above{0, -M, 6.5 * M},
        tooHigh{0, -M, 8 * M};
    AddClient(3, &foot);
    AddClient(4, &roof);
    AddClient(5, &far);
    AddClient(6, &foot, true);
    // Client 7 is added with no position, so it has no body.
    AddClient(7, nullptr);
    AddClient(8, &above);
    AddClient(9, &tooHigh);
    const struct {
        int32_t nSender, nIndex;
        bool isAccepted;
        const char* zWhy;
    } rows[] = {
        {3, index, true, "at its foot"},
        {4, index, true, "on the roof by its exit"},
        {5, index, false, "6 m away"},
        {6, index, false, "a dead sender"},
        {7, index, false, "a sender without a body"},
        {8, index, true, "3.5 m above its exit"},
        {9, index, false, "5 m above its exit"},
        {3, index + 1, false, "an index past the list"},
        {3, -1, false, "no ladder"},
    };
    for (const auto& r : rows) {
        // Each claim is sent by r.nSender for the ladder activation, with r.nIndex as the ladder's
        // list index.
        const ObjectActivationClaim claim{r.nSender, GAMEFUNCTIONS_ACTIVATE_LADDER, -1, r.nSender, r.nIndex};
        EXPECT_EQ(ObjectActivation_ServerAccepts(&claim), r.isAccepted) << r.zWhy;
    }
}

// ---- The sample mission's ladder ----

using LadderSampleTest = SampleGameFixture;

TEST_F(LadderSampleTest, TheEastWarehouseHasATenRungLadderOfferedAtItsFootAndOnTheRoof) {
    // Level task 55 in the sample mission is its placed ladder.
    QTask* ladder = Level_GetQTaskFromLevelQTaskID(55);
    ASSERT_NE(ladder, nullptr);
    ASSERT_EQ(ladder->nType, Ladder_GetQTaskType());
    const Ladder* l = Ladder_Get(ladder);
    EXPECT_EQ(l->isAttached, 0);
    EXPECT_EQ(l->nSteps, 10);
    EXPECT_EQ(Ladder_GetLadder(l->nLadderIndex), ladder);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(ladder), "mp01_ladder");
    Real64x3 top;
    GameFunctions_GetMagicVertex(&top, ladder, 1);
    // The top exit in world units is at (3.625 M, 8 M, 3.3 M), within 0.01.
    ExpectNear(top, {3.625 * M, 8 * M, 3.3 * M}, 0.01);
    const float west = REAL32_PI / 2, east = -REAL32_PI / 2;
    // The foot is offered from 5 M looking west and the roof from 3 M looking east. From 6 M
    // looking west nothing is found.
    EXPECT_EQ(Scan(ladder, {5 * M, 8 * M, 1.6 * M}, Heading(west)).ptFoundObject, ladder) << "at its foot";
    EXPECT_EQ(Scan(ladder, {3 * M, 8 * M, 4.9 * M}, Heading(east)).ptFoundObject, ladder) << "on the roof";
    EXPECT_EQ(Scan(ladder, {6 * M, 8 * M, 1.6 * M}, Heading(west)).ptFoundObject, nullptr) << "2 m out";
}

}  // namespace
}  // namespace vaq2test
