// Agents in a test squad: soldier bodies under one squad, each with an agent
// whose script (MISSION:AI/<id>.qsc) hands every run to the test, over a row
// of navigation nodes 4 m apart. Actions queued by the test note their init,
// run and exit calls by tag.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ai/aigraph.h"
#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "common/chain_fixture.h"
#include "common/sound_pack.h"
#include "foundation/file.h"
#include "game/level.h"
#include "game/parameterlist.h"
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
        Self() = nullptr;
        ChainFixture::TearDown();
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
        return agent;
    }
    // A living soldier body in the squad (the server makes network bodies dead
    // until they spawn).
    QTask* Body(Real64x3 at = {}, int32_t team = 0) {
        QTask* body = QTask_NewFn(squad_, HumanSoldier_GetQTaskType(), nullptr);
        Human* h = Human_Get(body);
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = at;
        h->tBoneDynCubeObj.tModelObj.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        h->eTeam = team;
        h->isDead = 0;
        h->isActive = 1;
        return body;
    }
    static HumanAI* A(QTask* agent) { return HumanAI_Get(agent); }
    static void Place(QTask* body, Real64x3 at) {
        Human_Get(body)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = at;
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
        SoundSys_AttachOutput(8);
        WriteSoundPack(dir_.file("sounds/voices.res"), "LOCAL:sounds", {{"LOCAL:sounds/beep.WAV", WaveBytes(10)}});
        SoundSys_LoadSoundResource("LOCAL:sounds/voices.res");
        std::string text;
        for (const std::string& n : names)
            text += "DefineSound(\"" + n + "\", \"beep\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, FALSE);\r\n";
        WriteFile(dir_.file("defs/sounds.qsc"), text);
        if (!sounds_) sounds_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        SoundSys_NewSoundDefQTask(sounds_, "LOCAL:defs/sounds.qsc");
    }

    // The squad with only this state stacked.
    void SetSquadState(int32_t state) {
        AISquad_ClearActionStack(squad_, 0, 1);
        PushSquadState(state);
    }
    // Stacks one more state on the squad.
    void PushSquadState(int32_t state) {
        AISquadActionStackItem item{};
        item.eState = state;
        AISquad_SetStateHandlers(&item);
        AISquadTransition transition{};
        AISquad_PushOntoActionStack(squad_, &item, &transition);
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
