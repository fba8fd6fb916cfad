// A soldier body on a floor in the running start-up chain: a generated
// 22-bone model, a weapon whose animation set holds an animation for every id
// the soldier plays (named as the game names them, one second long unless
// given), and an agent record of the test's own that the body reads (target,
// aim, eyes, graph). A tick hands the body a frame of requests as its agent
// would, then runs its delayed pass.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "ai/humansoldier_states.h"
#include "common/anim_library.h"
#include "common/anim_samples.h"
#include "common/human_skeleton.h"
#include "common/solid_world.h"
#include "common/weapon_defs.h"
#include "foundation/resource.h"
#include "level/rundelayed.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "mkdata/animwriter.h"
#include "models/hierarchy.h"
#include "models/model_chain_fixture.h"
#include "models/modelobj.h"
#include "models/mtp_samples.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/world.h"

namespace vaq2test {

class SoldierFixture : public ModelChainTest {
public:
    static constexpr double M = 4096.0;
    static constexpr int32_t kAnimTicks = 4800;  // one second

    // Animation ids the soldier's states play, with the game's base names
    // where the states name them.
    struct NamedAnim {
        int32_t nID;
        const char* zName;
    };
    static inline const NamedAnim kAnims[] = {
        {0, "stand"},
        {1, "stand_turn_mp_shuffle"},
        {3, "civilian_walk"},
        {4, "stand_run_fwd_full"},
        {10, "fire"},
        {11, "reload"},
        {21, "stand_fire_stationarygun"},
        {22, "stand_roll_left"},
        {23, "stand_roll_right"},
        {24, "stand_to_kneel"},
        {25, "stand_to_lie"},
        {34, "idle_fidget"},
        {59, "stand_press_switch"},
        {60, "tense"},
        {61, "tense_lowerbody"},
        {62, "stand_run_forward"},
        {63, "tense_run_left"},
        {64, "tense_run_right"},
        {67, "tense_run_backward"},
        {100, "kneel"},
        {101, "kneel_lowerbody"},
        {107, "kneel_run_backward"},
        {110, "kneel_fire"},
        {112, "kneel_roll_right"},
        {113, "kneel_roll_left"},
        {114, "kneel_to_stand"},
        {115, "kneel_to_lie"},
        {120, "lie"},
        {121, "lie_fire"},
        {122, "lie_reload"},
        {126, "lie_hit"},
        {127, "lie_to_stand"},
        {233, "weaponraise"},
        // The action states' and the upper body's own.
        {46, "stand_throw_grenade"},
        {47, "stand_throw_grenade_low"},
        {48, "stand_close_combat"},
        {78, "stand_fire"},
        {79, "stand_reload"},
        {238, "tba_silent_kill_guard"},
    };

protected:
    void SetUp() override {
        if (!HasRealHierarchy()) GTEST_SKIP() << "needs the bone hierarchies";
        ModelChainTest::SetUp();
        MkModel body = SkinnedModel();
        PutHumanSkeleton(body);
        body.atMagicVertices = {{{0, 0, 400}, 8}, {{0, 0, 0}, 0}};
        Model("soldier_1", body);
        ASSERT_NE(Package("soldiers", PackageOf({"soldier_1"})), nullptr);
        for (const NamedAnim& a : kAnims) Load(a.zName);
        world_ = World_New(64);
        savedWorld_ = World_ptActiveWorld;
        World_ptActiveWorld = world_;
        solids_.Open(world_);
        // A floor 200 m across whose top is z = 0.
        solids_.AddBox({-100 * M, -100 * M, -100 * M}, {100 * M, 100 * M, 0});
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        agentType_ = QTask_NewQTaskType("TestSoldierAgent", sizeof(HumanAI), QTask_GetBaseQTaskType(), 0);
        // Weapon types exist before the body whose inventory lists them.
        defs_ = std::make_unique<WeaponDefs>();
        type_ = defs_->AddWeapon("WEAPON_ID_TEST", "test", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
        soldier_ = NewSoldier();
        ASSERT_NE(soldier_, nullptr);
        s_ = HumanSoldier_Get(soldier_);
        h_ = &s_->tHuman;
    }
    void TearDown() override {
        if (!root_) return;
        type_->aptAnimTable[0] = nullptr;
        QTask_Delete(root_);
        QTask_DeleteQTaskType(agentType_);
        defs_.reset();
        solids_.Close();
        World_ptActiveWorld = savedWorld_;
        World_Delete(world_);
        for (Anim* a : anims_) {
            Hierarchy_UnRegisterAnim(a);
            Hierarchy_FreeAnim(a);
        }
        ModelChainTest::TearDown();
    }

    // A soldier of the team standing at the place, facing +y, with no agent.
    QTask* NewSoldier(Real64x3 at = {}, int32_t team = 1) {
        ModelObjCreateRecord record{};
        record.ptWorld = world_;
        QTask* task = QTask_NewFn(root_, HumanSoldier_GetQTaskType(), &record);
        if (!task) return nullptr;
        Human* h = Human_Get(task);
        h->tEditorPosition = at;
        Human_SetTeam(task, team, "soldier_1");
        QTask_TriggerQTaskEventRecursively(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        // The server makes network bodies dead until they spawn.
        h->isDead = 0;
        h->isActive = 1;
        return task;
    }
    // Gives the soldier an agent record that the test fills in.
    HumanAI* GiveAgent(QTask* soldier = nullptr) {
        if (!soldier) soldier = soldier_;
        QTask* agent = QTask_NewFn(soldier, agentType_, nullptr);
        Human_SetHumanAIQTask(soldier, agent);
        return HumanAI_Get(agent);
    }

    // The soldier holds the test weapon, whose animation set is table_.
    void Arm(QTask* soldier = nullptr) {
        if (!soldier) soldier = soldier_;
        Weapon_EnableWeaponType(Human_Get(soldier)->ptWeapon, "WEAPON_ID_TEST", 1);
        table_.ptHierarchy = Human_GetHierarchy(soldier);
        for (const NamedAnim& a : kAnims) table_.aptAnim[a.nID] = Hierarchy_GetAnim(table_.ptHierarchy, a.zName);
        type_->aptAnimTable[0] = &table_;
    }

    // A frame of requests with these channels at 1 (or the given values).
    struct Request {
        int32_t nChannel;
        float fValue = 1.0f;
    };
    static void Frame(float* frame, std::initializer_list<Request> held) {
        std::memset(frame, 0, sizeof(float) * HUMAN_NUM_CHANNELS);
        for (const Request& r : held) frame[r.nChannel] = r.fValue;
    }
    // One whole tick: the agent's requests, then the delayed pass.
    void Tick(std::initializer_list<Request> held, QTask* soldier = nullptr) {
        if (!soldier) soldier = soldier_;
        float frame[HUMAN_NUM_CHANNELS];
        Frame(frame, held);
        QTask_TriggerQTaskEvent(soldier, Human_GetHumanUpdateQTaskEvent(), frame);
        QTask_TriggerQTaskEventNoContext(soldier, RunDelayed_GetQTaskEvent());
    }
    // Changes the soldier to the state with this signal word in force.
    void Enter(int32_t state, uint32_t signal = HUMANSOLDIER_SIGNAL_ON_GROUND) {
        h_->tState.bStateSignal = signal;
        HumanSoldier_ChangeState(&h_->tState, state, soldier_);
    }
    // One run of the current state on this signal word; the state after it.
    int32_t Run(uint32_t signal) {
        h_->tState.bStateSignal = signal;
        h_->tState.pfState(&h_->tState, soldier_);
        return h_->tState.nStateState;
    }
    int32_t State(QTask* soldier = nullptr) const { return Human_GetState(soldier ? soldier : soldier_); }
    uint32_t Signal(QTask* soldier = nullptr) const {
        return Human_Get(soldier ? soldier : soldier_)->tState.bStateSignal;
    }

    // Publishes and loads an animation of the model's skeleton.
    Anim* Load(const std::string& name, int32_t ticks = kAnimTicks) {
        return PublishAnim(HumanStillAnim(name, ticks), images_, anims_);
    }

    World* world_ = nullptr;
    World* savedWorld_ = nullptr;
    SolidWorld solids_;
    QTask* root_ = nullptr;
    QTaskType agentType_ = QTASK_TYPE_UNDEFINED;
    std::unique_ptr<WeaponDefs> defs_;
    WeaponType* type_ = nullptr;
    WeaponTypeAnim table_{};
    QTask* soldier_ = nullptr;
    HumanSoldier* s_ = nullptr;
    Human* h_ = nullptr;
    std::deque<std::vector<uint8_t>> images_;
    std::vector<Anim*> anims_;
};

}  // namespace vaq2test
