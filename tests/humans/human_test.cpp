// The human body: its start in each kind of game, the list of humans, the
// "Weapon" line's script functions, face variants, the models a network body
// may wear, platforms, teleports and attachment.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>

#include "weapons/ammotype.h"
#include "weapons/weapon.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/stream_world.h"
#include "foundation/calltrace.h"
#include "foundation/memory.h"
#include "game/game.h"
#include "level/serializearray.h"
#include "level/serializeqtaskref.h"
#include "level/serializestruct.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "models/animblender.h"
#include "models/animcontroller.h"
#include "models/magicobjcontainer.h"
#include "models/modelobj.h"
#include "models/mtp_fixture.h"
#include "models/rigiddyncubeobj.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// Every text CallTrace hands to the reader set in SetUp is kept here, cleared at each set-up, so
// Called can ask whether a given call was traced.
std::vector<std::string> g_calls;

// A 22-bone chain named with the bones the body needs, or a shorter one.
MkModel Skeleton(int32_t bones) {
    MkModel m = vaq2test::SkinnedModel();
    m.atTopology.assign(static_cast<size_t>(bones), 1);
    m.atTopology.back() = 0;
    m.atRestOffsets.assign(static_cast<size_t>(bones), MkVec3{0, 0, 400});
    m.azBoneNames.clear();
    for (int32_t i = 0; i < bones; ++i) m.azBoneNames.push_back(Human_apzRequiredBones[i]);
    return m;
}

// Each test gets a stream world and a lift type built on the rigid object type; TearDown deletes
// the world's children before the lift type and puts the game mode back to single player, since
// several tests switch it.
class HumanTest : public testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        CallTrace_SetReader([](const char* text) { g_calls.emplace_back(text); });
        world_.Open();
        RigidDynCubeObj_Open();
        // A carrier or ladder: a rigid object the test moves by hand.
        eLift_ = QTask_NewQTaskType("TestLift", sizeof(RigidDynCubeObj), RigidDynCubeObj_GetQTaskType(), 0);
        // The lift starts with an identity orientation, so the turning test only has to change it.
        QTask_LinkQTaskEventHandlerFn(eLift_, QTASK_EVENT_CREATE, [](QTask* t, void*) -> void* {
            ModelObj_Get(t)->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
            return nullptr;
        });
        // Delete and run do nothing, so the lift stays where a test puts it and moves only when a
        // test changes its position.
        QTask_LinkQTaskEventHandlerNoContextFn(eLift_, QTASK_EVENT_DELETE, [](QTask*) -> void* { return nullptr; });
        QTask_LinkQTaskEventHandlerNoContextFn(eLift_, QTASK_EVENT_RUN, [](QTask*) -> void* { return nullptr; });
    }
    void TearDown() override {
        QTask_DeleteChildren(world_.ptRoot);
        QTask_DeleteQTaskType(eLift_);
        RigidDynCubeObj_Close();
        world_.Close();
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        CallTrace_SetReader(nullptr);
    }

    QTask* NewHuman(QTaskType type = Human_GetQTaskType()) { return QTask_NewFn(world_.ptRoot, type, nullptr); }
    QTask* NewLift() { return QTask_NewFn(world_.ptRoot, eLift_, nullptr); }
    // Pos returns a reference into the model object, so tests both read and move a body or lift
    // through it.
    static Real64x3& Pos(QTask* t) { return ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition; }
    bool Called(const std::string& call) const {
        for (const std::string& c : g_calls)
            if (c == call) return true;
        return false;
    }

    vaq2test::StreamWorld world_;
    QTaskType eLift_ = QTASK_TYPE_UNDEFINED;
};

// ---- Creation and the list ----

