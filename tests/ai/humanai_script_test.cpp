// The agent's script functions: registration, the script context and its
// absence, slots, ranks, animation choice, settings, tuning, view cones,
// alarm actions, backup calls and the nested default handling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/humanai_fixture.h"
#include "ai/humanai_internal.h"
#include "foundation/random.h"
#include "game/game.h"
#include "world/qobj.h"

namespace {

using vaq2test::AgentFixture;

// Radians per degree, as used for the expected cone angles below: a script value of 120 degrees
// becomes 120 * kDegree, about 2.0944 radians.
constexpr double kDegree = 3.1415927 / 180.0;

// Collects every script warning and error in per-test vectors, so a test can count and match the
// diagnostics that a single script expression raises.
class HumanAIScriptTest : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        // A lambda without captures cannot reach the fixture, so the fixture pointer goes in as
        // the user argument and Notes casts it back.
        Script_SetWarningCallback([](const char* text, void* self) { Notes(self)->warnings_.push_back(text); },
                                  this);
        Script_SetErrorCallback([](const char* text, void* self) { Notes(self)->errors_.push_back(text); }, this);
    }
    void TearDown() override {
        // The callbacks hold the fixture's address, so both are cleared before the base teardown
        // runs and the fixture is gone.
        Script_SetWarningCallback(nullptr, nullptr);
        Script_SetErrorCallback(nullptr, nullptr);
        AgentFixture::TearDown();
    }

    // The context an agent's script run sets while it handles a kind.
    class InScript {
    public:
        // Saves the four globals that the script functions read. It then points them at the agent,
        // at that agent's event queue for the kind, at the handler priority and at a fresh local
        // action list. The destructor puts the saved values back, so nested contexts unwind in
        // reverse order.
        InScript(QTask* agent, int32_t kind, int32_t priority = 0)
            : agent_(HumanAI_ptCurrentHumanAI),
              stack_(HumanAI_ptCurrentEventStack),
              priority_(HumanAI_nHandlerPriority),
              list_(HumanAI_ptLocalActionList) {
            // local_ has to be a valid empty list before its address is published as the current
            // local action list.
            List_Init(&local_);
            HumanAI_ptCurrentHumanAI = agent;
            HumanAI_ptCurrentEventStack = &A(agent)->atEventQueue[kind];
            HumanAI_nHandlerPriority = priority;
            HumanAI_ptLocalActionList = &local_;
        }
        ~InScript() {
            HumanAI_ptCurrentHumanAI = agent_;
            HumanAI_ptCurrentEventStack = stack_;
            HumanAI_nHandlerPriority = priority_;
            HumanAI_ptLocalActionList = list_;
        }
        // Copying is refused because every copy's destructor would restore the saved globals once
        // more.
        InScript(const InScript&) = delete;
        InScript& operator=(const InScript&) = delete;

    private:
        QTask* agent_;
        List* stack_;
        int32_t priority_;
        List* list_;
        // The published local action list points at this member, so that pointer is only good
        // while the context exists.
        List local_;
    };

    // Each helper evaluates one script expression line and returns its value. Int truncates a real
    // result, as the slot test shows with 2.75 read back as 2.
    static int32_t Int(const std::string& text) { return Script_ParseLineInt32(text.c_str()); }
    static double Real(const std::string& text) { return Script_ParseLineFloat(text.c_str()); }

    // Queues an event of the kind at the position straight into the agent.
    static HumanAIEvent* QueueEvent(QTask* agent, int32_t kind, Real64x3 at, QTask* related = nullptr) {
        // Value-initialised so that unset fields are zero. The position pointer refers to the
        // by-value parameter, so info is only meaningful for the HumanAI_CreateEvent call below.
        HumanAIEventInfo info{};
        info.eType = kind;
        info.iTeam = -1;
        info.pvPosition = &at;
        info.ptRelated = related;
        HumanAIEvent* event = HumanAI_CreateEvent(agent, &info);
        // The event goes straight onto the tail of its kind's queue, so the queue order is the
        // order of the calls. Later tests rely on the first event queued being the one whose
        // distance is reported.
        List_AddTail(&A(agent)->atEventQueue[kind], &event->tNode);
        return event;
    }

    // Tests clear these between expressions when they count diagnostics per call.
    std::vector<std::string> warnings_;
    std::vector<std::string> errors_;

private:
    static HumanAIScriptTest* Notes(void* self) { return static_cast<HumanAIScriptTest*>(self); }
};

// ---- Registration ----

