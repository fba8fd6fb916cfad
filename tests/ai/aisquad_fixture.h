// A test squad: agents in its team 0, an order observer, events passed up as
// members pass them, and its own script that hands each run to the test.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "ai/humanai_fixture.h"
#include "level/level.h"
#include "levelobjects/levelflow.h"
#include "level/parameterlist.h"
#include "script/script.h"
#include "script/symbol.h"

namespace vaq2test {

constexpr int32_t kSquadID = 145;
constexpr int32_t kMemberIDs[] = {AgentFixture::kAgentID, 146, 147, 148, 149};

struct SeenOrder {
    QTask* ptAgent;
    int32_t eKind;
    int32_t nTargets;
    AISquadOrder tOrder;
};

class SquadTest : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        Self() = this;
        Level_DefineQTaskID(kSquadID, squad_);
        AISquad_SetOrderObserver([](QTask*, QTask* agent, const AISquadOrder* order) {
            Self()->orders_.push_back({agent, order->eKind, order->nTargetCount, *order});
        });
        Script_RegisterFunction("Test_SquadRun", SquadRun, 0, 0);
        Script_RegisterFunction("Test_Note", Note, 0, 1);
    }
    void TearDown() override {
        for (QTask* t : others_) QTask_Delete(t);
        AISquad_SetOrderObserver(nullptr);
        Script_RemoveSymbol("Test_SquadRun");
        Script_RemoveSymbol("Test_Note");
        Level_ClearQTaskID(kSquadID);
        Self() = nullptr;
        AgentFixture::TearDown();
    }

    AISquad* S() { return AISquad_Get(squad_); }
    // n members in team 0, 4 m apart along x, as a level load leaves them,
    // in Idle as the first tick leaves them (Idle forgets the targets).
    std::vector<QTask*> Members(int32_t n) {
        std::vector<QTask*> agents;
        for (int32_t i = 0; i < n; ++i) agents.push_back(NewAgent(kMemberIDs[i], Real64x3{i * 4 * M, 0, 0}));
        QTask_TriggerQTaskEventNoContext(squad_, Level_GetUpdateInternalDataAfterLoadEvent());
        if (S()->nActions == 0) AISquad_PushIdleOntoActionStack(squad_);
        return agents;
    }
    // A task to be seen, outside the squad.
    QTask* Enemy() {
        others_.push_back(QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr));
        return others_.back();
    }
    // The event as a member passes it up (receiver) or the squad raises it (none).
    void Pass(int32_t kind, int32_t priority, QTask* receiver = nullptr, QTask* object = nullptr,
              Real64x3 at = Real64x3{}) {
        AISquadEvent e{};
        e.eKind = kind;
        e.nPriority = priority;
        e.vPosition = at;
        e.ptObject = object ? QTask_NewQTaskRef(object) : nullptr;
        if (receiver) {
            e.aptReceiver[0] = QTask_NewQTaskRef(receiver);
            e.nReceivers = 1;
        }
        AISquad_ReceiveEvent(squad_, &e);
        if (e.ptObject) QTask_DeleteQTaskRef(e.ptObject);
        if (e.aptReceiver[0]) QTask_DeleteQTaskRef(e.aptReceiver[0]);
    }
    void SquadTick(int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(squad_, QTASK_EVENT_RUN);
    }
    std::vector<int32_t> QueuedKinds() {
        std::vector<int32_t> kinds;
        for (int32_t i = 0; i < S()->nEvents; ++i) kinds.push_back(S()->atEvent[i].eKind);
        return kinds;
    }
    // The squad's own script, compiled and loaded as a level loads it.
    void WriteSquadScript(const std::string& text) {
        WriteFile(dir_.file("mission/AI/Squad_" + std::to_string(kSquadID) + ".qsc"), text);
        ASSERT_EQ(Script_Compile(("MISSION:AI/Squad_" + std::to_string(kSquadID) + ".qsc").c_str()), 1);
        QTask_TriggerQTaskEvent(squad_, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        ASSERT_NE(S()->ptScript, nullptr);
    }

    // What the squad script saw on each run: the current event's kind and priority.
    struct Seen {
        int32_t eKind, nPriority;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen_;
    std::vector<SeenOrder> orders_;
    std::vector<QTask*> others_;
    std::function<void()> onSquadRun_;
    std::vector<int32_t> notes_;  // what the script passed to Test_Note

private:
    static ScriptValue SquadRun(ScriptContext, ScriptArgs*) {
        QTask* squad = AISquad_GetCurrentSquad();
        AISquadEvent* e = AISquad_GetCurrentEvent(squad);
        Self()->seen_.push_back({e ? e->eKind : -1, e ? e->nPriority : -1});
        if (Self()->onSquadRun_) Self()->onSquadRun_();
        return ScriptValue_Int(0);
    }
    static ScriptValue Note(ScriptContext, ScriptArgs* args) {
        Self()->notes_.push_back(Script_EvalArgInt(args, 0));
        return ScriptValue_Int(0);
    }
    static SquadTest*& Self() {
        static SquadTest* self = nullptr;
        return self;
    }
};

// A squad test with a level clock of its own (voices and orders read the tick).
class ClockedSquadTest : public SquadTest {
protected:
    void SetUp() override {
        SquadTest::SetUp();
        flow_.nTick = 1000;
        LevelFlow_ptLevelFlow = &flow_;
    }
    void TearDown() override {
        LevelFlow_ptLevelFlow = savedFlow_;
        SquadTest::TearDown();
    }

    LevelFlow flow_{};
    LevelFlow* savedFlow_ = LevelFlow_ptLevelFlow;
};

}  // namespace vaq2test