TEST_F(HumanTest, ANetworkHumanStartsDeadAndInactiveASinglePlayerOneAliveAndActive) {
    // A network body waits dead and inactive; a single-player one starts alive and active. Both
    // get team -1, the default view model, an inventory and all four move bits, 0xF.
    struct Case {
        int32_t mode;
        uint8_t dead, active;
    } cases[] = {{GAME_GAMEMODE_MULTIPLAYER, 1, 0}, {GAME_GAMEMODE_SINGLEPLAYER, 0, 1}};
    for (const Case& c : cases) {
        GameState_SetGameMode(c.mode);
        QTask* task = NewHuman();
        const Human* h = Human_Get(task);
        EXPECT_EQ(h->isDead, c.dead) << c.mode;
        EXPECT_EQ(h->isActive, c.active) << c.mode;
        EXPECT_EQ(h->eTeam, -1);
        EXPECT_STREQ(h->zViewModel, "005_01_1");
        EXPECT_NE(h->ptWeapon, nullptr) << "the inventory comes with the body";
        EXPECT_EQ(h->bAllowedMoves, 0xF);
        EXPECT_FLOAT_EQ(h->vStepHeight, 819.2f);
        EXPECT_EQ(h->vDistanceToGround, HUMAN_NO_DISTANCE);
        EXPECT_EQ(h->tAttachOrientation.m11, 1.0f);
        // The list reports the body while it lives and drops it on delete; the second query passes
        // null for the index.
        uint32_t index = 0;
        EXPECT_TRUE(QTaskList_IsQTaskRegistered(Human_GetHumanQTaskList(), &index, task));
        QTask_Delete(task);
        EXPECT_FALSE(QTaskList_IsQTaskRegistered(Human_GetHumanQTaskList(), nullptr, task));
    }
}

TEST_F(HumanTest, The129thHumanFillsTheList) {
    // Filling the list to HUMAN_MAX_HUMANS succeeds; one more body makes the process exit with
    // code 1, which EXPECT_EXIT runs in a child process so this fixture is untouched.
    for (uint32_t i = 0; i < HUMAN_MAX_HUMANS; ++i) NewHuman();
    EXPECT_EQ(QTaskList_GetCount(Human_GetHumanQTaskList()), HUMAN_MAX_HUMANS);
    EXPECT_EXIT(NewHuman(), testing::ExitedWithCode(1), "QTaskList is full");
}

TEST_F(HumanTest, TheSaveListAddsTheBodysFieldsAfterTheModelObjects) {
    // The body's save entries follow those of the BoneDynCubeObj list; with no such list they
    // start at 0.
    const ParameterList* base = BoneDynCubeObj_GetSerializeParameterList();
    const int32_t first = base ? base->nCount : 0;
    const ParameterList* list = Human_GetSerializeParameterList();
    ASSERT_NE(list, nullptr);
    // The body adds 82 entries of its own, and every entry of the whole list has flags 7.
    ASSERT_EQ(list->nCount, first + 82);
    for (int32_t i = 0; i < list->nCount; ++i) EXPECT_EQ(list->ptItems[i].bFlags, 7) << i;
    const ParameterList* state = Human_GetSerializeStateParameterList();
    const struct {
        int32_t index;  // among the body's own entries
        const char* label;
        size_t offset;
        int32_t type;
    } cases[] = {
        {0, "avLastChannel", offsetof(Human, avLastChannel), SerializeArray_GetParameterType()},
        {2, "Damage", offsetof(Human, Damage.vDamage), Level_GetParameterTypeReal32()},
        {22, "isShadow", offsetof(Human, isShadow), Level_GetParameterTypebool8()},  // its first byte
        {25, "isDead", offsetof(Human, isDead), Level_GetParameterTypebool8()},
        {56, "eGameDifficulty", offsetof(Human, tMissionStats.eGameDifficulty), Level_GetParameterTypeint32()},
        {67, "State", offsetof(Human, tState), SerializeStruct_GetParameterType()},
        {68, "ptGroundQTaskRef", offsetof(Human, ptGroundQTaskRef), SerializeQTaskRef_GetParameterType()},
        {79, "tGroundNormal", offsetof(Human, tGroundTrace.vNormal), Level_GetParameterTypeReal32x3()},
        {81, "tDeadOrientation", offsetof(Human, tDeadOrientation), Level_GetParameterTypeReal32x9()},
    };
    for (const auto& c : cases) {
        // Indices in cases count from the body's first entry, so first + index finds it in the
        // whole list.
        const ParameterListItem& item = list->ptItems[first + c.index];
        EXPECT_STREQ(item.zLabel, c.label) << c.index;
        EXPECT_EQ(item.nOffset, static_cast<int32_t>(c.offset)) << c.label;
        EXPECT_EQ(item.nType, c.type) << c.label;
    }
    // The state entry carries the state parameter list as its context, and that list holds six
    // fields in this order.
    EXPECT_EQ(list->ptItems[first + 67].pContext, state) << "the state machine is saved by its own list";
    ASSERT_EQ(state->nCount, 6);
    const char* labels[6] = {"bStateSignal",   "nStateCompletedSequence", "nStatePreviousState",
                             "nStateSequence", "nStateState",             "atStateSequenceWork"};
    for (int32_t i = 0; i < 6; ++i) EXPECT_STREQ(state->ptItems[i].zLabel, labels[i]);
    EXPECT_EQ(state->ptItems[1].nOffset, static_cast<int32_t>(offsetof(State, nStateCompletedSequence)));
}

