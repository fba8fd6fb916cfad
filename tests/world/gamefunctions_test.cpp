// Game-wide events, task lists, registries, the geometric utilities and the
// activation and explosion resolvers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/world_modules.h"
#include "environment/forest.h"
#include "foundation/file.h"
#include "foundation/heap_fixture.h"
#include "foundation/random.h"
#include "foundation/resource.h"
#include "foundation/tasklist.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "mkdata/spritewriter.h"
#include "mkdata/texwriter.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// ---- A scripted world: the hits each trace or vertical query returns ----

struct TraceCall {
    // One record per call into the scripted world: for a vertical query from and to are the same
    // point, heightDifference is set only for those, weaponFilter only for traces and filter only
    // for vertical queries.
    Real64x3 from, to;
    double heightDifference;
    QTaskEvent event;
    uint32_t groups;
    WeaponCollisionFilter weaponFilter;
    CollisionFilter filter;
};
std::vector<TraceCall> g_calls;
std::vector<GameFunctionsTraceHit> g_hits;  // in order; no hit once used up
// Index of the next unused entry of g_hits; reset by SetUp and by each row that scripts hits.
size_t g_nextHit = 0;
bool g_repeatLast = false;  // the last hit again and again

// Records the call, copying the WeaponCollisionFilter the argument must point to, then answers the
// next scripted hit; once the script is used up it repeats the last hit only when g_repeatLast is
// set, and otherwise leaves *hit as the caller had it.
void ScriptedTrace(const Real64x3* from, const Real64x3* to, QTaskEvent event, void* argument, uint32_t groups,
                   GameFunctionsTraceHit* hit) {
    TraceCall call{*from, *to, 0.0, event, groups, *static_cast<WeaponCollisionFilter*>(argument), {}};
    g_calls.push_back(call);
    if (g_nextHit < g_hits.size()) *hit = g_hits[g_nextHit++];
    else if (g_repeatLast && !g_hits.empty()) *hit = g_hits.back();
}

// The same for vertical queries, whose argument must point to a CollisionFilter; there is no
// repeat mode here.
void ScriptedNextZ(const Real64x3* point, double heightDifference, QTaskEvent event, void* argument, uint32_t groups,
                   GameFunctionsTraceHit* hit) {
    TraceCall call{*point, *point, heightDifference, event, groups, {}, *static_cast<CollisionFilter*>(argument)};
    g_calls.push_back(call);
    if (g_nextHit < g_hits.size()) *hit = g_hits[g_nextHit++];
}

// Everything is zero but the penetration power, so this value is all a surface of this material
// spends from an explosion's budget.
GameMaterial MaterialOfPower(float power) {
    GameMaterial m{};
    m.fPenetrationPower = power;
    return m;
}