TEST_F(HumanAIScriptTest, AllNinetySixFunctionsAreRegisteredWithTheirCountsAndKindsAndRemoved) {
    // Each row holds a function name, its expected argument count and its result type. Ten
    // functions are checked this way, and the full total is checked by name prefix below.
    const struct {
        const char* name;
        int32_t args;
        int32_t type;
    } cases[] = {
        {"AIFunction_GetEventDistance", 0, SYMBOL_TYPE_REAL},
        {"AIFunction_GetScriptRealValue", 1, SYMBOL_TYPE_REAL},
        {"AIFunction_GetRandomValue", 1, SYMBOL_TYPE_REAL},
        {"AIFunction_GetCurrentEventType", 0, SYMBOL_TYPE_INTEGER},
        {"AIFunction_GetAnimationToPlay", 0, SYMBOL_TYPE_INTEGER},
        {"AIFunction_SetScriptIntegerValue", 2, SYMBOL_TYPE_NONE},
        {"AIFunction_SetInvestigateShoutFrequency", 1, SYMBOL_TYPE_NONE},
        {"AIAction_FireAtNode", 5, SYMBOL_TYPE_NONE},
        {"AIAction_LookInApproximateEventDirection", 3, SYMBOL_TYPE_NONE},
        {"AIAction_CallForBackup", 1, SYMBOL_TYPE_NONE},
    };
    for (const auto& c : cases) {
        Symbol* symbol = nullptr;
        // ASSERT ends the test on a missing name, so symbol is never dereferenced while still
        // null.
        ASSERT_TRUE(Symbol_Find(c.name, &symbol)) << c.name;
        EXPECT_EQ(symbol->eKind, SYMBOL_FUNCTION) << c.name;
        EXPECT_EQ(symbol->nSize, c.args) << c.name;
        EXPECT_EQ(symbol->eValueType, c.type) << c.name;
    }
    struct Count {
        int32_t n = 0;
    } count;
    // rfind at position 0 works as a starts-with test. Only names with either prefix are counted,
    // so helpers such as Test_Run and other modules' symbols do not add to the total.
    const auto counter = [](const char* name, Symbol*, void* user) {
        const std::string n = name;
        if (n.rfind("AIFunction_", 0) == 0 || n.rfind("AIAction_", 0) == 0) ++static_cast<Count*>(user)->n;
    };
    Script_EnumerateSymbols(counter, &count);
    EXPECT_EQ(count.n, 96);
    // After removal the count must drop to zero, which shows that removal reaches every registered
    // name.
    HumanAI_RemoveScriptFunctions();
    count.n = 0;
    Script_EnumerateSymbols(counter, &count);
    EXPECT_EQ(count.n, 0);
    // Registering again restores the symbol table that later tests and the module close expect.
    HumanAI_RegisterScriptFunctions();  // the module's close removes them again
}

// ---- Without an agent ----