TEST_F(HumanTest, AHumanWithoutAModelDeletesItselfOnItsRun) {
    // A body with no model ends on its first run: the list is empty and the root keeps no Human
    // child.
    QTask* task = NewHuman();
    QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    EXPECT_EQ(QTaskList_GetCount(Human_GetHumanQTaskList()), 0u);
    EXPECT_EQ(QTask_GetFirstChildOfType(world_.ptRoot, Human_GetQTaskType()), nullptr);
}

// ---- The "Weapon" line ----

TEST_F(HumanTest, TheAddFunctionsActOnlyWhileTheWeaponLineRuns) {
    // One ammunition type, defined before the body makes its inventory.
    AmmoType_Open();
    // The ammunition type must exist before the body is made, since the inventory lists the types
    // it knows at creation.
    QTask* ammoContainer = QTask_NewFn(world_.ptRoot, QTask_GetQTaskType("AmmoTypeContainer"), nullptr);
    QTask* ammo = QTask_NewFn(ammoContainer, AmmoType_GetQTaskType(), nullptr);
    std::snprintf(reinterpret_cast<AmmoType*>(ammo)->zAmmoID, 32, "AMMO_9MM");
    // With no context set, Human_AddAmmo returns 2 and Human_AddAmmoForWeapon 0, and neither adds
    // anything.
    EXPECT_EQ(Script_ParseLineInt32("Human_AddAmmo(\"AMMO_9MM\", 5)"), 2) << "no context";
    EXPECT_EQ(Script_ParseLineInt32("Human_AddAmmoForWeapon(\"WEAPON_ID_GLOCK\", 5)"), 0);
    EXPECT_FALSE(Called("Weapon_AddAmmoToAmmoType AMMO_9MM 5"));

    QTask* task = NewHuman();
    Human* h = Human_Get(task);
    const auto pool = [h] { return Weapon_GetAmmoTypeItemFromAmmoType(h->ptWeapon, "AMMO_9MM")->nAmmoCount; };
    ASSERT_NE(Weapon_GetAmmoTypeItemFromAmmoType(h->ptWeapon, "AMMO_9MM"), nullptr);
    const char line[] = "Human_AddAmmo(\"AMMO_9MM\", 5)";
    // sizeof line counts the terminating zero, so the copy in Mem_Alloc memory is a complete
    // string.
    h->pzWeapon = static_cast<char*>(Mem_Alloc(sizeof line));
    std::memcpy(h->pzWeapon, line, sizeof line);
    // The carry-over update runs the body's Weapon line, which adds 5 to the 9 mm pool.
    QTask_TriggerQTaskEventNoContext(task, Human_GetUpdateAfterCarryOverQTaskEvent());
    EXPECT_EQ(pool(), 5);
    g_calls.clear();
    // The contexts are gone again after the line.
    EXPECT_EQ(Script_ParseLineInt32("Human_AddAmmo(\"AMMO_9MM\", 5)"), 2);
    EXPECT_EQ(pool(), 5);

    // With the inventory as context, one argument is a wrong count.
    Script_SetSymbolContext("Human_AddAmmo", reinterpret_cast<ScriptContext>(h->ptWeapon));
    // A missing count returns 0 and adds nothing, even with a context.
    EXPECT_EQ(Script_ParseLineInt32("Human_AddAmmo(\"AMMO_9MM\")"), 0);
    EXPECT_EQ(pool(), 5);
    // A network game adds nothing.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // In a network game the call returns 2 and traces nothing, so no ammunition reaches the
    // inventory.
    EXPECT_EQ(Script_ParseLineInt32("Human_AddAmmo(\"AMMO_9MM\", 5)"), 2);
    EXPECT_TRUE(g_calls.empty());
    // The context is reset so later tests start with none.
    Script_SetSymbolContext("Human_AddAmmo", 0);
    EXPECT_EQ(pool(), 5);
    QTask_Delete(task);
    QTask_Delete(ammoContainer);
    AmmoType_Close();
}