class GameFunctionsTest : public HeapTest {
protected:
    // The scripted state is global and outlives each test, so it is reset first; the modules open
    // as Script, QTask, GameFunctions, and TearDown closes them in reverse after the probe type is
    // gone.
    void SetUp() override {
        HeapTest::SetUp();
        g_calls.clear();
        g_hits.clear();
        g_nextHit = 0;
        g_repeatLast = false;
        Script_Open();
        QTask_Open();
        GameFunctions_Open();
        // From here on every trace and vertical query goes to the scripted functions instead of a
        // world.
        GameFunctions_SetTraceLineFn(ScriptedTrace);
        GameFunctions_SetNextZFn(ScriptedNextZ);
        eType = QTask_NewQTaskType("GameFunctionsProbe", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    }
    void TearDown() override {
        QTask_DeleteQTaskType(eType);
        GameFunctions_Close();
        QTask_Close();
        Script_Close();
        HeapTest::TearDown();
    }
    QTask* NewTask() { return QTask_NewFn(nullptr, eType, nullptr); }
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};

// ---- Events, lists, registries ----

TEST_F(GameFunctionsTest, FourteenEventsInOrderWithContext) {
    struct Row { QTaskEvent (*get)(); const char* name; };
    const Row rows[] = {
        {GameFunctions_GetNotifyQTaskEvent, "Notify"},
        {GameFunctions_GetPickupQTaskEvent, "Pickup"},
        {GameFunctions_GetEvaluateActivateQTaskEvent, "EvaluateActivate"},
        {GameFunctions_GetGetActivateQTaskEvent, "GetActivate"},
        {GameFunctions_GetActivateQTaskEvent, "Activate"},
        {GameFunctions_GetDeactivateQTaskEvent, "Deactivate"},
        {GameFunctions_GetActivateDisplayQTaskEvent, "ActivateDisplay"},
        {GameFunctions_GetWeaponCollisionEvaluateQTaskEvent, "WeaponCollisionEvaluate"},
        {GameFunctions_GetObjectCollisionEvaluateQTaskEvent, "ObjectCollisionEvaluate"},
        {GameFunctions_GetWeaponHitQTaskEvent, "WeaponHit"},
        {GameFunctions_GetObjectHitQTaskEvent, "ObjectHit"},
        {GameFunctions_GetExplosionHitQTaskEvent, "ExplosionHit"},
        {GameFunctions_GetElectricDamageQTaskEvent, "ElectricDamage"},
        {GameFunctions_GetGetNextZEvaluateQTaskEvent, "GetNextZEvaluate"},
    };
    // Starting one below the first module event, each id must be strictly larger than the one
    // before, so all fourteen lie in the module range in this order.
    QTaskEvent previous = QTASK_FIRST_MODULE_EVENT - 1;
    for (const Row& r : rows) {
        const QTaskEvent e = r.get();
        EXPECT_GT(e, previous) << r.name;
        EXPECT_STREQ(QTask_GetQTaskEventName(e), r.name);
        EXPECT_EQ(QTask_QTaskEventHasContext(e), 1) << r.name;
        previous = e;
    }
    // After Close every getter returns the null event; Open runs again so that TearDown's Close
    // finds the module open.
    GameFunctions_Close();
    for (const Row& r : rows) EXPECT_EQ(r.get(), QTASK_EVENT_NULL) << r.name;
    GameFunctions_Open();
}

TEST_F(GameFunctionsTest, SixListsWithTheirCapacities) {
    struct Row { QTaskList* (*get)(); uint32_t capacity; };
    const Row rows[] = {{GameFunctions_GetActivateQTaskList, 512},  {GameFunctions_GetNotifyQTaskList, 64},
                        {GameFunctions_GetPickupQTaskList, 256},    {GameFunctions_GetExplosionQTaskList, 512},
                        {GameFunctions_GetVehicleQTaskList, 16},    {GameFunctions_GetCutsceneDeleteQTaskList, 128}};
    for (const Row& r : rows) {
        ASSERT_NE(r.get(), nullptr);
        EXPECT_EQ(r.get()->nCapacity, r.capacity);
        EXPECT_EQ(QTaskList_GetCount(r.get()), 0u);
    }
}

TEST_F(GameFunctionsTest, A513thActivatableObjectIsFatal) {
    // The list holds 512, so the 513th registration ends the process with code 1; EXPECT_EXIT runs
    // it in a child process, so here the list still holds 512 tasks and is emptied from the front
    // before the vector owning them is freed.
    std::vector<QTask> tasks(513);
    QTaskList* list = GameFunctions_GetActivateQTaskList();
    for (size_t i = 0; i < 512; ++i) QTaskList_Register(list, &tasks[i]);
    EXPECT_EXIT(QTaskList_Register(list, &tasks[512]), testing::ExitedWithCode(1), "QTaskList is full");
    while (QTaskList_GetCount(list)) QTaskList_Remove(list, QTaskList_Get(list, 0));
}

TEST_F(GameFunctionsTest, RegisteringANameTwiceGivesTheSameItem) {
    GameSpriteItem* blood = GameFunctions_RegisterGameSprite("blood1.spr");
    GameTextureItem* shadow = GameFunctions_RegisterGameTexture("shadow1.tex");
    EXPECT_STREQ(blood->zName, "blood1.spr");
    // Lookup is case-sensitive: "Blood1.spr" makes a second item.
    EXPECT_EQ(GameFunctions_RegisterGameSprite("Blood1.spr") == blood, false);  // names keep their case
    // A hundred more textures make the registry grow; the earlier items must keep their addresses
    // and names.
    for (int i = 0; i < 100; ++i)
        GameFunctions_RegisterGameTexture(("t" + std::to_string(i) + ".tex").c_str());
    EXPECT_EQ(GameFunctions_RegisterGameSprite("blood1.spr"), blood);
    EXPECT_EQ(GameFunctions_RegisterGameTexture("shadow1.tex"), shadow);  // still in place after growth
    EXPECT_STREQ(shadow->zName, "shadow1.tex");
    // 23 characters is the longest name accepted; one more is fatal, as the next test shows.
    const std::string longest(23, 'x');
    EXPECT_STREQ(GameFunctions_RegisterGameTexture(longest.c_str())->zName, longest.c_str());
    File_Open();
    Resource_Open();
    // Sprite sets load for real; a name without a file ("Blood1.spr") loads nothing.
    MkSprite sprite;
    sprite.atFrames = {MkSpriteFrame{MkTexture{.nWidth = 1, .nHeight = 1, .anPixels = {1}}}};
    const std::vector<uint8_t> spr = MkSprite_Write(sprite);
    // Loading reads the ROM resource under the sprite folder; its one 1 by 1 frame gives nFrames
    // 1, and freeing clears the frame pointer.
    Resource_NewROMResource("LOCAL:common/sprites/blood1.spr", static_cast<int32_t>(spr.size()), spr.data());
    GameFunctions_LoadGameSprites();
    EXPECT_EQ(blood->tSprite.nFrames, 1);
    GameFunctions_FreeGameSprites();
    EXPECT_EQ(blood->tSprite.ptFrames, nullptr);
    Resource_DeleteROMResource("LOCAL:common/sprites/blood1.spr");
    // Textures load for real: every ".tex" name gets its file; a name of no
    // known kind loads nothing.
    const std::vector<uint8_t> tex = MkTexture_Write(MkTexture{.nWidth = 2, .nHeight = 1, .anPixels = {1, 2}});
    std::vector<std::string> files = {"shadow1.tex"};
    for (int i = 0; i < 100; ++i) files.push_back("t" + std::to_string(i) + ".tex");
    for (const std::string& f : files)
        Resource_NewROMResource(("LOCAL:common/textures/" + f).c_str(), static_cast<int32_t>(tex.size()), tex.data());
    // Set to 5 beforehand so that the check after loading can see the owner was overwritten.
    shadow->tTexture.eOwner = 5;
    GameFunctions_LoadGameTextures();
    EXPECT_EQ(shadow->tTexture.eOwner, -1) << "loaded, on a process that draws nothing";
    GameFunctions_FreeGameTextures();
    for (const std::string& f : files) Resource_DeleteROMResource(("LOCAL:common/textures/" + f).c_str());
    Resource_Close();
    File_Close();
}

TEST_F(GameFunctionsTest, ANameLongerThan23CharactersIsFatal) {
    const std::string name(24, 'x');
    // The pattern 'x+' in the expected message matches the 24 x's of the name.
    EXPECT_EXIT(GameFunctions_RegisterGameSprite(name.c_str()), testing::ExitedWithCode(1),
                "game sprite name 'x+' is longer than 23 characters");
    EXPECT_EXIT(GameFunctions_RegisterGameTexture(name.c_str()), testing::ExitedWithCode(1),
                "game texture name 'x+' is longer than 23 characters");
}

TEST_F(GameFunctionsTest, ItemsRegisteredBeforeOpenStay) {
    GameFunctions_Close();
    // Registered while the module is closed; reopening must not drop it.
    GameTextureItem* early = GameFunctions_RegisterGameTexture("early.tex");
    GameFunctions_Open();
    EXPECT_EQ(GameFunctions_RegisterGameTexture("early.tex"), early);
}

// ---- Utilities ----

TEST(GameFunctionsAngles, AlphaAndGamma) {
    const float halfPi = static_cast<float>(std::acos(0.0));
    const float pi = static_cast<float>(std::acos(-1.0));
    struct Row { Real64x3 v; float alpha; float gamma; };
    // The rows fit alpha turning from +y toward +z and gamma from +y toward −x: (0, −1, 0) gives π
    // for both, the zero vector 0 for both, and (3, 3, −3) gives −π/4 for both.
    const Row rows[] = {
        {{0, 1, 0}, 0, 0},          {{0, 0, 0}, 0, 0},           {{1, 0, 0}, 0, -halfPi},
        {{-1, 0, 0}, 0, halfPi},    {{0, -1, 0}, pi, pi},        {{0, 0, 1}, halfPi, 0},
        {{0, 0, -1}, -halfPi, 0},   {{3, 3, -3}, -static_cast<float>(std::acos(std::sqrt(0.5))),
                                     -static_cast<float>(std::acos(std::sqrt(0.5)))},
    };
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(GameFunctions_CalcAlpha(&r.v), r.alpha) << r.v.x << "," << r.v.y << "," << r.v.z;
        EXPECT_FLOAT_EQ(GameFunctions_CalcGamma(&r.v), r.gamma) << r.v.x << "," << r.v.y << "," << r.v.z;
    }
}