// A console evaluation runs no agent's script: nothing changes and the
// server runs on.
TEST_F(HumanAIScriptTest, FromTheConsoleWithoutAnAgentEveryFunctionAnswersItsNeutralResult) {
    QTask* agent = Started();
    // With no current agent the functions behave as in a console evaluation. Getters answer -1 or
    // 0, setters and actions answer 1, and the started agent stays untouched.
    HumanAI_ptCurrentHumanAI = nullptr;
    const struct {
        const char* text;
        int32_t result;
    } cases[] = {
        {"AIFunction_GetCurrentEventType()", -1}, {"AIFunction_GetEventDistance()", 0},
        {"AIFunction_SendResponse()", 0},         {"AIFunction_IsEventBehind()", 0},
        {"AIFunction_GetGunnerID()", -1},         {"AIFunction_GetAnimationToPlay()", -1},
        {"AIFunction_GetScriptIntegerValue(9)", 0}, {"AIFunction_SetScriptIntegerValue(0, 7)", 1},
        {"AIFunction_SetEventPriority(AIEVENT_DOOR)", 1}, {"AIFunction_SetHitPoints(5)", 1},
        {"AIFunction_AddAnimationEntry(3, 1.0)", 1}, {"AIFunction_DefaultHandler()", 1},
        {"AIAction_CallForBackup(10.0)", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Int(c.text), c.result) << c.text;
    // Unlike the empty queue in the next test, a missing agent raises no error and no warning.
    EXPECT_TRUE(errors_.empty());
    EXPECT_TRUE(warnings_.empty());
    // Checking the agent's state afterwards confirms that none of the setter calls above reached
    // it.
    EXPECT_EQ(A(agent)->anScriptInt[0], 0);
    EXPECT_EQ(A(agent)->nAnimationEntries, 0);
    EXPECT_EQ(HumanAI_GetEventPriority(agent, AIEVENT_DOOR), -1);
}

TEST_F(HumanAIScriptTest, AnEmptyEventQueueIsAScriptErrorWithANeutralResult) {
    QTask* agent = Started();
    // An agent is set but nothing is queued for ALERT. Each of the three event readers then
    // reports one error naming the missing event and answers its neutral value.
    InScript in(agent, AIEVENT_ALERT);
    const struct {
        const char* text;
        int32_t result;
        const char* error;
    } cases[] = {{"AIFunction_GetCurrentEventType()", -1, "EventStack empty"},
                 {"AIFunction_GetEventDistance()", 0, "No EVENT to distance"},
                 {"AIFunction_SendResponse()", 0, "No EVENT to respond"}};
    for (const auto& c : cases) {
        // Cleared for each case, so the size check counts only the error raised by this
        // expression.
        errors_.clear();
        EXPECT_EQ(Int(c.text), c.result) << c.text;
        ASSERT_EQ(errors_.size(), 1u) << c.text;
        EXPECT_NE(errors_[0].find(c.error), std::string::npos) << errors_[0];
    }
    // On an empty queue IsEventBehind answers 0. Its diagnostics are not checked here.
    EXPECT_EQ(Int("AIFunction_IsEventBehind()"), 0) << "an empty queue is not behind";
}

// ---- The current event ----

TEST_F(HumanAIScriptTest, AnAgentsOwnScriptReadsItsCurrentEvent) {
    // The script copies its readings into the agent's slots during its own run, so the test can
    // read them after the tick.
    WriteScript(kAgentID,
                "Test_Run();\n"
                "if (AIFunction_GetCurrentEventType() == AIEVENT_ALERT) {\n"
                "  AIFunction_SetScriptIntegerValue(0, AIFunction_GetCurrentEventType());\n"
                "  AIFunction_SetScriptIntegerValue(1, AIFunction_IsEventBehind());\n"
                "  AIFunction_SetScriptRealValue(2, AIFunction_GetEventDistance());\n"
                "}\n");
    QTask* agent = Started();
    // Two metres along -y lies straight behind an agent facing +y. Behind therefore reads 1 and
    // the distance reads 2 M.
    const Real64x3 behind{0, -2 * M, 0};
    Send(agent, Info(AIEVENT_ALERT, 0, &behind));
    Tick(agent);
    EXPECT_EQ(A(agent)->anScriptInt[0], AIEVENT_ALERT);
    EXPECT_EQ(A(agent)->anScriptInt[1], 1);
    EXPECT_DOUBLE_EQ(A(agent)->afScriptReal[2], 2 * M);
}

TEST_F(HumanAIScriptTest, AnyEventOfTheQueueBehindTheFacingMakesItBehind) {
    QTask* agent = Started();  // at the origin, facing +y
    InScript in(agent, AIEVENT_GUNSHOT);
    // At (5, 3) M the positive y places the event ahead and to the side. Its distance is sqrt(25 +
    // 9) = sqrt(34) M.
    QueueEvent(agent, AIEVENT_GUNSHOT, {5 * M, 3 * M, 0});
    EXPECT_EQ(Int("AIFunction_IsEventBehind()"), 0) << "ahead and to the side";
    EXPECT_DOUBLE_EQ(Real("AIFunction_GetEventDistance()"), std::sqrt(34.0) * M);
    // Reading the same distance through Int gives the truncated whole number.
    EXPECT_EQ(Int("AIFunction_GetEventDistance()"), int32_t(std::sqrt(34.0) * M));
    // The second event at (0, -1) lies behind, so IsEventBehind turns 1. The distance is still
    // taken from the first event in the queue.
    QueueEvent(agent, AIEVENT_GUNSHOT, {0, -1, 0});
    EXPECT_EQ(Int("AIFunction_IsEventBehind()"), 1) << "the second event lies behind";
    EXPECT_DOUBLE_EQ(Real("AIFunction_GetEventDistance()"), std::sqrt(34.0) * M) << "the first event counts";
}

// The squad copies what it keeps: the hand-over leaves no reference of its
// own behind, only the squad's copies.
TEST_F(HumanAIScriptTest, PassingAnEventToTheSquadKeepsNoReference) {
    QTask* agent = Started();
    QTask* enemy = Body({0, 10 * M, 0}, 1);
    InScript in(agent, AIEVENT_GUNSHOT);
    QueueEvent(agent, AIEVENT_GUNSHOT, {0, 10 * M, 0}, enemy);
    // The free-reference count is taken before the hand-over. It must end exactly two lower, one
    // for the squad's receiver and one for its object, so the call itself holds no reference.
    const uint32_t free = QTask_GetFreeQTaskRefs();
    EXPECT_EQ(Int("AIFunction_PassEventOnToSquad()"), 0);
    const AISquadEvent* kept = AISquad_GetCurrentEvent(squad_);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->eKind, AIEVENT_GUNSHOT);
    // The queued event has no source, so the related body becomes the object of the squad event.
    EXPECT_EQ(QReference_GetQTask(kept->ptObject), enemy) << "a related human stands for a missing source";
    ASSERT_EQ(kept->nReceivers, 1);
    EXPECT_EQ(QReference_GetQTask(kept->aptReceiver[0]), agent);
    EXPECT_EQ(QTask_GetFreeQTaskRefs(), free - 2) << "the squad's receiver and object";
}

