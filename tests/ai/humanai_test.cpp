// The agent's tick and its events: the creation run, idle events, death,
// save and load, the filter, the priority limit and the dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ai/humanai_fixture.h"
#include "level/serialize.h"
#include "objects/ambientarea.h"

namespace {

using vaq2test::AgentFixture;

class HumanAITest : public AgentFixture {
protected:
    // Returns the first queued event of one kind, or null when that queue is empty; the cast
    // treats the list's first node as the event itself.
    static const HumanAIEvent* First(QTask* agent, int32_t type) {
        return reinterpret_cast<const HumanAIEvent*>(List_First(&A(agent)->atEventQueue[type]));
    }
};

// ---- Agent ----

TEST_F(HumanAITest, AnAgentWithoutAScriptFileNeverRunsOrGetsIdleEvents) {
    QTask* agent = NewAgent(kOtherAgentID);
    EXPECT_EQ(A(agent)->ptScript, nullptr);
    ASSERT_NE(A(agent)->ptGraph, nullptr) << "the graph is found; only the script is missing";
    // Three ticks: no script run and no idle event queued, yet the first-update flag is cleared
    // and the tick counter counts every tick.
    Tick(agent, 3);
    EXPECT_TRUE(runs_.empty());
    EXPECT_EQ(QueuedEvents(agent), 0);
    EXPECT_EQ(A(agent)->isFirstUpdate, 0);
    EXPECT_EQ(A(agent)->nTickCounter, 3) << "the view and counters still refresh";
}

TEST_F(HumanAITest, TheFirstTickRunsTheCreationScriptOnceAtPriorityMinusOne) {
    QTask* agent = NewAgent(kAgentID);
    ASSERT_NE(A(agent)->ptScript, nullptr);
    EXPECT_STREQ(A(agent)->zScriptFile, "MISSION:AI/101.qsc");
    // A value no priority takes here, so an unchanged 99 shows the hook never saw the creation
    // event.
    int32_t priority = 99;
    onRun_ = [&](QTask*, HumanAIEvent* e) {
        // Read inside the run, while the handler priority of the running event is set.
        if (e->eType == AIEVENT_CREATE) priority = HumanAI_nHandlerPriority;
    };
    Tick(agent);
    ASSERT_FALSE(runs_.empty());
    EXPECT_EQ(runs_[0].eType, AIEVENT_CREATE);
    EXPECT_EQ(runs_[0].nQueued, 1);
    EXPECT_EQ(priority, -1);
    // The creation run is where the script ranks the fixture's event kinds, one rank per entry of
    // ranks_.
    EXPECT_EQ(A(agent)->nPriorities, int32_t(ranks_.size()));
    EXPECT_EQ(List_Length(&A(agent)->atEventQueue[AIEVENT_CREATE]), 0) << "the placeholder is taken out";
    EXPECT_EQ(HumanAI_ptCurrentHumanAI, nullptr) << "the script context ends with the run";
}

TEST_F(HumanAITest, WithAnEmptyStackTheAgentGetsExactlyOneIdleKindOfEventATick) {
    QTask* agent = Started();
    const struct {
        int32_t squadState;
        int32_t kind;
    } cases[] = {{AISquadState_Idle, AIEVENT_IDLE}, {1, AIEVENT_SQUADCOMBATIDLE}};
    // Squad state decides the idle kind: the idle state gives AIEVENT_IDLE and state 1 gives the
    // squad-combat idle kind, one run per tick with a single event queued.
    for (const auto& c : cases) {
        SetSquadState(c.squadState);
        // Cleared per case so only this case's three ticks are counted.
        runs_.clear();
        Tick(agent, 3);
        ASSERT_EQ(runs_.size(), 3u) << c.squadState;
        for (const Run& r : runs_) {
            EXPECT_EQ(r.eType, c.kind);
            EXPECT_EQ(r.nQueued, 1);
        }
    }
}

TEST_F(HumanAITest, TheRequestBlockReachesTheBodyAndIsClearedAfterIt) {
    QTask* agent = Started();
    // The hook writes channel 5 of the agent's request block during the run; the tick then copies
    // it to the body and zeroes the agent's copy.
    onRun_ = [](QTask* a, HumanAIEvent*) { A(a)->avChannel[5] = 0.75f; };
    Tick(agent);
    QTask* body = HumanAI_GetBody(agent);
    EXPECT_EQ(Human_Get(body)->avChannel[5], 0.75f);
    EXPECT_EQ(A(agent)->avChannel[5], 0.0f);
    // Second half: an inactive body, no hook and a request of 0.5 waiting, which must not reach
    // the body.
    Human_Get(body)->isActive = 0;
    onRun_ = nullptr;
    Human_Get(body)->avChannel[5] = 0.0f;
    A(agent)->avChannel[5] = 0.5f;
    Tick(agent);
    EXPECT_EQ(Human_Get(body)->avChannel[5], 0.0f) << "an inactive body is not updated";
}

TEST_F(HumanAITest, TheTickAfterLoadingASavedGameRunsTheCreationScriptAgain) {
    QTask* agent = Started();
    // Nonzero values that the save must carry across.
    A(agent)->nFlags = HUMANAI_FLAG_SIDEKICK;
    A(agent)->nIgnoreVisibilityFactorTimer = 77;
    // Serialising the squad writes the agent with it, as the restored fields below show.
    Serialize_Serialize("save.qsc", squad_);
    // Cleared so that the values read back can only come from the file.
    A(agent)->nFlags = 0;
    A(agent)->nIgnoreVisibilityFactorTimer = 0;
    Serialize_DeSerialize("save.qsc", squad_);
    EXPECT_EQ(A(agent)->nFlags, HUMANAI_FLAG_SIDEKICK);
    EXPECT_EQ(A(agent)->nIgnoreVisibilityFactorTimer, 77);
    // After loading, the first-update flag reads 0 and the agent is on node 0, and the next tick
    // runs the creation script again.
    EXPECT_EQ(A(agent)->isFirstUpdate, 0);
    EXPECT_EQ(A(agent)->nCurrentNode, 0);
    Tick(agent);
    ASSERT_FALSE(runs_.empty());
    EXPECT_EQ(runs_[0].eType, AIEVENT_CREATE);
}

TEST_F(HumanAITest, ADeadAgentEmptiesItsStackRunsItsDeathScriptOnceAndHearsNothing) {
    QTask* agent = Started();
    // The idle run pushes a patrol action, so the death tick has a stack to empty.
    onRun_ = [this](QTask*, HumanAIEvent* e) {
        if (e->eType == AIEVENT_IDLE) Queue("patrol");
    };
    Tick(agent);
    ASSERT_EQ(StackTags(agent), (std::vector<std::string>{"patrol"}));
    // Marks the body dead; the next tick pops the stack, logging the exit, and runs AIEVENT_DEAD
    // once.
    Human_Get(HumanAI_GetBody(agent))->isDead = 1;
    runs_.clear();
    log_.clear();
    Tick(agent);
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].eType, AIEVENT_DEAD);
    EXPECT_EQ(log_.front(), "exit patrol") << "the stack is popped before the death run";
    EXPECT_TRUE(A(agent)->isDeathHandled);
    // Three gunshots, each followed by a tick: none is queued and no run follows, so the death run
    // stays the only one.
    for (int32_t i = 0; i < 3; ++i) {
        const Real64x3 at{M, 0, 0};
        Send(agent, Info(AIEVENT_GUNSHOT, 0, &at));
        EXPECT_EQ(QueuedEvents(agent), 0);
        Tick(agent);
    }
    EXPECT_EQ(runs_.size(), 1u);
}