TEST(GameFunctionsOrientation, ColumnsRightForwardUp) {
    struct Row { Real32x3 direction; Real32x3 right, up; };
    // Each row names the right and up columns; the direction itself must come out as the forward
    // column.
    const Row rows[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Row& r : rows) {
        Real32x9 m;
        // Filling with a byte pattern first shows that every entry is written rather than left
        // from before.
        std::memset(&m, 0x7F, sizeof(m));
        GameFunctions_CreateOrientationFromDirection(&m, &r.direction);
        const float expected[9] = {r.right.x, r.direction.x, r.up.x, r.right.y, r.direction.y,
                                   r.up.y,    r.right.z,     r.direction.z, r.up.z};
        const float got[9] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i] + 0.0f, expected[i] + 0.0f) << "entry " << i;
        EXPECT_EQ(m.nOperations, 0);
    }
    // Any direction gives an orthonormal right-handed frame.
    const Real32x3 d = {0.6f, 0.0f, 0.8f};
    Real32x9 m;
    GameFunctions_CreateOrientationFromDirection(&m, &d);
    const Real32x3 right{m.m00, m.m10, m.m20}, forward{m.m01, m.m11, m.m21}, up{m.m02, m.m12, m.m22};
    EXPECT_NEAR(Real32x3_DotProduct(&right, &forward), 0.0f, 1e-6f);
    EXPECT_NEAR(Real32x3_DotProduct(&right, &up), 0.0f, 1e-6f);
    EXPECT_NEAR(Real32x3_DotProduct(&up, &forward), 0.0f, 1e-6f);
    Real32x3 cross;
    Real32x3_CrossProduct(&cross, &right, &forward);
    EXPECT_NEAR(cross.x, up.x, 1e-6f);
    EXPECT_NEAR(cross.y, up.y, 1e-6f);
    EXPECT_NEAR(cross.z, up.z, 1e-6f);
    // For d = (0.6, 0, 0.8), right = (0, −1, 0) as in the +x row gives up = right × forward =
    // (−0.8, 0, 0.6), hence up.z = 0.6.
    EXPECT_NEAR(up.z, 0.6f, 1e-6f);
}