// ---- Slots and ranks ----

TEST_F(HumanAIScriptTest, ScriptSlotsKeepTheirValuesAndRefuseIndexesOutside0To3) {
    QTask* agent = Started();
    InScript in(agent, AIEVENT_ALERT);
    // Integer and real slots 0 to 3 are separate arrays: writing integer slot 3 and real slot 0
    // does not disturb either one.
    EXPECT_EQ(Int("AIFunction_SetScriptIntegerValue(3, -42)"), 1);
    EXPECT_EQ(Int("AIFunction_SetScriptRealValue(0, 2.75)"), 1);
    EXPECT_EQ(Int("AIFunction_GetScriptIntegerValue(3)"), -42);
    EXPECT_DOUBLE_EQ(Real("AIFunction_GetScriptRealValue(0)"), 2.75);
    EXPECT_EQ(Int("AIFunction_GetScriptRealValue(0)"), 2) << "truncated";
    EXPECT_TRUE(warnings_.empty());
    // The indexes 9, -1 and 4 each raise exactly one warning. The refused call writes nothing, and
    // a refused read answers 0.
    for (const char* text : {"AIFunction_SetScriptIntegerValue(9, 5)", "AIFunction_SetScriptRealValue(-1, 5.0)",
                             "AIFunction_GetScriptIntegerValue(9)", "AIFunction_GetScriptRealValue(4)"}) {
        warnings_.clear();
        Int(text);
        EXPECT_EQ(warnings_.size(), 1u) << text;
    }
    EXPECT_EQ(Int("AIFunction_GetScriptIntegerValue(9)"), 0);
    EXPECT_EQ(A(agent)->anScriptInt[3], -42) << "slot 9 wrote nowhere";
    EXPECT_DOUBLE_EQ(A(agent)->afScriptReal[0], 2.75);
    // A call with one argument instead of two still answers 1, but slot 1 keeps its 0.
    EXPECT_EQ(Int("AIFunction_SetScriptIntegerValue(1)"), 1) << "a wrong count changes nothing";
    EXPECT_EQ(A(agent)->anScriptInt[1], 0);
}

TEST_F(HumanAIScriptTest, EventPrioritiesFollowCallOrderKeepTheFirstRankAndRefuseUnknownKinds) {
    // The agent is built with NewAgent and its rank table is cleared, so ranks are handed out from
    // zero by the calls below.
    QTask* agent = NewAgent(kAgentID);
    A(agent)->nPriorities = 0;
    std::memset(A(agent)->aisRanked, 0, sizeof A(agent)->aisRanked);
    InScript in(agent, AIEVENT_CREATE);
    // Each call answers 1. This includes the repeated DOOR and the unknown kinds 47 and -1.
    for (const char* kind : {"AIEVENT_DOOR", "AIEVENT_LADDER", "AIEVENT_DOOR", "47", "-1"})
        EXPECT_EQ(Int(std::string("AIFunction_SetEventPriority(") + kind + ")"), 1);
    // Only two ranks exist: the repeated DOOR keeps its first rank 0, and each unknown kind adds a
    // warning instead of a rank.
    EXPECT_EQ(A(agent)->nPriorities, 2);
    EXPECT_EQ(HumanAI_GetEventPriority(agent, AIEVENT_DOOR), 0);
    EXPECT_EQ(HumanAI_GetEventPriority(agent, AIEVENT_LADDER), 1);
    EXPECT_EQ(warnings_.size(), 2u) << "kinds 47 and -1";
}

// ---- Animation choice ----

class AnimationChoiceTest : public HumanAIScriptTest {
protected:
    void SetUp() override {
        HumanAIScriptTest::SetUp();
        agent_ = Started();
        // The game's random state is initialised before each test, so every run of draws starts
        // from that state.
        Random_InitState(GameState_GetRandomState());
    }
    // How often each entry comes in a run of draws.
    std::vector<int32_t> Draws(int32_t count) {
        InScript in(agent_, AIEVENT_ANIMATION);
        // Holds a count for animation ids 0 to 9. Results outside that range, including -1 for no
        // animation, are not counted.
        std::vector<int32_t> hits(10, 0);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t animation = Int("AIFunction_GetAnimationToPlay()");
            if (animation >= 0 && animation < 10) ++hits[size_t(animation)];
        }
        return hits;
    }
    // Evaluates one expression, which may chain several entries with +.
    void Add(const char* entries) {
        InScript in(agent_, AIEVENT_ANIMATION);
        Int(entries);
    }
    QTask* agent_ = nullptr;
};