TEST_F(HumanAITest, AScriptThatDeletesItsOwnAgentEndsWithoutACrash) {
    QTask* agent = Started();
    QTask* body = HumanAI_GetBody(agent);
    // The run queues an action and then deletes its own agent, so the tick must neither push the
    // action nor touch the deleted agent afterwards.
    onRun_ = [this](QTask* a, HumanAIEvent*) {
        Queue("doomed");
        QTask_Delete(a);
    };
    Tick(agent);
    // Deletion takes the agent off its body: no agent child remains and the body's agent pointer
    // is cleared.
    EXPECT_EQ(QTask_GetFirstChildOfType(body, HumanAI_GetQTaskType()), nullptr);
    EXPECT_EQ(Human_Get(body)->ptHumanAI, nullptr);
    EXPECT_TRUE(log_.empty()) << "nothing of the deleted agent is pushed";
    // The deleted agent's ID entry is cleared by hand, as the task no longer exists.
    Level_ClearQTaskID(kAgentID);
}

// ---- Events ----

TEST_F(HumanAITest, ABroadcastAboutAHumanByItselfMissesOnlyThatHumansAgent) {
    WriteScript(103, "Test_Run();\n");
    QTask* first = Started(kAgentID);
    QTask* second = Started(103, {M, 0, 0});
    QTask* body = HumanAI_GetBody(first);
    HumanAIEventInfo info = Info(AIEVENT_WALK);
    // With ptRelated and ptSource both the first agent's body, only that agent misses the
    // broadcast.
    info.ptRelated = info.ptSource = body;
    HumanAI_SendEvent(&info);
    EXPECT_EQ(QueuedEvents(first), 0);
    EXPECT_EQ(QueuedEvents(second), 1);
    // Clearing ptRelated alone, with the source still that body, lets the first agent hear it, so
    // the exclusion follows ptRelated.
    info.ptRelated = nullptr;
    HumanAI_SendEvent(&info);
    EXPECT_EQ(QueuedEvents(first), 1);
}