TEST(GameFunctionsCone, HalfAngleZeroGivesTheDirectionAndDrawsTwice) {
    const Real32x3 directions[] = {{0, 1, 0}, {0, 0, 1}, {0, 0, -2}, {3, 4, 0}};
    for (const Real32x3& d : directions) {
        // The state is copied before the call so that a copy stepped by two draws can be compared
        // byte for byte afterwards: a half angle of zero still consumes exactly two random
        // numbers.
        const Random before = *GameState_GetRandomState();
        const Real32x3 v = GameFunctions_GetRandomUnitVectorInCone(0.0f, &d);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const float inverse = 1.0f / length;
        // Exact equality: the result is the direction times the reciprocal of its length, so (0,
        // 0, −2) gives (0, 0, −1) and (3, 4, 0) about (0.6, 0.8, 0).
        EXPECT_EQ(v.x, d.x * inverse);
        EXPECT_EQ(v.y, d.y * inverse);
        EXPECT_EQ(v.z, d.z * inverse);
        Random twice = before;
        Random_GetRandomNumber(&twice);
        Random_GetRandomNumber(&twice);
        EXPECT_EQ(std::memcmp(&twice, GameState_GetRandomState(), sizeof(Random)), 0);
    }
}

TEST(GameFunctionsCone, DirectionsStayInsideTheCone) {
    const Real32x3 d = {0.0f, 0.6f, 0.8f};
    const float halfAngle = 0.3f;
    for (int i = 0; i < 500; ++i) {
        const Real32x3 v = GameFunctions_GetRandomUnitVectorInCone(halfAngle, &d);
        EXPECT_NEAR(Real32x3_Len(&v), 1.0f, 1e-5f);
        // fmin keeps a dot product rounded just above 1 from making acos return NaN; the 1e-3
        // allows for rounding at the edge of the cone.
        EXPECT_LE(std::acos(std::fmin(1.0f, Real32x3_DotProduct(&v, &d))), halfAngle + 1e-3f);
    }
}

TEST_F(GameFunctionsTest, SnapToGroundLooksDownThenUp) {
    QTask* task = NewTask();
    struct Row { const char* what; std::vector<GameFunctionsTraceHit> hits; double z; size_t queries; };
    // A hit below ends at one query; a miss below and then a hit above takes two; no hit at all
    // leaves z at 100 after both.
    const Row rows[] = {
        {"cave floor below", {{1, {5, 5, -800}, nullptr, nullptr}}, -800, 1},
        {"ground above", {{0, {}, nullptr, nullptr}, {1, {5, 5, 4096}, nullptr, nullptr}}, 4096, 2},
        {"nothing", {}, 100, 2},
    };
    for (const Row& r : rows) {
        g_calls.clear();
        g_hits = r.hits;
        g_nextHit = 0;
        Real64x3 p{5, 5, 100};
        GameFunctions_SnapToGround(task, &p);
        EXPECT_EQ(p.z, r.z) << r.what;
        EXPECT_EQ(p.x, 5.0);
        ASSERT_EQ(g_calls.size(), r.queries) << r.what;
        // The first query looks down by 1638400, which is 400 × 4096 with 4096 units to the metre
        // as in Blast; only a miss leads to the second, upward query over the same span.
        EXPECT_EQ(g_calls[0].heightDifference, -1638400.0);
        if (r.queries > 1) {
            EXPECT_EQ(g_calls[1].heightDifference, 1638400.0);
        }
        for (const TraceCall& c : g_calls) {
            EXPECT_EQ(c.event, GameFunctions_GetGetNextZEvaluateQTaskEvent());
            // Every query skips the task being snapped, uses the vertical-evaluate event and
            // searches all groups.
            EXPECT_EQ(c.filter.ptSkip, task);
            EXPECT_EQ(c.groups, 0xFFFFFFFFu);
        }
    }
    QTask_Delete(task);
}