TEST_F(HumanTest, ACutSceneClockWithoutAHumanOfLevelIdZeroIsZero) {
    // No body with level id zero exists here, so the cut-scene delta is 0.
    EXPECT_EQ(Script_ParseLineInt32("Human_GetCutSceneDeltaTime()"), 0);
}

// ---- Faces and models ----

TEST_F(HumanTest, FaceVariantsCycleThroughThree) {
    // Each round starts again from rsg_1, yet the fourth result matches the first and the first
    // three differ, so the cycle is kept across calls; the rsg prefix stays.
    std::vector<std::string> faces;
    for (int32_t i = 0; i < 4; ++i) {
        char name[HUMAN_MODEL_NAME_SIZE] = "rsg_1";
        Human_MakeRandomFaceModel(name);
        faces.emplace_back(name);
    }
    EXPECT_EQ(faces[3], faces[0]);
    EXPECT_NE(faces[0], faces[1]);
    EXPECT_NE(faces[1], faces[2]);
    EXPECT_NE(faces[0], faces[2]);
    for (const std::string& f : faces) EXPECT_EQ(f.rfind("rsg", 0), 0u) << f;
    char other[HUMAN_MODEL_NAME_SIZE] = "tolve1_1";
    // A name without the rsg prefix is left as it is.
    Human_MakeRandomFaceModel(other);
    EXPECT_STREQ(other, "tolve1_1");
}

class HumanModelTest : public HumanTest {
protected:
    void SetUp() override {
        // Without the real bone hierarchies the whole group is skipped before any set-up runs.
        if (!vaq2test::HasRealHierarchy()) GTEST_SKIP() << "needs the bone hierarchies";
        HumanTest::SetUp();
        MagicObjContainer_Open();
        // A dressed body animates its skeleton.
        AnimController_Open();
        AnimBlender_Open();
    }
    // The animation modules and the container close after the world's children are gone and before
    // the base TearDown.
    void TearDown() override {
        QTask_DeleteChildren(world_.ptRoot);
        AnimBlender_Close();
        AnimController_Close();
        MagicObjContainer_Close();
        HumanTest::TearDown();
    }
    // Team models with whole skeletons, and one with only three bones.
    void LoadModels(bool withGood = true) {
        // short_1 gets only three bones and the others all HUMAN_REQUIRED_BONES; leaving out
        // tolve1_1 lets a test see that model missing.
        std::vector<std::string> names = {"resg1_1", "short_1"};
        if (withGood) names.push_back("tolve1_1");
        for (const std::string& n : names) env_.Model(n, Skeleton(n == "short_1" ? 3 : HUMAN_REQUIRED_BONES));
        env_.Package("humans", vaq2test::PackageOf(names));
        ASSERT_NE(env_.Load("humans"), nullptr);
    }
    vaq2test::MtpEnv env_;
};