TEST_F(HumanAITest, ABroadcastReachesEveryAgentOfTheCrowdAsItIsAtTheTime) {
    // A body without an agent among bodies with one; broadcasts to the same
    // crowd, then after the bare body gets an agent, then after one is gone.
    WriteScript(103, "Test_Run();\n");
    WriteScript(104, "Test_Run();\n");
    QTask* first = Started(kAgentID);
    // A body with no agent sits among the agents; the broadcast counts below show it changes
    // nothing.
    QTask* bare = Body({2 * M, 0, 0});
    QTask* second = Started(103, {M, 0, 0});
    HumanAIEventInfo info = Info(AIEVENT_WALK);
    for (int32_t sent = 1; sent <= 2; ++sent) {
        HumanAI_SendEvent(&info);
        EXPECT_EQ(QueuedEvents(first), sent);
        EXPECT_EQ(QueuedEvents(second), sent);
    }
    // Gives the bare body an agent by the steps of ID, graph, update event and load event.
    QTask* late = QTask_NewFn(bare, HumanAI_GetQTaskType(), nullptr);
    Level_DefineQTaskID(104, late);
    HumanAI_Get(late)->nGraphID = kGraphID;
    QTask_TriggerQTaskEvent(late, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    QTask_TriggerQTaskEventNoContext(late, Level_GetUpdateInternalDataAfterLoadEvent());
    // One tick takes the new agent past its first update; before it only the creation kind is
    // accepted, as another test shows.
    Tick(late);
    ASSERT_EQ(QueuedEvents(late), 0);
    HumanAI_SendEvent(&info);
    EXPECT_EQ(QueuedEvents(late), 1) << "the body's new agent hears it";
    EXPECT_EQ(QueuedEvents(first), 3);
    // After the second agent is deleted, a broadcast still reaches the first agent and the late
    // one.
    QTask_Delete(second);
    Level_ClearQTaskID(103);
    HumanAI_SendEvent(&info);
    EXPECT_EQ(QueuedEvents(first), 4);
    EXPECT_EQ(QueuedEvents(late), 2);
    Level_ClearQTaskID(104);
}

// Together with the creation-run test, the ranks fit an event running only when its rank is below
// the top action's priority: rank 3 waits behind 3, rank 2 runs.
TEST_F(HumanAITest, WithTheTopAtRankThreeARankThreeEventIsDroppedAndRankTwoRuns) {
    QTask* agent = Started();
    ASSERT_EQ(HumanAI_GetEventPriority(agent, AIEVENT_TAKINGDAMAGE), 3);
    ASSERT_EQ(HumanAI_GetEventPriority(agent, AIEVENT_WALK), 2);
    HumanAI_PushActionStackItem(agent, Item(agent, "busy", 3));
    Send(agent, Info(AIEVENT_TAKINGDAMAGE));
    Tick(agent);
    EXPECT_TRUE(runs_.empty());
    EXPECT_EQ(QueuedEvents(agent), 0) << "the queue is emptied unseen";
    // A dropped event still adds to the per-kind count.
    EXPECT_EQ(A(agent)->anEventCount[AIEVENT_TAKINGDAMAGE], 1);
    Send(agent, Info(AIEVENT_WALK));
    Tick(agent);
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].eType, AIEVENT_WALK);
}

