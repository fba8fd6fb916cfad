// The action stack: push and pop rules, script lists, delays, added actions,
// the pools, and the patrol and activation registries.
#include <gtest/gtest.h>

#include "ai/humanai_fixture.h"

namespace {

using vaq2test::AgentFixture;
using Tags = std::vector<std::string>;

class HumanAIActionTest : public AgentFixture {
protected:
    // Each test starts with one agent that has already had one tick, then empties `log_` and
    // `runs_` so that the expectations see only what the test itself causes.
    void SetUp() override {
        AgentFixture::SetUp();
        agent_ = NewAgent(kAgentID);
        Tick(agent_);
        log_.clear();
        runs_.clear();
    }
    // Pushes a tagged item straight onto the stack. The default priority is 5 and the default
    // flags are 0, so the item is non-pushable unless the test passes `AIACTIONFLAG_PUSHABLE`.
    void Push(const char* tag, int32_t priority = 5, int32_t flags = 0) {
        HumanAI_PushActionStackItem(agent_, Item(agent_, tag, priority, flags));
    }
    QTask* agent_ = nullptr;
};

// A non-pushable top is exited before the new item's init runs, so the log shows "exit a" between
// the two inits and only "b" stays on the stack.
TEST_F(HumanAIActionTest, ANonPushableTopIsPoppedBeforeTheNewInit) {
    Push("a");
    Push("b");
    EXPECT_EQ(log_, (Tags{"init a", "exit a", "init b"}));
    EXPECT_EQ(StackTags(agent_), (Tags{"b"}));
}

TEST_F(HumanAIActionTest, APushableTopStaysAndResumesOnceTheNewActionIsPopped) {
    Push("a", 5, AIACTIONFLAG_PUSHABLE);
    Push("b");
    EXPECT_EQ(StackTags(agent_), (Tags{"b", "a"}));
    // Running "b" once and then popping it calls its exit; the next run goes to "a" with no second
    // init, because "a" was kept below.
    HumanAI_RunActionStack(agent_);
    HumanAI_PopActionStackItem(agent_, HumanAI_GetTopActionStackItem(agent_));
    HumanAI_RunActionStack(agent_);
    EXPECT_EQ(log_, (Tags{"init a", "init b", "run b", "exit b", "run a"}));
}

TEST_F(HumanAIActionTest, APushableTopWithAPushDownCallbackIsToldInsteadOfPopped) {
    Push("a", 5, AIACTIONFLAG_PUSHABLE);
    // The push-down callback marks "a" with a delay of 9. The check below then shows both that "a"
    // stayed on the stack and that the callback was called on it.
    HumanAI_GetTopActionStackItem(agent_)->pfPushDown = [](QTask*, HumanAIActionStackItem* item) {
        item->nDelay = 9;
    };
    Push("b");
    EXPECT_EQ(StackTags(agent_), (Tags{"b", "a"}));
    // `List_First` is the top item, so `Node_Next` of it is the item pushed down beneath.
    EXPECT_EQ(reinterpret_cast<HumanAIActionStackItem*>(Node_Next(List_First(&A(agent_)->tActionStack)))->nDelay, 9);
}

TEST_F(HumanAIActionTest, AScriptQueuingAThenBInitsBFirstAndRunsAFirst) {
    // The handler queues two actions on the idle event only, so it fires on the tick below and not
    // on every event.
    onRun_ = [this](QTask*, HumanAIEvent* e) {
        if (e->eType != AIEVENT_IDLE) return;
        Queue("A");
        Queue("B", AIACTIONFLAG_PUSHABLE);
    };
    Tick(agent_);
    // The log shows "B" initialised first and "A" then initialised and run. This leaves "A" on top
    // of "B".
    EXPECT_EQ(log_, (Tags{"init B", "init A", "run A"}));
    EXPECT_EQ(StackTags(agent_), (Tags{"A", "B"}));
    const int32_t idle = HumanAI_GetEventPriority(agent_, AIEVENT_IDLE);
    // Every queued item ends up with the flags of the last queue call (`AIACTIONFLAG_PUSHABLE`)
    // and the priority of the idle event that ran the handler.
    for (Node* n = List_First(&A(agent_)->tActionStack); n; n = Node_Next(n)) {
        const auto* item = reinterpret_cast<HumanAIActionStackItem*>(n);
        EXPECT_EQ(item->nFlags, AIACTIONFLAG_PUSHABLE) << "every action takes the last one's flags";
        EXPECT_EQ(item->nPriority, idle);
    }
}

TEST_F(HumanAIActionTest, ATopDelayedTwoTicksLetsTheActionBelowRunMeanwhile) {
    Push("low", 5, AIACTIONFLAG_PUSHABLE);
    Push("top");
    // With a delay of 2 on the top, the first two runs go to "low" and only the third run reaches
    // "top".
    HumanAI_GetTopActionStackItem(agent_)->nDelay = 2;
    log_.clear();
    for (int32_t i = 0; i < 3; ++i) HumanAI_RunActionStack(agent_);
    EXPECT_EQ(log_, (Tags{"run low", "run low", "run top"}));
}

// Only the top's delay is counted down each run: "top" goes from 1 to 0 and nothing runs, while
// the delay of 3 on "low" is left as it was.
TEST_F(HumanAIActionTest, OnlyOneDelayIsCountedATick) {
    Push("low", 5, AIACTIONFLAG_PUSHABLE);
    HumanAI_GetTopActionStackItem(agent_)->nDelay = 3;
    Push("top");
    HumanAI_GetTopActionStackItem(agent_)->nDelay = 1;
    log_.clear();
    HumanAI_RunActionStack(agent_);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(HumanAI_GetTopActionStackItem(agent_)->nDelay, 0);
    auto* low = reinterpret_cast<HumanAIActionStackItem*>(Node_Next(List_First(&A(agent_)->tActionStack)));
    EXPECT_EQ(low->nDelay, 3);
}

TEST_F(HumanAIActionTest, AnEmptyStackRunsNothing) {
    HumanAI_RunActionStack(agent_);
    EXPECT_TRUE(log_.empty());
    // An empty stack reports priority -1, counts as idle and not as patrolling.
    EXPECT_EQ(HumanAI_GetCurrentActionPriority(agent_), -1);
    EXPECT_EQ(HumanAI_IsIdle(agent_), 1);
    EXPECT_EQ(HumanAI_IsPatrolling(agent_), 0);
}

TEST_F(HumanAIActionTest, AnAddedActionUnderACreationRunTopIsPoppedAgain) {
    // A guard of priority -1 sits under the added order. The order is initialised and then exited
    // at once, so the stack holds only the guard again.
    Push("guard", -1);
    HumanAI_AddAction(agent_, Item(agent_, "order", 5));
    EXPECT_EQ(log_, (Tags{"init guard", "init order", "exit order"}));
    EXPECT_EQ(StackTags(agent_), (Tags{"guard"}));
}

TEST_F(HumanAIActionTest, AnAddedActionAsUrgentAsTheTopReplacesIt) {
    Push("old", 5);
    // Setting the current node to 2 and the destination to 3 shows that replacing the top sets the
    // destination back to the current node.
    A(agent_)->nCurrentNode = 2;
    A(agent_)->nDestinationNode = 3;
    HumanAI_AddAction(agent_, Item(agent_, "order", 5));
    EXPECT_EQ(StackTags(agent_), (Tags{"order"}));
    EXPECT_EQ(A(agent_)->nDestinationNode, 2);
}

TEST_F(HumanAIActionTest, AnAddedActionWhoseInitStacksAnotherOverItStays) {
    Push("guard", -1);
    HumanAIActionStackItem* order = Item(agent_, "order", 5);
    // The order's init puts a free item at the head above itself. Because the order did not end up
    // on top, it stays, giving sub, order and guard: three items.
    order->pfInit = [](QTask* agent, HumanAIActionStackItem*) {
        HumanAIActionStackItem* sub = HumanAI_GetFreeActionStackItem(agent);
        List_AddHead(&HumanAI_Get(agent)->tActionStack, &sub->tNode);
    };
    HumanAI_AddAction(agent_, order);
    EXPECT_EQ(List_Length(&A(agent_)->tActionStack), 3);
}

TEST_F(HumanAIActionTest, AThirtyThirdActionIsRefusedWithoutStoppingTheProgram) {
    std::vector<std::string> warnings;
    Script_SetWarningCallback([](const char* text, void* w) { static_cast<Tags*>(w)->push_back(text); }, &warnings);
    std::vector<HumanAIActionStackItem*> taken;
    // Takes all `HUMANAI_MAX_ACTIONS` items. One more request returns null and raises exactly one
    // script warning instead of stopping the program.
    for (int32_t i = 0; i < HUMANAI_MAX_ACTIONS; ++i) taken.push_back(HumanAI_GetFreeActionStackItem(agent_));
    for (HumanAIActionStackItem* item : taken) ASSERT_NE(item, nullptr);
    EXPECT_EQ(HumanAI_GetFreeActionStackItem(agent_), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    // Queued from a script run: the data block comes back and nothing is queued.
    List local;
    List_Init(&local);
    HumanAI_ptCurrentHumanAI = agent_;
    HumanAI_ptLocalActionList = &local;
    // With no free item left, queuing from a script run returns 0. The data block it was handed
    // goes back to the free list (one more free) and nothing is added to the local list.
    HumanAIActionContext* data = HumanAI_CreateActionContext(agent_);
    const int32_t freeBefore = List_Length(&A(agent_)->tFreeActionContexts);
    EXPECT_EQ(HumanAI_AddActionToLocalList(ActionInit, data, 0), 0);
    EXPECT_EQ(List_Length(&A(agent_)->tFreeActionContexts), freeBefore + 1);
    EXPECT_TRUE(List_IsEmpty(&local));
    HumanAI_ptCurrentHumanAI = nullptr;
    HumanAI_ptLocalActionList = nullptr;
    Script_SetWarningCallback(nullptr, nullptr);
    // The taken items are handed back by clearing `isInUse`, since they were never pushed.
    for (HumanAIActionStackItem* item : taken) item->isInUse = 0;
}

TEST_F(HumanAIActionTest, AtMostThirtyTwoDataBlocksAreTakenAndTheyComeBackOnPop) {
    std::vector<HumanAIActionContext*> blocks;
    while (HumanAIActionContext* c = HumanAI_CreateActionContext(agent_)) blocks.push_back(c);
    EXPECT_EQ(blocks.size(), size_t(HUMANAI_MAX_ACTIONS));
    for (HumanAIActionContext* c : blocks) HumanAI_RemoveActionContext(agent_, c);
    Push("a");
    // The pushed item holds one data block, so one fewer is free until clearing the stack returns
    // it.
    EXPECT_EQ(List_Length(&A(agent_)->tFreeActionContexts), HUMANAI_MAX_ACTIONS - 1);
    HumanAI_ClearActionStack(agent_);
    EXPECT_EQ(List_Length(&A(agent_)->tFreeActionContexts), HUMANAI_MAX_ACTIONS);
}

TEST_F(HumanAIActionTest, PredicatesLookAtTheTopActionsKnownBehaviour) {
    // `HumanAI_tActionKinds` is global, so it is saved and restored. Setting `pfPatrol` to the
    // init the pushed item uses makes that item count as a patrol.
    HumanAIActionKinds saved = HumanAI_tActionKinds;
    HumanAI_tActionKinds.pfPatrol = ActionInit;
    Push("walk");
    EXPECT_EQ(HumanAI_IsPatrolling(agent_), 1);
    EXPECT_EQ(HumanAI_IsIdle(agent_), 0);
    EXPECT_EQ(HumanAI_IsActivating(agent_), 0) << "an unknown behaviour matches nothing";
    HumanAI_tActionKinds = saved;
}

TEST_F(HumanAIActionTest, APatrolPathThatDoesNotExistIsNotPushed) {
    // Path 104 is not a level object, so the walker stack stays at 0. Popping an empty walker
    // stack also leaves it at 0.
    HumanAI_PushPatrolPathStack(agent_, 104, 0);
    EXPECT_EQ(A(agent_)->nPatrolPathStackPos, 0);
    HumanAI_PopPatrolPathStack(agent_);
    EXPECT_EQ(A(agent_)->nPatrolPathStackPos, 0);
}

TEST_F(HumanAIActionTest, TheActivationRegistryHoldsSixteenObjects) {
    std::vector<QTask*> objects;
    std::vector<HumanAIActivationEntry*> entries;
    // The loop runs `HUMANAI_MAX_ACTIVATIONS` + 1 times, so the last object finds the registry
    // full.
    for (int32_t i = 0; i <= HUMANAI_MAX_ACTIVATIONS; ++i) {
        objects.push_back(QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr));
        entries.push_back(HumanAI_SetActivationStatus(objects.back(), 1));
    }
    EXPECT_EQ(entries.back(), nullptr) << "a seventeenth finds no entry";
    EXPECT_EQ(HumanAI_GetActivationStatus(objects[3]), 1);
    // Setting an object's status to 0 frees its entry, which is why the extra object gets one on
    // the later retry.
    HumanAI_SetActivationStatus(objects[3], 0);
    EXPECT_EQ(HumanAI_GetActivationStatus(objects[3]), 0);
    HumanAI_ClearActivationEntry(entries[3]);  // already given back: nothing happens
    EXPECT_NE(HumanAI_SetActivationStatus(objects.back(), 1), nullptr);
    // Clearing an entry directly also resets its object's status to 0.
    HumanAI_ClearActivationEntry(entries[0]);
    EXPECT_EQ(HumanAI_GetActivationStatus(objects[0]), 0);
    for (QTask* o : objects) {
        HumanAI_SetActivationStatus(o, 0);
        QTask_Delete(o);
    }
}

// Global because the target callback below is a captureless lambda and cannot hold a pointer of
// its own.
QTask* g_activated = nullptr;

TEST_F(HumanAIActionTest, WhenOneAgentActivatesAnObjectTheOthersActivatingItStop) {
    WriteScript(103, "Test_Run();\n");
    // A second agent with its own script, placed one unit `M` along x, so that two agents push an
    // activation of the same object.
    QTask* other = NewAgent(103, {M, 0, 0});
    Tick(other);
    g_activated = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    HumanAIActionKinds saved = HumanAI_tActionKinds;
    HumanAI_tActionKinds.pfActivate = ActionInit;
    HumanAI_tActionKinds.pfGetActivateTarget = [](QTask*, HumanAIActionStackItem*) { return g_activated; };
    EXPECT_EQ(HumanAI_GetActivatingAI(g_activated), nullptr);
    HumanAI_PushActionStackItem(other, Item(other, "switch", 5));
    Push("switch");
    EXPECT_EQ(HumanAI_IsActivating(agent_), 1);
    // Only one of the two is recorded as the activating agent; the test accepts either one.
    QTask* first = HumanAI_GetActivatingAI(g_activated);
    EXPECT_TRUE(first == agent_ || first == other);
    log_.clear();
    // After the notice, `agent_` keeps its action while the other agent's stack is emptied. The
    // single "exit switch" in the log is that other agent's exit.
    HumanAI_NotifyTaskHasBeenActivated(agent_, g_activated);
    EXPECT_EQ(StackTags(agent_), (Tags{"switch"})) << "the one that activated keeps its action";
    EXPECT_TRUE(StackTags(other).empty());
    EXPECT_EQ(log_, (Tags{"exit switch"}));
    HumanAI_tActionKinds = saved;
    QTask_Delete(g_activated);
}

}  // namespace