TEST_F(HumanModelTest, ANetworkBodyWearsItsSidesDefaultForAModelItCannotUse) {
    LoadModels();
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // A network body asked for a model that does not exist wears tolve1_1, team 0's model here,
    // and gets a hierarchy.
    QTask* remote = HumanRemote_New(world_.ptRoot, nullptr, 0.0f, "nobody_1", 0, nullptr);
    EXPECT_STREQ(Human_Get(remote)->zModel, "tolve1_1");
    EXPECT_EQ(Human_GetTeam(remote), 0);
    EXPECT_NE(Human_GetHierarchy(remote), nullptr);
    QTask* shortOne = NewHuman();
    // short_1 exists but lacks the required bones, so team 1's body gets resg1_1 instead.
    Human_SetTeam(shortOne, 1, "short_1");
    EXPECT_STREQ(Human_Get(shortOne)->zModel, "resg1_1") << "a skeleton without the body's bones";
    QTask* good = NewHuman();
    Human_SetTeam(good, 1, "tolve1_1");
    EXPECT_STREQ(Human_Get(good)->zModel, "tolve1_1");
    // Outside a network game the name stays, model or not.
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    QTask* single = NewHuman();
    // In single player the unknown name is kept and no hierarchy is found for it.
    Human_SetTeam(single, 0, "nobody_1");
    EXPECT_STREQ(Human_Get(single)->zModel, "nobody_1");
    EXPECT_EQ(Human_GetHierarchy(single), nullptr);
}

TEST_F(HumanModelTest, TeamModelsAreCheckedWhenTheLevelLoads) {
    // With no package loaded, and again with tolve1_1 left out of it, the check exits with code 1
    // naming that model.
    EXPECT_EXIT(Human_CheckTeamModels(), testing::ExitedWithCode(1), "Human model 'tolve1_1' not available");
    LoadModels(false);
    EXPECT_EXIT(Human_CheckTeamModels(), testing::ExitedWithCode(1), "Human model 'tolve1_1' not available");
}

TEST_F(HumanModelTest, ATeamModelWithoutTheBodysBonesStopsTheLoad) {
    // Five bones hold only the first five required names; 'head end' is not among them, so the
    // check exits.
    env_.Model("tolve1_1", Skeleton(5));
    env_.Model("resg1_1", Skeleton(HUMAN_REQUIRED_BONES));
    env_.Package("humans", vaq2test::PackageOf({"tolve1_1", "resg1_1"}));
    ASSERT_NE(env_.Load("humans"), nullptr);
    EXPECT_EXIT(Human_CheckTeamModels(), testing::ExitedWithCode(1), "Bone 'head end' could not be located");
}

// ---- Platforms ----