TEST_F(HumanAITest, TwoEventsOfAKindRunTheScriptOnceForTheFirstAndCountTwo) {
    QTask* agent = Started();
    int32_t seen = 0;
    onRun_ = [&](QTask*, HumanAIEvent* e) {
        if (e->eType == AIEVENT_WALK) seen = e->anData[0];
    };
    // Two walk events carrying words 1 and 2; the one run sees only the first, while nQueued
    // reports both.
    for (int32_t word : {1, 2}) {
        HumanAIEventInfo info = Info(AIEVENT_WALK);
        info.anData[0] = word;
        Send(agent, info);
    }
    Tick(agent);
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_EQ(runs_[0].eType, AIEVENT_WALK);
    EXPECT_EQ(runs_[0].nQueued, 2);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(runs_[1].eType, AIEVENT_IDLE) << "a run that queues nothing lets the next kind run";
    EXPECT_EQ(A(agent)->anEventCount[AIEVENT_WALK], 2);
    // Every pool slot is back once both events have gone.
    EXPECT_EQ(A(agent)->nEventsInUse, 0);
}

TEST_F(HumanAITest, AnActionOfTheCreationRunBlocksEveryLaterRun) {
    QTask* agent = NewAgent(kAgentID);
    onRun_ = [this](QTask*, HumanAIEvent* e) {
        // The creation run queues an action; its priority of -1 then blocks every ranked kind,
        // even AIEVENT_DEAD.
        if (e->eType == AIEVENT_CREATE) Queue("guard");
    };
    Tick(agent);
    ASSERT_EQ(HumanAI_GetCurrentActionPriority(agent), -1);
    runs_.clear();
    // Both kinds are emptied on the next tick without a run, and the gunshot still counts once.
    for (int32_t kind : {AIEVENT_DEAD, AIEVENT_GUNSHOT}) Send(agent, Info(kind));
    Tick(agent);
    EXPECT_EQ(QueuedEvents(agent), 0);
    EXPECT_EQ(A(agent)->anEventCount[AIEVENT_GUNSHOT], 1) << "emptied unseen";
    Tick(agent);
    EXPECT_TRUE(runs_.empty());
    EXPECT_EQ(StackTags(agent), (std::vector<std::string>{"guard"}));
}

TEST_F(HumanAITest, StoredDirectionsFollowTheirKind) {
    QTask* agent = Started();
    // The agent stands at the origin, so the vector from agent to noise equals the noise position,
    // 3 m by 4 m.
    const Real64x3 noise{3 * M, 4 * M, 0};
    const struct {
        int32_t kind;
        Real32x3 expected;
    } cases[] = {
        {AIEVENT_GUNSHOT, {-1, -2, -3}},  // the shooter's direction negated
        {AIEVENT_WALK, {float(3 * M), float(4 * M), 0}},  // from the agent to the noise
        {AIEVENT_TAKINGDAMAGE, {1, 2, 3}},  // copied
    };
    for (const auto& c : cases) {
        HumanAIEventInfo info = Info(c.kind, 0, &noise);
        // The same sender direction for every kind; the kind decides whether it is negated,
        // replaced or copied.
        info.vDirection = Real32x3{1, 2, 3};
        Send(agent, info);
        const HumanAIEvent* e = First(agent, c.kind);
        ASSERT_NE(e, nullptr) << c.kind;
        EXPECT_EQ(e->vDirection.x, c.expected.x) << c.kind;
        EXPECT_EQ(e->vDirection.y, c.expected.y) << c.kind;
        EXPECT_EQ(e->vDirection.z, c.expected.z) << c.kind;
        // The position is kept unchanged for every kind.
        EXPECT_EQ(e->vPosition.y, noise.y);
    }
}