TEST_F(AnimationChoiceTest, WithoutEntriesThereIsNoAnimationAndASixthEntryIsIgnored) {
    {
        InScript in(agent_, AIEVENT_ANIMATION);
        EXPECT_EQ(Int("AIFunction_GetAnimationToPlay()"), -1);
        // Every add answers 2, the sixth one too. That sixth entry is not stored, leaving five
        // entries with id 5 in the last slot.
        for (int32_t i = 1; i <= 6; ++i)
            EXPECT_EQ(Int("AIFunction_AddAnimationEntry(" + std::to_string(i) + ", 1.0)"), 2);
        // A wrong argument count answers 1 and adds nothing.
        EXPECT_EQ(Int("AIFunction_AddAnimationEntry(7)"), 1) << "a wrong count";
    }
    EXPECT_EQ(A(agent_)->nAnimationEntries, 5);
    EXPECT_EQ(A(agent_)->anAnimationEntry[4], 5);
    // Over 500 draws each of the ids 1 to 5 comes up at least once, and id 6 never does.
    const std::vector<int32_t> hits = Draws(500);
    EXPECT_EQ(hits[6], 0) << "the sixth entry is never chosen";
    for (int32_t a = 1; a <= 5; ++a) EXPECT_GT(hits[size_t(a)], 0) << a;
}

TEST_F(AnimationChoiceTest, ZeroWeightsPickUniformly) {
    // Three entries all weighted zero are picked evenly. Over 3000 draws each should come close to
    // 1000, so the bounds are 900 to 1100.
    Add("AIFunction_AddAnimationEntry(1, 0.0) + AIFunction_AddAnimationEntry(2, 0.0) + "
        "AIFunction_AddAnimationEntry(3, 0.0)");
    const std::vector<int32_t> hits = Draws(3000);
    for (int32_t a = 1; a <= 3; ++a) {
        EXPECT_GT(hits[size_t(a)], 900) << a;
        EXPECT_LT(hits[size_t(a)], 1100) << a;
    }
}

TEST_F(AnimationChoiceTest, WeightsOneAndThreeMakeTheSecondThreeTimesAsLikely) {
    // Weights 1 and 3 give shares of 1/4 and 3/4. Over 4000 draws that is about 1000 for id 4 and
    // 3000 for id 7, a ratio near 3.
    Add("AIFunction_AddAnimationEntry(4, 1.0) + AIFunction_AddAnimationEntry(7, 3.0)");
    const std::vector<int32_t> hits = Draws(4000);
    // All 4000 draws land on the two stored ids, so no draw answers -1.
    EXPECT_EQ(hits[4] + hits[7], 4000);
    const double ratio = double(hits[7]) / double(hits[4]);
    EXPECT_GT(ratio, 2.7);
    EXPECT_LT(ratio, 3.3);
}

// ---- Settings ----

TEST_F(HumanAIScriptTest, SettingsChangeTheAgentsFlagsBytesAndNames) {
    QTask* agent = Started();
    HumanAI* a = A(agent);
    InScript in(agent, AIEVENT_ALERT);
    // SetSideKick(5) answers 1 and sets the sidekick flag.
    EXPECT_EQ(Int("AIFunction_SetSideKick(5)"), 1);
    EXPECT_EQ(a->nFlags & HUMANAI_FLAG_SIDEKICK, HUMANAI_FLAG_SIDEKICK);
    // LimitViewRange answers 0. An argument of 0 sets bit 5 and an argument of 1 clears it.
    EXPECT_EQ(Int("AIFunction_LimitViewRange(0)"), 0);
    EXPECT_EQ(a->nFlags & (1 << 5), 1 << 5) << "unlimited";
    EXPECT_EQ(Int("AIFunction_LimitViewRange(1)"), 0);
    EXPECT_EQ(a->nFlags & (1 << 5), 0);
    // Only the low byte of 257 is kept, and that byte is 1.
    EXPECT_EQ(Int("AIFunction_SetInvulnerability(257)"), 1);
    EXPECT_EQ(a->isInvulnerable, 1) << "the low byte";
    // SetInstantDeath stores the inverse of its argument: 0 sets isInstantDeathOff and 1 clears
    // it.
    EXPECT_EQ(Int("AIFunction_SetInstantDeath(0)"), 1);
    EXPECT_EQ(a->isInstantDeathOff, 1);
    EXPECT_EQ(Int("AIFunction_SetInstantDeath(1)"), 1);
    EXPECT_EQ(a->isInstantDeathOff, 0);
    Int("AIFunction_SetStandActionAnimation(\"crouch_look\")");
    EXPECT_STREQ(a->zStandAnim, "crouch_look");
    // A 40-character name is cut to its first 31 characters.
    Int("AIFunction_SetStandActionAnimation(\"" + std::string(40, 'x') + "\")");
    EXPECT_EQ(std::string(a->zStandAnim), std::string(31, 'x')) << "cut to the buffer";
    Int("AIFunction_SetGunnerID(42)");
    EXPECT_EQ(Int("AIFunction_GetGunnerID()"), 42);
    // Gunner status is 0 for an id that no task has, and also for kGraphID, whose task is not a
    // mounted gun.
    EXPECT_EQ(Int("AIFunction_GetGunnerStatus()"), 0) << "no task has the id";
    Int("AIFunction_SetGunnerID(" + std::to_string(kGraphID) + ")");
    EXPECT_EQ(Int("AIFunction_GetGunnerStatus()"), 0) << "the task is no mounted gun";
    EXPECT_EQ(Int("AIFunction_HasSeenDeadFriendlyBefore()"), 0);
    a->nFlags |= HUMANAI_FLAG_SEEN_DEAD_FRIENDLY;
    // Once the seen-dead-friendly flag is set, the function answers 2 rather than 1.
    EXPECT_EQ(Int("AIFunction_HasSeenDeadFriendlyBefore()"), 2);
    EXPECT_EQ(Int("AIFunction_HasTarget()"), 0);
}

