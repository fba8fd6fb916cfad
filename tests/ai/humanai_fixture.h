// Agents in a test squad: soldier bodies under one squad, each with an agent
// whose script (MISSION:AI/<id>.qsc) hands every run to the test, over a row
// of navigation nodes 4 m apart. Actions queued by the test note their init,
// run and exit calls by tag.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ai/aigraph.h"
#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "ai/patrolpath.h"
#include "ai/patrolpathcommand.h"
#include "common/chain_fixture.h"
#include "common/sound_pack.h"
#include "foundation/file.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "script/symbol.h"

namespace vaq2test {

class AgentFixture : public ChainFixture {
public:
    static constexpr double M = 4096.0;
    static constexpr int32_t kGraphID = 100;
    static constexpr int32_t kAgentID = 101;
    static constexpr int32_t kOtherAgentID = 102;  // has no script file
    static constexpr int32_t kNodes = 4;

    // What the test does when an agent's script runs: the agent and the
    // current event (null with an empty queue).
    using RunFn = std::function<void(QTask* agent, HumanAIEvent* event)>;

protected:
    void SetUp() override {
        ChainFixture::SetUp();
        Self() = this;
        std::filesystem::create_directories(dir_.file("mission/AI"));
        File_RegisterAlias("MISSION:", "LOCAL:mission/");
        Script_RegisterFunction("Test_Run", RunFunction, 0, 0);
        WriteScript(kAgentID, "Test_Run();\n");
        graph_ = reinterpret_cast<AIGraph*>(QTask_NewFn(nullptr, AIGraph_GetQTaskType(), nullptr));
        Level_DefineQTaskID(kGraphID, &graph_->tGraph.tQTask);
        for (int32_t id = 0; id < kNodes; ++id) {
            const Real64x3 at{id * 4 * M, 0, 0};
            Graph_CreateNode(&graph_->tGraph, id, &at, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
        }
        squad_ = QTask_NewFn(nullptr, AISquad_GetQTaskType(), nullptr);
    }
    void TearDown() override {
        if (sounds_) QTask_Delete(sounds_);
        QTask_Delete(squad_);
        QTask_Delete(&graph_->tGraph.tQTask);
        Level_ClearQTaskID(kGraphID);
        Script_RemoveSymbol("Test_Run");
        for (const std::string& name : registered_) Script_RemoveSymbol(name.c_str());
        Self() = nullptr;
        ChainFixture::TearDown();
    }

    // Registers the script functions the agent module does not register
    // (yet); TearDown removes them again.
    void RegisterMissing(std::initializer_list<ScriptExport> functions) {
        for (const ScriptExport& f : functions) {
            Symbol* symbol = nullptr;
            if (Symbol_Find(f.zName, &symbol)) continue;
            Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
            registered_.push_back(f.zName);
        }
    }

    // The server runs bytecode only: the script is compiled beside its source.
    void WriteScript(int32_t id, const std::string& text) {
        WriteFile(dir_.file("mission/AI/" + std::to_string(id) + ".qsc"), text);
        const std::string path = "MISSION:AI/" + std::to_string(id) + ".qsc";
        ASSERT_EQ(Script_Compile(path.c_str()), 1) << text;
    }

    // A soldier of the team at the position (facing +y) with its agent of
    // that level id on the graph, loaded as a level loads it.
    QTask* NewAgent(int32_t id, Real64x3 at = {}, int32_t team = 0) {
        QTask* body = Body(at, team);
        QTask* agent = QTask_NewFn(body, HumanAI_GetQTaskType(), nullptr);
        Level_DefineQTaskID(id, agent);
        HumanAI_Get(agent)->nGraphID = kGraphID;
        QTask_TriggerQTaskEvent(agent, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        QTask_TriggerQTaskEventNoContext(agent, Level_GetUpdateInternalDataAfterLoadEvent());
        SetViewTuning(agent, 50.0, 1 * M, 80.0, 1 * M);
        return agent;
    }
    // The tuning's combat and idle cones (alike), which every tick copies
    // into the agent's view; without a level flow no tuning is loaded.
    static void SetViewTuning(QTask* agent, double alpha1Degrees, double length1, double alpha2Degrees,
                              double length2) {
        HumanAISettings& s = HumanAI_Get(agent)->tSettings;
        constexpr double kRadians = REAL64_PI_NEAREST / 180.0;
        s.fCombatView1Alpha = s.fIdleView1Alpha = float(alpha1Degrees * kRadians);
        s.fCombatView1Length = s.fIdleView1Length = float(length1);
        s.fCombatView2Alpha = s.fIdleView2Alpha = float(alpha2Degrees * kRadians);
        s.fCombatView2Length = s.fIdleView2Length = float(length2);
    }
    // A living soldier body in the squad, or under the given parent (the
    // server makes network bodies dead until they spawn).
    QTask* Body(Real64x3 at = {}, int32_t team = 0, QTask* parent = nullptr) {
        QTask* body = QTask_NewFn(parent ? parent : squad_, HumanSoldier_GetQTaskType(), nullptr);
        Human* h = Human_Get(body);
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = at;
        h->tBoneDynCubeObj.tModelObj.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        h->eTeam = team;
        h->isDead = 0;
        h->isActive = 1;
        return body;
    }
    // An agent past its creation run, with the run notes cleared.
    QTask* Started(int32_t id = kAgentID, Real64x3 at = {}) {
        QTask* agent = NewAgent(id, at);
        Tick(agent);
        runs_.clear();
        log_.clear();
        return agent;
    }
    static HumanAI* A(QTask* agent) { return HumanAI_Get(agent); }
    // A patrol path of the commands (kind, parameter) under level id `id`;
    // the caller deletes it and clears the id.
    static QTask* NewPatrolPath(int32_t id, const std::vector<std::pair<int32_t, int32_t>>& commands) {
        QTask* path = QTask_NewFn(nullptr, PatrolPath_GetQTaskType(), nullptr);
        Level_DefineQTaskID(id, path);
        QTask_TriggerQTaskEvent(path, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        for (const auto& [kind, parameter] : commands) {
            auto* c = reinterpret_cast<PatrolPathCommand*>(QTask_NewFn(path, PatrolPathCommand_GetQTaskType(), nullptr));
            c->eCommand = kind;
            c->nParameter = parameter;
            QTask_TriggerQTaskEvent(&c->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        }
        QTask_TriggerQTaskEventNoContext(path, Level_GetUpdateInternalDataAfterLoadEvent());
        return path;
    }
    static void Place(QTask* body, Real64x3 at) {
        Human_Get(body)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = at;
    }
    // Moves the agent's body and its eye (as the agent's tick refreshes it)
    // and clears the requests of the last step.
    static void PlaceAgent(QTask* agent, const Real64x3& at, const Real32x9& facing) {
        Human* h = Human_Get(HumanAI_GetBody(agent));
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = at;
        h->tBoneDynCubeObj.tModelObj.mOrientation = facing;
        HumanAI* a = A(agent);
        a->vEyePosition1 = a->vEyePosition2 = Real64x3{at.x, at.y, at.z + 1.6 * M};
        a->mEyeOrientation1 = a->mEyeOrientation2 = facing;
        std::fill(std::begin(a->avChannel), std::end(a->avChannel), 0.0f);
    }
    static void Tick(QTask* agent, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(agent, QTASK_EVENT_RUN);
    }

    // The creation run ranks these kinds in this order, then the test's own
    // handler sees every run.
    std::vector<int32_t> ranks_{AIEVENT_DEAD,   AIEVENT_GUNSHOT, AIEVENT_WALK,           AIEVENT_TAKINGDAMAGE,
                                AIEVENT_ALERT,  AIEVENT_IDLE,    AIEVENT_SQUADCOMBATIDLE, AIEVENT_SQUADCOMMAND,
                                AIEVENT_EXPLOSION, AIEVENT_VISUAL_GUNSHOT, AIEVENT_FRIENDLY_GUNSHOT};
    RunFn onRun_;
    // Every run: the kind and the number of events its queue held.
    struct Run {
        int32_t eType;
        int32_t nQueued;
    };
    std::vector<Run> runs_;
    std::vector<std::string> log_;

    // Queues an action of the tag in the running script.
    void Queue(const char* tag, int32_t flags = AIACTIONFLAG_NONE) {
        HumanAIActionContext* data = HumanAI_CreateActionContext(HumanAI_ptCurrentHumanAI);
        ASSERT_NE(data, nullptr);
        std::snprintf(reinterpret_cast<char*>(data->abData), HUMANAI_ACTION_CONTEXT_SIZE, "%s", tag);
        HumanAI_AddActionToLocalList(ActionInit, data, flags);
    }
    // An action of the tag made by code, with its priority.
    HumanAIActionStackItem* Item(QTask* agent, const char* tag, int32_t priority, int32_t flags = 0) {
        HumanAIActionStackItem* item = HumanAI_GetFreeActionStackItem(agent);
        item->nPriority = priority;
        item->nFlags = flags;
        item->pfInit = ActionInit;
        item->ptData = HumanAI_CreateActionContext(agent);
        std::snprintf(reinterpret_cast<char*>(item->ptData->abData), HUMANAI_ACTION_CONTEXT_SIZE, "%s", tag);
        return item;
    }
    // An action of the init pushed by code, with a zeroed data block.
    static HumanAIActionStackItem* PushAction(QTask* agent, HumanAIActionFn init) {
        HumanAIActionStackItem* item = HumanAI_GetFreeActionStackItem(agent);
        item->nPriority = 0;
        item->nFlags = AIACTIONFLAG_NONE;
        item->pfInit = init;
        item->ptData = HumanAI_CreateActionContext(agent);
        std::memset(item->ptData->abData, 0, sizeof item->ptData->abData);
        HumanAI_PushActionStackItem(agent, item);
        return item;
    }
    static const char* Tag(HumanAIActionStackItem* item) {
        return item->ptData ? reinterpret_cast<const char*>(item->ptData->abData) : "?";
    }
    std::vector<std::string> StackTags(QTask* agent) {
        std::vector<std::string> tags;
        for (Node* n = List_First(&A(agent)->tActionStack); n; n = Node_Next(n))
            tags.push_back(Tag(reinterpret_cast<HumanAIActionStackItem*>(n)));
        return tags;
    }
    int32_t QueuedEvents(QTask* agent) {
        int32_t n = 0;
        for (List& q : A(agent)->atEventQueue) n += List_Length(&q);
        return n;
    }
    // Sends the event to the agent directly.
    static void Send(QTask* agent, HumanAIEventInfo info) { HumanAI_SendEventSpecificQTask(agent, &info); }
    static HumanAIEventInfo Info(int32_t type, int32_t flags = 0, const Real64x3* at = nullptr, float range = 0) {
        HumanAIEventInfo info{};
        info.eType = type;
        info.iTeam = -1;
        info.nFlags = flags;
        info.fRange = range;
        info.pvPosition = at;
        return info;
    }

    static void ActionInit(QTask*, HumanAIActionStackItem* item) {
        Self()->log_.push_back(std::string("init ") + Tag(item));
        item->pfRun = [](QTask*, HumanAIActionStackItem* i) { Self()->log_.push_back(std::string("run ") + Tag(i)); };
        item->pfExit = [](QTask*, HumanAIActionStackItem* i) { Self()->log_.push_back(std::string("exit ") + Tag(i)); };
    }

    // Sound on, with a definition of each name playing one short sample.
    void EnableSounds(const std::vector<std::string>& names) {
        if (!sounds_) sounds_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        DefineTestSounds(dir_, sounds_, names);
    }

    // The squad takes the soldiers placed under it (with their agents) as its
    // members, as it does once a level is loaded.
    void GatherSquad() { QTask_TriggerQTaskEventNoContext(squad_, Level_GetUpdateInternalDataAfterLoadEvent()); }
    // The squad with only this state stacked.
    void SetSquadState(int32_t state) {
        AISquad_ClearActionStack(squad_, 0, 1);
        PushSquadState(state);
    }
    // Stacks one more state on the squad as a restore leaves it: its
    // handlers set, its init not run (the agents only look at the state id).
    void PushSquadState(int32_t state) {
        AISquad* s = AISquad_Get(squad_);
        if (s->nActions >= AISQUAD_MAX_STATES) return;
        AISquadActionStackItem& item = s->atAction[s->nActions++];
        item = AISquadActionStackItem{};
        item.eState = state;
        AISquad_SetStateHandlers(&item);
    }
    // The squad with the agent as its only member, leading team 0; none when null.
    void SetSquadLeader(QTask* agent) {
        AISquad* s = AISquad_Get(squad_);
        for (AISquadTeam& team : s->atTeam) {
            for (int32_t i = 0; i < team.nMembers; ++i) QTask_DeleteQTaskRef(team.aptMember[i]);
            team = AISquadTeam{{}, 0, 1};
        }
        s->nTeams = agent ? 1 : 0;
        if (!agent) return;
        s->atTeam[0].aptMember[0] = QTask_NewQTaskRef(agent);
        s->atTeam[0].nMembers = 1;
    }

    AIGraph* graph_ = nullptr;
    QTask* squad_ = nullptr;
    QTask* sounds_ = nullptr;  // the sound definitions, when enabled

private:
    std::vector<std::string> registered_;
    static AgentFixture*& Self() {
        static AgentFixture* self = nullptr;
        return self;
    }
    static ScriptValue RunFunction(ScriptContext, ScriptArgs*) {
        AgentFixture* f = Self();
        QTask* agent = HumanAI_ptCurrentHumanAI;
        HumanAIEvent* event = HumanAI_GetEvent();
        if (f && agent && event) {
            f->runs_.push_back({event->eType, List_Length(HumanAI_ptCurrentEventStack)});
            if (event->eType == AIEVENT_CREATE)
                for (int32_t k : f->ranks_) HumanAI_SetEventPriority(agent, k);
            if (f->onRun_) f->onRun_(agent, event);
        }
        return ScriptValue{1, 1.0, ""};
    }
};

}  // namespace vaq2test