TEST_F(GameFunctionsTest, MagicVertexOfAnObjectWithoutAModelIsZero) {
    QTask* task = NewTask();
    Real64x3 out{1, 2, 3};
    GameFunctions_GetMagicVertex(&out, task, 0);
    // Both outputs are overwritten, since {1, 2, 3} would sum to 6.
    EXPECT_EQ(out.x + out.y + out.z, 0.0);
    out = Real64x3{1, 2, 3};
    GameFunctions_GetMagicVertexLocal(&out, task, 3);
    EXPECT_EQ(out.x + out.y + out.z, 0.0);
    QTask_Delete(task);
}

TEST_F(GameFunctionsTest, SharedFilterHandlers) {
    QTask* a = NewTask();
    QTask* b = NewTask();
    // Slot 1 of the weapon filter holds a, so a is not hit and b is; the discard handler clears
    // the flag whatever the task.
    WeaponCollisionFilter weapon{9, {nullptr, a, nullptr}, 1.0f};
    GameFunctions_WeaponCollisionEvaluateHandler(a, &weapon);
    EXPECT_EQ(weapon.isHit, 0);
    GameFunctions_WeaponCollisionEvaluateHandler(b, &weapon);
    EXPECT_EQ(weapon.isHit, 1);
    GameFunctions_WeaponCollisionEvaluateDiscardHandler(b, &weapon);
    EXPECT_EQ(weapon.isHit, 0);

    // a is the task this collision filter skips, and the vertical-query handler treats it the same
    // way.
    CollisionFilter filter{9, a};
    GameFunctions_ObjectCollisionEvaluateHandler(a, &filter);
    EXPECT_EQ(filter.isHit, 0);
    GameFunctions_ObjectCollisionEvaluateHandler(b, &filter);
    EXPECT_EQ(filter.isHit, 1);
    GameFunctions_GetNextZEvaluateHandler(a, &filter);
    EXPECT_EQ(filter.isHit, 0);
    GameFunctions_GetNextZEvaluateHandler(b, &filter);
    EXPECT_EQ(filter.isHit, 1);
    GameFunctions_ObjectCollisionEvaluateDiscardHandler(b, &filter);
    EXPECT_EQ(filter.isHit, 0);
    QTask_Delete(a);
    QTask_Delete(b);
}

// ---- Activation choice ----

ActivateEvaluation Evaluation() {
    // Viewer at (100, 200, 300) looking along +y, since the second column of the identity is the
    // forward one; choice value and best angle start at the player's angle limit, so only objects
    // inside it can be taken.
    ActivateEvaluation e{};
    e.vViewPosition = Real64x3{100, 200, 300};
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::memcpy(e.aafViewOrientation, identity, sizeof(identity));
    e.fChoiceValue = GAMEFUNCTIONS_ACTIVATE_ANGLE_PLAYER;
    e.fBestAngle = GAMEFUNCTIONS_ACTIVATE_ANGLE_PLAYER;
    e.vMaxDistance = GAMEFUNCTIONS_ACTIVATE_MAX_DISTANCE;
    return e;
}