TEST_F(HumanAITest, UnrankedKindsEarlyEventsAndNonFinitePositionsAreDropped) {
    QTask* agent = NewAgent(kAgentID);
    Send(agent, Info(AIEVENT_WALK));
    EXPECT_EQ(QueuedEvents(agent), 0) << "before the first tick only the creation kind is taken";
    Tick(agent);
    Send(agent, Info(AIEVENT_DOOR));
    EXPECT_EQ(QueuedEvents(agent), 0) << "an unranked kind";
    // A NaN coordinate makes the position non-finite.
    const Real64x3 bad{std::numeric_limits<double>::quiet_NaN(), 0, 0};
    Send(agent, Info(AIEVENT_WALK, 0, &bad));
    EXPECT_EQ(QueuedEvents(agent), 0);
    // Kinds outside 0 to HUMANAI_NUM_EVENT_TYPES - 1 are refused.
    Send(agent, Info(HUMANAI_NUM_EVENT_TYPES));
    Send(agent, Info(-1));
    EXPECT_EQ(QueuedEvents(agent), 0);
    QTask* body = HumanAI_GetBody(agent);
    // Detached from the squad, the body refuses the event; put back, the same event queues,
    // showing the earlier refusals came from their own causes.
    QTask_ChangeParent(body, nullptr);
    Send(agent, Info(AIEVENT_WALK));
    EXPECT_EQ(QueuedEvents(agent), 0) << "a body outside any squad";
    QTask_ChangeParent(body, squad_);
    Send(agent, Info(AIEVENT_WALK));
    EXPECT_EQ(QueuedEvents(agent), 1);
}

TEST_F(HumanAITest, TakingDamageOrANearMissStartsTheDamageReaction) {
    QTask* agent = Started();
    Send(agent, Info(AIEVENT_TAKINGDAMAGE));
    // Receiving the damage event sets the countdown in full; each tick takes one off.
    EXPECT_EQ(A(agent)->nDamageReactionCountdown, HUMANAI_DAMAGE_REACTION_TICKS);
    Tick(agent);
    EXPECT_EQ(A(agent)->nDamageReactionCountdown, HUMANAI_DAMAGE_REACTION_TICKS - 1);
}