TEST_F(HumanAIScriptTest, HearingFactorIsClampedAndViewConesConvertWithoutBounds) {
    QTask* agent = Started();
    HumanAI* a = A(agent);
    InScript in(agent, AIEVENT_ALERT);
    const struct {
        const char* text;
        const double* field;
        double expected;
    } cases[] = {
        {"AIFunction_SetViewLength(10.0)", &a->tPrimaryCone.fLength, 10 * M},
        {"AIFunction_SetViewAlpha(120.0)", &a->tPrimaryCone.fAlpha, 120 * kDegree},
        {"AIFunction_SetViewGamma(-30.0)", &a->tPrimaryCone.fGamma, -30 * kDegree},
        {"AIFunction_SetSecondaryViewLength(2.5)", &a->tSecondaryCone.fLength, 2.5 * M},
        {"AIFunction_SetSecondaryViewAlpha(200.0)", &a->tSecondaryCone.fAlpha, 200 * kDegree},
        {"AIFunction_SetSecondaryViewGamma(90.0)", &a->tSecondaryCone.fGamma, 90 * kDegree},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Int(c.text), 1) << c.text;
        EXPECT_DOUBLE_EQ(*c.field, c.expected) << c.text;
    }
    // Two arguments still answer 1, but the primary length keeps its 10 M.
    EXPECT_EQ(Int("AIFunction_SetViewLength(1.0, 2.0)"), 1);
    EXPECT_DOUBLE_EQ(a->tPrimaryCone.fLength, 10 * M) << "a wrong count changes nothing";
    // The hearing factor is clamped into 0 to 1: 2.0 becomes 1, -0.5 becomes 0, and 0.25 is kept
    // as given.
    for (const auto& [text, factor] : {std::pair{"2.0", 1.0f}, {"-0.5", 0.0f}, {"0.25", 0.25f}}) {
        Int(std::string("AIFunction_SetHearingRangeFactor(") + text + ")");
        EXPECT_FLOAT_EQ(a->fHearingFactor, factor) << text;
    }
}

// ---- Tuning ----

TEST_F(HumanAIScriptTest, TuningSettersConvertAndClampIntoTheAgentsUnits) {
    QTask* agent = Started();
    HumanAISettings& s = A(agent)->tSettings;
    InScript in(agent, AIEVENT_ALERT);
    const struct {
        const char* text;
        const float* field;
        float expected;
    } cases[] = {
        {"AIFunction_SetCombatViewCone1Alpha(120.0)", &s.fCombatView1Alpha, REAL32_PI_HALF},
        {"AIFunction_SetIdleViewCone2Alpha(-10.0)", &s.fIdleView2Alpha, 0.0f},
        {"AIFunction_SetIdleViewCone1Alpha(30.0)", &s.fIdleView1Alpha, float(30 * kDegree)},
        {"AIFunction_SetInvestigateViewCone1Alpha(120.0)", &s.fInvView1Alpha, float(120 * kDegree)},
        {"AIFunction_SetCombatViewCone2Length(10.0)", &s.fCombatView2Length, float(10 * M)},
        {"AIFunction_SetMinRangeAccuracy(0.0)", &s.fMinRangeAccuracy, 0.01f},
        {"AIFunction_SetMedRangeAccuracy(150.0)", &s.fMedRangeAccuracy, 1.0f},
        {"AIFunction_SetMaxRangeAccuracy(0.0)", &s.fMaxRangeAccuracy, 0.0f},
        {"AIFunction_SetAccuracyMedRange(0.0)", &s.fAccuracyMedRange, 1.0f},
        {"AIFunction_SetPercentageFiredPerBurst(25.0)", &s.fPercentFiredPerBurst, 0.25f},
        {"AIFunction_SetTrackingTimeout(2.0)", &s.fMaxTrackingTime, 60.0f},
        {"AIFunction_SetTrackingMaxDistance(3.0)", &s.fMaxTrackingDist, float(3 * M)},
        {"AIFunction_SetCloseCombatDamage(35.0)", &s.fCloseCombatDamage, 35.0f},
        {"AIFunction_SetAnimSpeedFactor(3.0)", &s.fAnimSpeed, 3.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Int(c.text), 1) << c.text;
        EXPECT_FLOAT_EQ(*c.field, c.expected) << c.text;
    }
}