TEST_F(GameFunctionsTest, ActivationTakesTheObjectNearestTheViewingDirection) {
    QTask* c[3] = {NewTask(), NewTask(), NewTask()};
    struct Row { const char* what; Real64x3 offset; int32_t taken; };
    // 12288 is 3 m: the object at exactly that distance is refused and one just inside is taken.
    // (900, 1000) lies atan(0.9) ≈ 0.73 rad off the view and is taken, (1000, 900) at ≈ 0.84 rad
    // is not, so the limit falls between.
    const Row rows[] = {
        {"3 m ahead", {0, 12288, 0}, 0},
        {"just inside 3 m", {0, 12287.9, 0}, 1},
        {"behind", {0, -100, 0}, 0},
        {"beside, nothing ahead", {100, 0, 0}, 0},
        {"ahead, outside the angle", {1000, 900, 0}, 0},
        {"ahead, inside the angle", {900, 1000, 0}, 1},
    };
    for (const Row& r : rows) {
        ActivateEvaluation e = Evaluation();
        const Real64x3 p{100 + r.offset.x, 200 + r.offset.y, 300 + r.offset.z};
        EXPECT_EQ(GameFunctions_ResolveEvaluateActivate(&e, c[0], &p), r.taken) << r.what;
        EXPECT_EQ(e.ptFoundObject, r.taken ? c[0] : nullptr) << r.what;
        // A taken object sets the choice value to 0; a refused one leaves both fields as they
        // were.
        EXPECT_EQ(e.fChoiceValue, r.taken ? 0.0f : GAMEFUNCTIONS_ACTIVATE_ANGLE_PLAYER) << r.what;
    }

    // The view turned: its forward column points along +x.
    ActivateEvaluation e = Evaluation();
    const float turned[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    std::memcpy(e.aafViewOrientation, turned, sizeof(turned));
    const Real64x3 alongX{100 + 500, 200 + 100, 300};
    EXPECT_EQ(GameFunctions_ResolveEvaluateActivate(&e, c[0], &alongX), 1);
    // The point is 500 ahead and 100 to the side, so the best angle becomes atan2(100, 500) ≈
    // 0.197 rad.
    EXPECT_FLOAT_EQ(e.fBestAngle, static_cast<float>(std::atan2(100.0, 500.0)));

    // Two at the same angle: the later one wins; a wider one after them does not.
    e = Evaluation();
    // near and far both have a side-to-ahead ratio of 0.1 (100/1000 and 200/2000), so their angles
    // are equal; wide's 300/1000 is larger.
    const Real64x3 near{100 + 100, 200 + 1000, 300};
    const Real64x3 far{100 + 200, 200 + 2000, 300 + 50};
    const Real64x3 wide{100 - 300, 200 + 1000, 300};
    EXPECT_EQ(GameFunctions_ResolveEvaluateActivate(&e, c[0], &near), 1);
    EXPECT_EQ(GameFunctions_ResolveEvaluateActivate(&e, c[1], &far), 1);
    EXPECT_EQ(GameFunctions_ResolveEvaluateActivate(&e, c[2], &wide), 0);
    EXPECT_EQ(e.ptFoundObject, c[1]);
    for (QTask* t : c) QTask_Delete(t);
}

// ---- Explosions ----

struct Blast {
    // info points at this object's own centre, so a Blast must not be copied or moved once built;
    // each row builds a fresh one.
    Real64x3 centre{0, 0, 0};
    ExplosionHitInfo info{};
    Blast(float damage, int32_t kind) {
        info.pvCentre = &centre;
        info.fDamage = damage;
        info.fRadius = 4096.0f;  // 1 m: a budget of 1
        info.fFalloffRange = 4096.0f;
        info.nConstant = 90;
        info.iOwnerTeam = -1;
        info.eFalloffKind = kind;
    }
};

TEST_F(GameFunctionsTest, ExplosionDamageFallsOffWithDistance) {
    struct Row { const char* what; float damage; int32_t kind; double distance; float targetRadius; float expected; };
    // Radius and falloff range are both 4096. Damage is full up to the radius after the target's
    // radius is subtracted (5096 − 1000 = 4096); past it, at 6144 the part left is (8192 − 6144) /
    // 4096 = 0.5, so linear gives 50, kind 1 gives 0.5² × 100 = 25, other kinds are linear, and
    // 8192 gives 0.
    const Row rows[] = {
        {"inside the radius", 100, 0, 2048, 0, 100},
        {"touching the radius", 100, 0, 4096, 0, 100},
        {"touching through the target radius", 100, 0, 5096, 1000, 100},
        {"halfway, linear", 100, 0, 6144, 0, 50},
        {"halfway, quadratic", 100, 1, 6144, 0, 25},
        {"halfway, other kinds linear", 100, 7, 6144, 0, 50},
        {"at the falloff range", 100, 0, 8192, 0, 0},
        {"beyond", 100, 1, 100000, 0, 0},
        {"no damage", 0, 0, 0, 0, 0},
    };
    QTask* target = NewTask();
    for (const Row& r : rows) {
        g_calls.clear();
        Blast blast(r.damage, r.kind);
        const Real64x3 position{r.distance, 0, 0};
        EXPECT_EQ(GameFunctions_ResolveExplosionHit(&blast.info, target, &position, r.targetRadius), r.expected)
            << r.what;
        // Only a blast that deals damage traces (once: nothing is in the way).
        EXPECT_EQ(g_calls.size(), r.expected != 0 ? 1u : 0u) << r.what;
    }
    QTask_Delete(target);
}

TEST_F(GameFunctionsTest, SurfacesSpendThePenetrationBudget) {
    QTask* target = NewTask();
    QTask* owner = NewTask();
    GameMaterial quarter = MaterialOfPower(0.25f);
    GameMaterial half = MaterialOfPower(0.5f);
    GameMaterial none = MaterialOfPower(0.0f);
    struct Row {
        const char* what;
        std::vector<GameFunctionsTraceHit> hits;
        bool repeat;
        float expected;
        size_t traces;
    };
    // The target is 2048 from the centre, inside the 1 m radius, so damage starts at 100 with a
    // budget of 1; each surface spends its material's power and damage scales with what is left:
    // one wall of 0.25 gives 75, two of 0.5 give 0.
    const Row rows[] = {
        {"one thin wall, hit on its back", {{1, {1000, 0, 409.6}, nullptr, &quarter}}, false, 75.0f, 2},
        {"two walls that add up to the radius",
         {{1, {500, 0, 409.6}, &half, nullptr}, {1, {1000, 0, 409.6}, &half, nullptr}}, false, 0.0f, 2},
        {"a hit without a material stops the walk",
         {{1, {500, 0, 409.6}, nullptr, nullptr}, {1, {900, 0, 409.6}, &half, nullptr}}, false, 100.0f, 1},
        // Bounded walks: a surface of no power ends after 64 surfaces, a hit
        // that does not move on and a non-finite hit end it at once.
        {"endless surfaces of no power", {{1, {10, 0, 409.6}, &none, nullptr}, {1, {20, 0, 409.6}, &none, nullptr}},
         true, 100.0f, 64},
        {"a hit that does not move on",
         {{1, {1000, 0, 409.6}, &quarter, nullptr}, {1, {1000, 0, 409.6}, &quarter, nullptr}}, false, 75.0f, 2},
        {"a non-finite hit", {{1, {NAN, 0, 409.6}, &quarter, nullptr}}, false, 100.0f, 1},
    };
    for (const Row& r : rows) {
        g_calls.clear();
        g_hits = r.hits;
        g_nextHit = 0;
        g_repeatLast = r.repeat;
        if (r.repeat) {
            // Each repeated hit moves on by 1 cm so that only the bound ends the walk.
            g_hits.clear();
            // Each step moves 41 units, just over the 40.96 the walk advances past a hit, so every
            // hit moves on.
            for (int i = 0; i < 100; ++i) g_hits.push_back({1, {10.0 + 41 * i, 0, 409.6}, &none, nullptr});
        }
        Blast blast(100, 0);
        blast.info.ptOwner = owner;
        const Real64x3 position{2048, 0, 0};
        EXPECT_EQ(GameFunctions_ResolveExplosionHit(&blast.info, target, &position, 0), r.expected) << r.what;
        ASSERT_EQ(g_calls.size(), r.traces) << r.what;
        const TraceCall& first = g_calls[0];
        // The line runs from the centre raised to z 409.6 to the target at the same height.
        EXPECT_EQ(first.from.z, 409.6);
        EXPECT_EQ(first.to.x, 2048.0);
        EXPECT_EQ(first.to.z, 409.6);
        EXPECT_EQ(first.event, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent());
        // The groups are the forest's group plus a fixed mask; the filter excludes the target and
        // the owner in slots 1 and 2, and every hit counts.
        EXPECT_EQ(first.groups, Forest_GetQTaskGroup() | 0x98000000u);
        EXPECT_EQ(first.weaponFilter.aptQTask[0], nullptr);
        EXPECT_EQ(first.weaponFilter.aptQTask[1], target);
        EXPECT_EQ(first.weaponFilter.aptQTask[2], owner);
        EXPECT_EQ(first.weaponFilter.fHitProbability, 1.0f);
        if (r.traces > 1 && !r.repeat) {
            // The next trace starts 40.96 (1 cm) past the previous hit along the line.
            EXPECT_EQ(g_calls[1].from.x, r.hits[0].vHitPoint.x + 40.96) << r.what;
        }
    }
    QTask_Delete(target);
    QTask_Delete(owner);
}

TEST_F(GameFunctionsTest, ABlastWithoutRadiusOrLineTracesNothing) {
    QTask* target = NewTask();
    Blast blast(100, 0);
    const Real64x3 atCentre{0, 0, 0};
    // A target at the centre gives no line, so nothing is traced and the damage is full.
    EXPECT_EQ(GameFunctions_ResolveExplosionHit(&blast.info, target, &atCentre, 0), 100.0f);
    blast.info.fRadius = 0.0f;  // a budget of 0
    const Real64x3 near{100, 0, 0};
    // The target's radius of 200 covers the distance of 100, so the damage is full, again without
    // a trace.
    EXPECT_EQ(GameFunctions_ResolveExplosionHit(&blast.info, target, &near, 200.0f), 100.0f);
    EXPECT_TRUE(g_calls.empty());
    QTask_Delete(target);
}


// ---- The running game's world queries ----

// A wall across x = 1000 (|y|, |z| < 2000) with a material of power 0.25 on
// its front, and a floor at z = -500 under it, as a world object.
constexpr double kWallX = 1000.0;
constexpr double kFloorZ = -500.0;
GameMaterial g_wallMaterial = MaterialOfPower(0.25f);

// Answers both traces and vertical queries, reading a TraceLinesRequest from either context; tasks
// the request's filter rejects are left out. A line hits the plane x = 1000 only when it crosses
// from below to at or past it, otherwise the floor when its ends straddle or touch z = −500; hits
// beyond 2000 in |y| or |z| are dropped.
void* AnswerWallTrace(QTask* t, void* context) {
    auto* r = static_cast<TraceLinesRequest*>(context);
    if (!World_PassesFilter(t, r->eFilterEvent, r->pFilterArgument)) return nullptr;
    for (int32_t i = 0; i < r->nLines; ++i) {
        const Real64x3& a = r->ptFrom[i];
        const Real64x3& b = r->ptTo[i];
        TraceLinesResult& res = r->ptResults[i];
        double s = -1.0;
        if (a.x < kWallX && b.x >= kWallX) s = (kWallX - a.x) / (b.x - a.x);  // through the wall
        else if (a.z != b.z && (a.z - kFloorZ) * (b.z - kFloorZ) <= 0.0) s = (kFloorZ - a.z) / (b.z - a.z);  // the floor
        // s stays −1 when neither plane is crossed, and that line keeps whatever result it had.
        if (s < 0.0) continue;
        const Real64x3 p{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
        if (std::fabs(p.y) > 2000.0 || std::fabs(p.z) > 2000.0) continue;
        res.ptHitObject = t;
        res.isHit = 1;
        res.vHitPoint = p;
        // Every hit reports the same front material, of power 0.25.
        res.ptFrontMaterial = &g_wallMaterial;
    }
    return nullptr;
}

// The game's functions over a real world made active, as the running game has
// it: no trace or vertical query installed by the test.
class GameFunctionsWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        vaq2test::OpenWorldModules();
        GameFunctions_Open();
        eWall = QTask_NewQTaskType("Wall", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        // The wall's group 0x10000000 lies within the 0x98000000 mask the explosion trace
        // searches, so walls can stand in an explosion's way.
        QTask_SetQTaskTypeGroup(eWall, 0x10000000);
        QTask_LinkQTaskEventHandlerFn(eWall, QTASK_EVENT_TRACE_LINES, AnswerWallTrace);
        QTask_LinkQTaskEventHandlerFn(eWall, QTASK_EVENT_GET_NEXT_Z, AnswerWallTrace);
        eTarget = QTask_NewQTaskType("Target", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        ptWorld = World_New(3500);
        // With no scripted trace installed, the functions under test query this active world.
        World_ptActiveWorld = ptWorld;
    }
    void TearDown() override {
        // The active world is cleared before the world is deleted, and the placed tasks are
        // deleted only after it.
        World_ptActiveWorld = nullptr;
        World_Delete(ptWorld);
        for (QTask* t : tasks_) QTask_Delete(t);
        QTask_DeleteQTaskType(eTarget);
        QTask_DeleteQTaskType(eWall);
        GameFunctions_Close();
        vaq2test::CloseWorldModules();
    }
    // Each placed task is kept for TearDown, which deletes it after the world.
    QTask* Place(QTaskType type, const Real64x3& p, float radius) {
        QTask* t = QTask_NewFn(nullptr, type, nullptr);
        World_InitDynCubeObj(t);
        World_RegisterDynCubeObjFirstTimeRadius(ptWorld, t, &p, radius, DYNCUBEOBJ_REGISTRATION_CLASS);
        tasks_.push_back(t);
        return t;
    }
    World* ptWorld = nullptr;
    QTaskType eWall = QTASK_TYPE_UNDEFINED;
    QTaskType eTarget = QTASK_TYPE_UNDEFINED;

private:
    std::vector<QTask*> tasks_;
};

TEST_F(GameFunctionsWorldTest, AnExplosionIsOccludedByAWallInTheActiveWorld) {
    const Real64x3 behind{2048, 0, 0};
    QTask* target = Place(eTarget, behind, 100.0f);
    Blast blast(100, 0);
    // Nothing in the way yet: the whole damage.
    EXPECT_EQ(GameFunctions_ResolveExplosionHit(&blast.info, target, &behind, 0), 100.0f);
    // The wall at x = 1000 with radius 2500 stands across the line from the centre to the target
    // at 2048.
    Place(eWall, {kWallX, 0, 0}, 2500.0f);
    // The wall spends a quarter of the budget.
    EXPECT_EQ(GameFunctions_ResolveExplosionHit(&blast.info, target, &behind, 0), 75.0f);
    // Without an active world nothing is hit.
    World_ptActiveWorld = nullptr;
    EXPECT_EQ(GameFunctions_ResolveExplosionHit(&blast.info, target, &behind, 0), 100.0f);
}

TEST_F(GameFunctionsWorldTest, SnappingFindsTheFloorOfTheActiveWorld) {
    // The body at z 100 and a floor object at z −500 with radius 2500.
    QTask* body = Place(eTarget, {0, 0, 100}, 50.0f);
    Place(eWall, {0, 0, kFloorZ}, 2500.0f);
    Real64x3 above{0, 0, 100};
    GameFunctions_SnapToGround(body, &above);
    EXPECT_EQ(above.z, kFloorZ);
    // Below the floor it is found looking up.
    Real64x3 below{0, 0, -1500};
    // From −1500 the downward query crosses no floor, so the upward one finds it.
    GameFunctions_SnapToGround(body, &below);
    EXPECT_EQ(below.z, kFloorZ);
    // Without an active world the position stays.
    World_ptActiveWorld = nullptr;
    Real64x3 stays{0, 0, 100};
    GameFunctions_SnapToGround(body, &stays);
    EXPECT_EQ(stays.z, 100.0);
}

}  // namespace