TEST_F(HumanAITest, EachFilterBitDropsWhatItShould) {
    QTask* agent = Started();
    // The agent's own body and a second body 1 m to the side serve as sources.
    QTask* self = HumanAI_GetBody(agent);
    QTask* other = Body({M, 0, 0});
    // Test points sit at the eye height named here, so their angles come from the horizontal
    // offsets.
    const double eye = 1.6 * M;
    const Real64x3 near{0, 0.5 * M, eye};  // inside the 1 m primary cone
    const Real64x3 far{0, 3 * M, eye};  // straight ahead past both lengths
    const Real64x3 behind{0, -0.5 * M, eye};
    const Real64x3 wide{0.5 * M, 0.5 * M, eye};  // 45 degrees to the side, inside the primary 50
    const Real64x3 side{0.5 * M, 0.2 * M, eye};  // about 68 degrees: only the secondary cone
    const Real64x3 out{0.5 * M, 0.05 * M, eye};  // about 84 degrees: outside both
    const struct {
        const char* what;
        int32_t flags;
        const Real64x3* at;
        float range;
        QTask* source;
        bool sourceDead;
        int32_t team;
        bool kept;
    } cases[] = {
        {"own body", AIEVENTFLAG_NOT_SELF, nullptr, 0, self, false, -1, false},
        {"other body", AIEVENTFLAG_NOT_SELF, nullptr, 0, other, false, -1, true},
        {"out of range", AIEVENTFLAG_RANGE, &far, float(2 * M), nullptr, false, -1, false},
        {"in range", AIEVENTFLAG_RANGE, &far, float(4 * M), nullptr, false, -1, true},
        {"range without a position", AIEVENTFLAG_RANGE, nullptr, float(4 * M), nullptr, false, -1, false},
        {"in the primary cone", AIEVENTFLAG_INSIDE_VIEW, &near, 0, nullptr, false, -1, true},
        {"at 45 degrees", AIEVENTFLAG_INSIDE_VIEW, &wide, 0, nullptr, false, -1, true},
        {"in the secondary cone", AIEVENTFLAG_INSIDE_VIEW, &side, 0, nullptr, false, -1, true},
        {"outside both cones", AIEVENTFLAG_INSIDE_VIEW, &out, 0, nullptr, false, -1, false},
        {"behind", AIEVENTFLAG_INSIDE_VIEW, &behind, 0, nullptr, false, -1, false},
        {"too far for the view", AIEVENTFLAG_INSIDE_VIEW, &far, 0, nullptr, false, -1, false},
        {"too far, angles only", AIEVENTFLAG_INSIDE_VIEW_ANGLES, &far, 0, nullptr, false, -1, true},
        {"behind, angles only", AIEVENTFLAG_INSIDE_VIEW_ANGLES, &behind, 0, nullptr, false, -1, false},
        {"no source", AIEVENTFLAG_SOURCE_HUMAN, nullptr, 0, nullptr, false, -1, false},
        {"human source", AIEVENTFLAG_SOURCE_HUMAN, nullptr, 0, other, false, -1, true},
        {"dead source, dead dropped", AIEVENTFLAG_SOURCE_DEAD, nullptr, 0, other, true, -1, false},
        {"living source, dead dropped", AIEVENTFLAG_SOURCE_DEAD, nullptr, 0, other, false, -1, true},
        {"living source, living dropped", AIEVENTFLAG_SOURCE_ALIVE, nullptr, 0, other, false, -1, false},
        {"dead source, living dropped", AIEVENTFLAG_SOURCE_ALIVE, nullptr, 0, other, true, -1, true},
        {"other team, same wanted", AIEVENTFLAG_SAME_TEAM, nullptr, 0, nullptr, false, 1, false},
        {"same team, same wanted", AIEVENTFLAG_SAME_TEAM, nullptr, 0, nullptr, false, 0, true},
        {"same team, other wanted", AIEVENTFLAG_OTHER_TEAM, nullptr, 0, nullptr, false, 0, false},
        {"other team, other wanted", AIEVENTFLAG_OTHER_TEAM, nullptr, 0, nullptr, false, 1, true},
        {"clear sight", AIEVENTFLAG_LINE_OF_SIGHT, &near, 0, nullptr, false, -1, true},
    };
    // Each case starts from an empty queue and sets whether the other body is dead; team -1 marks
    // cases that do not test teams. The agent's team is 0 here, so iTeam 0 is the same team and 1
    // the other. A range or view filter with no position, or a human-source filter with no source,
    // drops the event.
    for (const auto& c : cases) {
        HumanAI_RemoveEvents(agent);
        Human_Get(other)->isDead = c.sourceDead ? 1 : 0;
        HumanAIEventInfo info = Info(AIEVENT_ALERT, c.flags, c.at, c.range);
        info.ptSource = c.source;
        info.iTeam = c.team;
        Send(agent, info);
        EXPECT_EQ(QueuedEvents(agent), c.kept ? 1 : 0) << c.what;
    }
    HumanAI_RemoveEvents(agent);
}