TEST_F(HumanAIScriptTest, AccuracySettersRecomputeTheirFactors) {
    QTask* agent = Started();
    HumanAISettings& s = A(agent)->tSettings;
    InScript in(agent, AIEVENT_ALERT);
    // Sets the minimum accuracy to 0.5, the medium accuracy to 0.1 and the medium range to 50 M,
    // all through the setters' own conversions.
    Int("AIFunction_SetMinRangeAccuracy(50.0) + AIFunction_SetMedRangeAccuracy(10.0) + "
        "AIFunction_SetAccuracyMedRange(50.0)");
    // Factor 2 is set to a marker value first, so the check below shows that setting the maximum
    // range rewrites it.
    s.fAccuracyFactor2 = -1.0f;
    Int("AIFunction_SetAccuracyMaxRange(100.0)");
    // Factor 1 covers range 0 up to the medium range, going from the minimum accuracy to the
    // medium one. Factor 2 covers the medium range up to the maximum range, going from the medium
    // accuracy to the maximum one.
    EXPECT_FLOAT_EQ(s.fAccuracyFactor1, HumanAIConfig_CalculateAccuracyFactor(0.5f, 0.1f, 0.0f, float(50 * M)));
    const float second = HumanAIConfig_CalculateAccuracyFactor(0.1f, s.fMaxRangeAccuracy, float(50 * M),
                                                               float(100 * M));
    EXPECT_FLOAT_EQ(s.fAccuracyFactor2, second);
    // A marker in factor 1 shows that the maximum accuracy setter leaves that factor alone.
    s.fAccuracyFactor1 = -1.0f;
    Int("AIFunction_SetMaxRangeAccuracy(5.0)");
    EXPECT_FLOAT_EQ(s.fAccuracyFactor1, -1.0f) << "the maximum touches only the second factor";
    EXPECT_FLOAT_EQ(s.fAccuracyFactor2,
                    HumanAIConfig_CalculateAccuracyFactor(0.1f, 0.05f, float(50 * M), float(100 * M)));
}

TEST_F(HumanAIScriptTest, ScriptHitPointsBecomeTheBodysMaximumDamageUndivided) {
    QTask* agent = Started();
    InScript in(agent, AIEVENT_ALERT);
    // The hit points are stored as given and copied unchanged into the body's vMaxDamage.
    EXPECT_EQ(Int("AIFunction_SetHitPoints(100)"), 1);
    EXPECT_FLOAT_EQ(A(agent)->tSettings.fHitPoints, 100.0f);
    EXPECT_FLOAT_EQ(Human_Get(HumanAI_GetBody(agent))->Damage.vMaxDamage, 100.0f);
    // A wrong argument count answers 1 but keeps the 100 already stored.
    EXPECT_EQ(Int("AIFunction_SetHitPoints(1, 2)"), 1);
    EXPECT_FLOAT_EQ(A(agent)->tSettings.fHitPoints, 100.0f);
}

// ---- Alarm actions ----

TEST_F(HumanAIScriptTest, RemovingAlarmActionsPopsThoseWithTheAlarmRank) {
    // Putting ALARMON at index 2 of the fixture's rank list gives it rank 2 once the agent starts.
    ranks_.insert(ranks_.begin() + 2, AIEVENT_ALARMON);  // rank 2
    QTask* agent = Started();
    ASSERT_EQ(HumanAI_GetEventPriority(agent, AIEVENT_ALARMON), 2);
    // Only actions whose priority equals the alarm rank 2 are removed. The action whose priority
    // is the kind's own value rather than its rank stays, and so does the one with priority 0.
    const int32_t priorities[] = {2, AIEVENT_ALARMON, 2, 0};
    const char* tags[] = {"alarm1", "rank7", "alarm2", "dead"};
    for (int32_t i = 0; i < 4; ++i)
        List_AddTail(&A(agent)->tActionStack, &Item(agent, tags[i], priorities[i], AIACTIONFLAG_PUSHABLE)->tNode);
    InScript in(agent, AIEVENT_ALARMOFF);
    EXPECT_EQ(Int("AIFunction_RemoveAlarmActions()"), 1);
    EXPECT_EQ(StackTags(agent), (std::vector<std::string>{"rank7", "dead"}));
}