TEST_F(HumanTest, AStandingBodyRidesALiftAndATeleportSkipsOneCarry) {
    QTask* lift = NewLift();
    QTask* task = NewHuman();
    Human* h = Human_Get(task);
    // Setting the lift as ground and recording the platform position gives the first tick a
    // reference to measure the lift's move from.
    Pos(task) = Real64x3{1000, 2000, 300};
    Human_SetGroundTask(task, lift);
    EXPECT_EQ(Human_GetGroundTask(task), lift);
    Human_UpdatePlatformPos(task, 0, 0);
    // One tick: the lift moves, the body is carried (as the move step does).
    auto tick = [&] {
        Pos(lift).z += 100;
        Real64x3 p = Pos(task);
        Human_UpdatePlatformMovement(task, 1, 1, &p);
        Pos(task) = p;
    };
    // Each tick the lift rises 100, so the body goes to 400, 500 and 600, and the ground speed is
    // 100 along z per tick.
    for (int32_t i = 1; i <= 3; ++i) {
        tick();
        EXPECT_DOUBLE_EQ(Pos(task).z, 300 + 100 * i);
        EXPECT_EQ(h->tGroundSpeed.x, 0.0f);
        EXPECT_EQ(h->tGroundSpeed.y, 0.0f);
        EXPECT_EQ(h->tGroundSpeed.z, 100.0f);
        EXPECT_EQ(Human_IsOnMovingPlatform(task), 1);
    }

    const Real64x3 target{5000, 6000, Pos(lift).z + 50};
    // Popping sets isPositionPopped; the next carry moves nothing and clears it, so the lift's
    // move does not shift the teleported body.
    Human_PopPosition(task, &target);
    EXPECT_EQ(h->isPositionPopped, 1);
    tick();
    EXPECT_DOUBLE_EQ(Pos(task).z, target.z) << "the first tick after a teleport carries nothing";
    EXPECT_EQ(h->isPositionPopped, 0);
    // Lift and body both rise 100 on this tick, so the body stays 50 above the lift at x 5000.
    tick();
    EXPECT_DOUBLE_EQ(Pos(task).x, 5000);
    EXPECT_DOUBLE_EQ(Pos(task).z, Pos(lift).z + 50) << "then the lift carries it from its new place";

    // The lift gone, nothing carries the body.
    QTask_Delete(lift);
    // Deleting the lift clears the ground reference, and a carry then leaves z unchanged.
    EXPECT_EQ(Human_GetGroundTask(task), nullptr);
    const double z = Pos(task).z;
    Real64x3 p = Pos(task);
    Human_UpdatePlatformMovement(task, 1, 1, &p);
    EXPECT_DOUBLE_EQ(p.z, z);
}

TEST_F(HumanTest, ATurningPlatformTurnsTheStandingBody) {
    QTask* platform = NewLift();
    QTask* task = NewHuman();
    Human_SetGroundTask(task, platform);
    Human_UpdatePlatformPos(task, 0, 0);
    // Turning the platform by a gamma of 0.25 makes the standing body's ideal gamma follow by the
    // same amount.
    Real32x9_CreateGamma(&ModelObj_Get(platform)->mOrientation, 0.25f);
    Real64x3 p = Pos(task);
    Human_UpdatePlatformMovement(task, 1, 1, &p);
    EXPECT_NEAR(Human_Get(task)->vIdealGamma, 0.25f, 1e-5f);
}

// ---- Attachment ----

TEST_F(HumanTest, ALadderDeletedUnderAClimberLetsItGo) {
    QTask* ladder = NewLift();
    Pos(ladder) = Real64x3{100, 0, 0};
    QTask* task = NewHuman();
    Human* h = Human_Get(task);
    const Real64x3 at{100, 50, 400};
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Attaching hides the shadow and keeps the attach point, whose y of 50 matches the given
    // point.
    Human_AttachToTask(task, ladder, &at, &identity);
    EXPECT_EQ(Human_GetAttachTask(task), ladder);
    EXPECT_EQ(h->isShadowVisible, 0);
    EXPECT_DOUBLE_EQ(h->tAttachPos.y, 50);

    // Climbing: the body's own motion is taken along the ladder.
    h->tSpeed = Real32x3{0, 0, 10};
    // With speed 10 along z, one attach step moves the body from 400 to 410.
    Human_Attach(task);
    EXPECT_DOUBLE_EQ(Pos(task).z, 410);

    QTask_Delete(ladder);
    // After the ladder's deletion the next attach step releases the body: no task, no reference,
    // the shadow back on, and the body left at 410.
    Human_Attach(task);
    EXPECT_EQ(Human_GetAttachTask(task), nullptr);
    EXPECT_EQ(h->ptAttachQTaskRef, nullptr);
    EXPECT_EQ(h->isShadowVisible, 1);
    EXPECT_DOUBLE_EQ(Pos(task).z, 410);
}

}  // namespace