// The figures in the case comments fit the heard range being the 20 m range times (1 - noise
// level) times the hearing factor: a level of 0.5 leaves 10 m and, with a factor of 0.2, 2 m,
// against a noise 5 m away.
TEST_F(HumanAITest, AmbientNoiseAndTheHearingFactorShortenNoiseFilteredHearing) {
    QTask* agent = Started();
    // The area is made under a throwaway root, which is deleted at the end.
    QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    auto* area = reinterpret_cast<AmbientArea*>(AmbientArea_New(root));
    const Real64x3 noise{0, 5 * M, 0};
    const struct {
        float level;
        float hearing;
        int32_t flags;
        bool kept;
    } cases[] = {
        {0.0f, 1.0f, AIEVENTFLAG_RANGE | AIEVENTFLAG_NOISE, true},
        {1.0f, 1.0f, AIEVENTFLAG_RANGE | AIEVENTFLAG_NOISE, false},  // deafened
        {1.0f, 1.0f, AIEVENTFLAG_RANGE, true},  // the range alone ignores noise
        {0.5f, 1.0f, AIEVENTFLAG_RANGE | AIEVENTFLAG_NOISE, true},  // 10 m left
        {0.5f, 0.2f, AIEVENTFLAG_RANGE | AIEVENTFLAG_NOISE, false},  // 2 m left
    };
    for (const auto& c : cases) {
        HumanAI_RemoveEvents(agent);
        area->fNoiseLevel = c.level;
        int32_t loading = 1;
        // The area takes up its new noise level on this event, with the context flag set to 1.
        QTask_TriggerQTaskEvent(&area->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
        A(agent)->fHearingFactor = c.hearing;
        Send(agent, Info(AIEVENT_WALK, c.flags, &noise, float(20 * M)));
        EXPECT_EQ(QueuedEvents(agent), c.kept ? 1 : 0) << c.level << " " << c.hearing << " " << c.flags;
    }
    HumanAI_RemoveEvents(agent);
    QTask_Delete(root);
}

TEST_F(HumanAITest, ASeenGunshotMakesTheShooterADetectedTargetAtOnce) {
    QTask* agent = Started();
    // The shooter stands 8 m ahead; the muzzle point is 1 m above its feet.
    QTask* shooter = Body({0, 8 * M, 0});
    const Real64x3 muzzle{0, 8 * M, M};
    HumanAIEventInfo info = Info(AIEVENT_VISUAL_GUNSHOT, 0, &muzzle);
    info.ptSource = shooter;
    Send(agent, info);
    // A seen gunshot at once lifts the visibility factor for a while and makes the shooter a seen,
    // reported target with full countdowns and every sample point visible.
    EXPECT_EQ(A(agent)->nIgnoreVisibilityFactorTimer, HUMANAI_IGNORE_VISIBILITY_TICKS);
    AIDetectionListItem* item = AIDetection_GetListItemFromQTask(&A(agent)->tDetection, shooter);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->isSeen, 1);
    EXPECT_EQ(item->isReported, 1);
    EXPECT_EQ(item->nViewCountdown, HUMANAI_VISUAL_GUNSHOT_COUNTDOWN);
    EXPECT_EQ(item->nSightCountdown, HUMANAI_VISUAL_GUNSHOT_COUNTDOWN);
    for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i) EXPECT_EQ(item->aisVisible[i], 1);
    const HumanAIEvent* e = First(agent, AIEVENT_VISUAL_GUNSHOT);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->vPosition.y, item->vLastSeenPosition.y) << "the event moves to where the shooter is seen";
    item->nViewCountdown = 3;
    Send(agent, info);
    EXPECT_EQ(item->nViewCountdown, 3) << "a known target keeps its countdowns";
}

TEST_F(HumanAITest, AFullEventPoolDropsFurtherEvents) {
    QTask* agent = Started();
    // Three more alerts than the pool holds; the extra three are dropped.
    for (int32_t i = 0; i < HUMANAI_MAX_EVENTS + 3; ++i) Send(agent, Info(AIEVENT_ALERT));
    EXPECT_EQ(QueuedEvents(agent), HUMANAI_MAX_EVENTS);
    EXPECT_EQ(A(agent)->nEventsInUse, HUMANAI_MAX_EVENTS);
    // Removing the kind returns every slot to the pool.
    HumanAI_RemoveEventsOfType(agent, AIEVENT_ALERT);
    EXPECT_EQ(A(agent)->nEventsInUse, 0);
}