TEST_F(HumanAIScriptTest, WithoutAnAlarmRankNoActionIsRemoved) {
    QTask* agent = Started();
    // ALARMON has no rank here, so even an action with priority 2 stays on the stack.
    List_AddTail(&A(agent)->tActionStack, &Item(agent, "walk", 2)->tNode);
    InScript in(agent, AIEVENT_ALARMOFF);
    EXPECT_EQ(Int("AIFunction_RemoveAlarmActions()"), 1);
    EXPECT_EQ(StackTags(agent), std::vector<std::string>{"walk"});
}

// ---- Backup ----

TEST_F(HumanAIScriptTest, ABackupCallWarnsTeamMatesInRangeAboutTheFirstDetectedObject) {
    constexpr int32_t kMateID = 125;
    constexpr int32_t kFarMateID = 126;
    // Ranking BACKUP_REQUEST lets the agents' queues for that kind be checked below.
    ranks_.push_back(AIEVENT_BACKUP_REQUEST);
    WriteScript(kMateID, "Test_Run();\n");
    WriteScript(kFarMateID, "Test_Run();\n");
    QTask* agent = Started();
    // The mate stands at 8 m and the far mate at 30 m along x, with the enemy 10 m along y. Their
    // distances to the enemy are about 12.8 m and 31.6 m, so at range 20 the event reaches the
    // mate and the caller, who is 10 m away, but not the far mate.
    QTask* mate = Started(kMateID, {8 * M, 0, 0});
    QTask* farMate = Started(kFarMateID, {30 * M, 0, 0});
    QTask* enemy = Body({0, 10 * M, 0}, 1);
    InScript in(agent, AIEVENT_ENEMYDETECTION);
    // With nothing detected the call still answers 1 and sends nothing.
    EXPECT_EQ(Int("AIAction_CallForBackup(20.0)"), 1) << "an empty detection list";
    AIDetection* detection = &A(agent)->tDetection;
    ASSERT_NE(AIDetection_NewListItem(detection, &detection->tOtherTeamList, enemy), nullptr);
    EXPECT_EQ(Int("AIAction_CallForBackup(20.0)"), 1);
    // The mate's event names the enemy as related and the caller's body as source, and it carries
    // the enemy's position.
    const auto* event = reinterpret_cast<const HumanAIEvent*>(List_First(&A(mate)->atEventQueue[AIEVENT_BACKUP_REQUEST]));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(QReference_GetQTask(event->ptRelated), enemy);
    EXPECT_EQ(QReference_GetQTask(event->ptSource), HumanAI_GetBody(agent));
    EXPECT_DOUBLE_EQ(event->vPosition.y, 10 * M);
    EXPECT_TRUE(List_IsEmpty(&A(farMate)->atEventQueue[AIEVENT_BACKUP_REQUEST])) << "over 20 m from the enemy";
    EXPECT_FALSE(List_IsEmpty(&A(agent)->atEventQueue[AIEVENT_BACKUP_REQUEST])) << "the caller is not left out";
    QTask_Delete(enemy);
    // Once the enemy is deleted, its detection entry no longer resolves and the call answers 0.
    EXPECT_EQ(Int("AIAction_CallForBackup(20.0)"), 0) << "the detected object is gone";
}

// ---- Default handling ----

TEST_F(HumanAIScriptTest, TheDefaultHandlerRunsTheDefaultScriptAndStopsEndlessNesting) {
    // The counter is static so the lambda without captures can reach it. It is reset here because
    // a static keeps its value between repeated runs of the test.
    static int32_t s_runs = 0;
    s_runs = 0;
    Script_RegisterFunction(
        "Test_Count", [](ScriptContext, ScriptArgs*) { return ScriptValue{++s_runs, 0.0, ""}; }, 0, 0);
    // The default script counts itself and then calls the default handler again, so it keeps
    // nesting until the handler refuses.
    vaq2test::WriteFile(dir_.file("defaultloop.qsc"), "Test_Count();\nAIFunction_DefaultHandler();\n");
    ASSERT_EQ(Script_Compile("LOCAL:defaultloop.qsc"), 1);
    Script* loop = Script_New("LOCAL:defaultloop.qsc");
    ASSERT_NE(loop, nullptr);
    QTask* agent = Started();
    // The looping script is swapped in and the original is restored after the scope closes, so the
    // InScript globals are back in place first.
    Script* const original = HumanAI_t.ptDefaultScript;
    HumanAI_t.ptDefaultScript = loop;
    {
        InScript in(agent, AIEVENT_ALERT);
        EXPECT_EQ(Int("AIFunction_DefaultHandler()"), 1);
    }
    HumanAI_t.ptDefaultScript = original;
    Script_Delete(loop);
    Script_RemoveSymbol("Test_Count");
    // Four nested runs are counted and the fifth is refused, which raises the single warning.
    EXPECT_EQ(s_runs, 4) << "four nested runs, then refused";
    EXPECT_EQ(warnings_.size(), 1u);
}

}  // namespace