TEST_F(HumanAITest, AScriptRanksKindsInCallOrderAndKeepsTheFirstRank) {
    // WALK is ranked first and IDLE second, and the repeated WALK keeps rank 0, so two ranks
    // exist; an unranked kind answers -1.
    WriteScript(kAgentID,
                "AIFunction_SetEventPriority(AIEVENT_WALK);\n"
                "AIFunction_SetEventPriority(AIEVENT_IDLE);\n"
                "AIFunction_SetEventPriority(AIEVENT_WALK);\n");
    QTask* agent = NewAgent(kAgentID);
    Tick(agent);
    EXPECT_EQ(A(agent)->nPriorities, 2);
    EXPECT_EQ(HumanAI_GetEventPriority(agent, AIEVENT_WALK), 0);
    EXPECT_EQ(HumanAI_GetEventPriority(agent, AIEVENT_IDLE), 1);
    EXPECT_EQ(HumanAI_GetEventPriority(agent, AIEVENT_DOOR), -1);
}

TEST_F(HumanAITest, EventConstantsAreScriptConstants) {
    const struct {
        const char* name;
        int32_t value;
    } cases[] = {{"AIEVENT_CREATE", 0},
                 {"AIEVENT_REACTTOSUSPICION", 46},
                 {"AIACTIONFLAG_PUSHABLE", 1},
                 {"HUMANAI_DETECTIONEVENT_GUNSHOT_RANGE", 409600},
                 {"HUMANAI_TYPE_C3_TOUGH_SOLDIER", 5},
                 {"HUMANAI_ANIMTYPE_SOLDIER_SUBMACHINEGUN", 6},
                 {"AILOOKAROUND_PATTERN_360_FAST", 5},
                 {"HumanAI_nEvent", -1}};
    // Each name is evaluated as a script line; HumanAI_nEvent reads -1 when no event is running.
    for (const auto& c : cases) EXPECT_EQ(Script_ParseLineInt32(c.name), c.value) << c.name;
}

TEST_F(HumanAITest, ReadingTheEventOfAnEmptyQueueIsAScriptErrorNotAStop) {
    QTask* agent = Started();
    std::vector<std::string> errors;
    // Collects every script error text into errors until the callback is cleared.
    Script_SetErrorCallback([](const char* text, void* e) { static_cast<std::vector<std::string>*>(e)->push_back(text); },
                            &errors);
    List empty;
    List_Init(&empty);
    // Sets the script context by hand: this agent as current, with an event stack that holds no
    // events.
    HumanAI_ptCurrentHumanAI = agent;
    HumanAI_ptCurrentEventStack = &empty;
    EXPECT_EQ(Script_ParseLineInt32("AIFunction_GetCurrentEventType()"), -1);
    // Clearing both globals again keeps later tests out of this context.
    HumanAI_ptCurrentEventStack = nullptr;
    HumanAI_ptCurrentHumanAI = nullptr;
    Script_SetErrorCallback(nullptr, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("EventStack empty"), std::string::npos);
}

TEST_F(HumanAITest, NoContextEventsCarryTheSendingAgentsTeam) {
    QTask* agent = Started();
    QTask* sender = Started(kOtherAgentID, {M, 0, 0});
    Human_Get(HumanAI_GetBody(sender))->eTeam = 1;
    // With a sender set as the current agent, events sent without context take its body's team;
    // team 1 fails the same-team filter of an agent on team 0.
    HumanAI_ptCurrentHumanAI = sender;
    HumanAI_SendEventNoContextSpecificQTask(agent, AIEVENT_ALERT, AIEVENTFLAG_SAME_TEAM);
    EXPECT_EQ(QueuedEvents(agent), 0) << "another team's response fails the same-team test";
    Human_Get(HumanAI_GetBody(sender))->eTeam = 0;
    HumanAI_SendEventNoContextSpecificQTask(agent, AIEVENT_ALERT, AIEVENTFLAG_SAME_TEAM);
    HumanAI_ptCurrentHumanAI = nullptr;
    ASSERT_EQ(QueuedEvents(agent), 1);
    const HumanAIEvent* e = First(agent, AIEVENT_ALERT);
    EXPECT_EQ(e->iTeam, 0);
    EXPECT_EQ(e->ptSource, nullptr);
}

}  // namespace
