#include "foundation/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "qtask_fixture.h"

namespace {

constexpr uint32_t A = 0x1;
constexpr uint32_t B = 0x2;
constexpr uint32_t C = 0x4;
constexpr uint32_t F = 0x200;

// The owner: its signal handler copies the owner's input into the signal word
// (as the player's handler rebuilds it from input channels), and every call is
// traced.
struct Owner {
    uint32_t bInput = 0;
    std::vector<std::string> trace;
};

uint32_t CopyInput(State* state, void* context) {
    auto* owner = static_cast<Owner*>(context);
    owner->trace.push_back("signal");
    state->bStateSignal = owner->bInput;
    return state->bStateSignal;
}

// Leaves the word to the test, which sets it before each run.
uint32_t KeepSignal(State* state, void* context) {
    static_cast<Owner*>(context)->trace.push_back("signal");
    return state->bStateSignal;
}

int32_t StateZero(State*, void* context) {
    static_cast<Owner*>(context)->trace.push_back("state 0");
    return 100;
}

int32_t StateOne(State*, void* context) {
    static_cast<Owner*>(context)->trace.push_back("state 1");
    return 101;
}

const StateFn States[] = {StateZero, StateOne};
const StateFn ExitStates[] = {nullptr, nullptr};

using Strings = std::vector<std::string>;

// Runs the machine once per entry of `signals` (the word as it stands before
// each run) and returns the completed sequence of each run.
std::vector<int32_t> RunSignals(State* state, Owner* owner, const std::vector<uint32_t>& signals) {
    std::vector<int32_t> completed;
    for (uint32_t signal : signals) {
        state->bStateSignal = signal;
        State_Run(state, owner);
        completed.push_back(state->nStateCompletedSequence);
    }
    return completed;
}

// Runs of a signal list in which a sequence completed.
std::vector<int32_t> CompletionRuns(const std::vector<int32_t>& completed) {
    std::vector<int32_t> runs;
    for (size_t i = 0; i < completed.size(); ++i)
        if (completed[i] != -1) runs.push_back(static_cast<int32_t>(i));
    return runs;
}

TEST(State, InitFillsTheRecordWithoutCallingTheState) {
    State state;
    std::memset(&state, 0xAB, sizeof state);
    const StateSequenceStep steps[] = {{1, 0, A}};
    const StateSequence sequences[] = {{1, steps}};
    State_Init(&state, KeepSignal, States, ExitStates, 1, 1, sequences);
    EXPECT_EQ(state.pfStateSignal, KeepSignal);
    EXPECT_EQ(state.apfState, States);
    EXPECT_EQ(state.apfExitState, ExitStates);
    EXPECT_EQ(state.bStateSignal, 0u);
    EXPECT_EQ(state.nStatePreviousState, -1);
    EXPECT_EQ(state.nStateState, 1);
    EXPECT_EQ(state.pfState, StateOne);
    EXPECT_EQ(state.nStateSequence, 1);
    EXPECT_EQ(state.nStateCompletedSequence, -1);
    EXPECT_EQ(state.ptStateSequence, sequences);
    for (const StateSequenceWork& work : state.atStateSequenceWork) {
        EXPECT_EQ(work.nStep, 0);
        EXPECT_EQ(work.nCountDown, 0);
    }
}

// With no sequences a run is the signal handler, then the current state
// function, whose result it returns; the owner's state change takes effect at
// the next run.
TEST(State, RunWithoutSequencesCallsHandlerThenState) {
    State state;
    Owner owner;
    State_Init(&state, CopyInput, States, ExitStates, 0, 0, nullptr);
    owner.bInput = A | C;
    EXPECT_EQ(State_Run(&state, &owner), 100);
    EXPECT_EQ(state.bStateSignal, A | C);
    EXPECT_EQ(state.nStateCompletedSequence, -1);
    state.nStatePreviousState = state.nStateState;
    state.nStateState = 1;
    state.pfState = state.apfState[1];
    EXPECT_EQ(State_Run(&state, &owner), 101);
    EXPECT_EQ(owner.trace, (Strings{"signal", "state 0", "signal", "state 1"}));
}

// A state table entry may be empty; such a state does nothing.
TEST(State, RunOfAnEmptyStateReturnsZero) {
    const StateFn states[] = {nullptr};
    State state;
    Owner owner;
    State_Init(&state, KeepSignal, states, nullptr, 0, 0, nullptr);
    EXPECT_EQ(State_Run(&state, &owner), 0);
    EXPECT_EQ(owner.trace, (Strings{"signal"}));
}

// Three patterns, each to follow the previous within five runs.
const StateSequenceStep ThreeSteps[] = {{1, 0, A}, {1, 5, B}, {1, 5, C}};
// The player's double tap: press, release, press, release, each within six runs.
const StateSequenceStep DoubleTap[] = {{1, 0, F}, {0, 6, F}, {1, 6, F}, {0, 6, F}};

struct SequenceCase {
    const char* zName;
    const StateSequenceStep* ptSteps;
    uint8_t nSteps;
    std::vector<uint32_t> signals;
    std::vector<int32_t> completedRuns;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.zName; }

class StateSequenceRun : public testing::TestWithParam<SequenceCase> {};

TEST_P(StateSequenceRun, CompletesOnlyInTime) {
    const SequenceCase& c = GetParam();
    const StateSequence sequences[] = {{c.nSteps, c.ptSteps}};
    State state;
    Owner owner;
    State_Init(&state, KeepSignal, States, ExitStates, 0, 1, sequences);
    const std::vector<int32_t> completed = RunSignals(&state, &owner, c.signals);
    EXPECT_EQ(CompletionRuns(completed), c.completedRuns);
    for (int32_t run : CompletionRuns(completed)) EXPECT_EQ(completed[run], 0);
}

INSTANTIATE_TEST_SUITE_P(
    State, StateSequenceRun,
    testing::Values(
        SequenceCase{"NextRunThenThreeLater", ThreeSteps, 3, {A, B, 0, 0, C}, {4}},
        SequenceCase{"ThirdOnTheLastAllowedRun", ThreeSteps, 3, {A, B, 0, 0, 0, 0, C}, {6}},
        SequenceCase{"FiveRunsWithoutMatchStartOver", ThreeSteps, 3, {A, B, 0, 0, 0, 0, 0, C}, {}},
        SequenceCase{"SecondTooLate", ThreeSteps, 3, {A, 0, 0, 0, 0, 0, B, C}, {}},
        SequenceCase{"StartsOverAndCompletes", ThreeSteps, 3, {A, 0, 0, 0, 0, 0, A, B, C}, {8}},
        SequenceCase{"CompletesAgainAfterCompleting", ThreeSteps, 3, {A, B, C, A, B, C}, {2, 5}},
        SequenceCase{"PatternsTogetherAdvanceOneStepPerRun", ThreeSteps, 3, {A | B | C, A | B | C, A | B | C}, {2}},
        SequenceCase{"DoubleTap", DoubleTap, 4, {F, 0, F, 0}, {3}},
        SequenceCase{"SlowDoubleTap", DoubleTap, 4, {F, 0, 0, 0, 0, 0, 0, 0, F, 0}, {}},
        SequenceCase{"HeldIsNoTap", DoubleTap, 4, {F, F, F, F, F, F, F, F, F}, {}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.zName); });

// One-step sequences complete in every run in which their pattern matches.
TEST(State, StepPatternMatching) {
    const struct {
        int32_t eMode;
        uint32_t bMask;
        uint32_t bSignal;
        bool isMatch;
    } cases[] = {
        {1, A | B, A | B, true},  {1, A | B, A | B | C, true}, {1, A | B, A, false}, {1, 0, 0, true},
        {7, A | B, A | B, true},  {0, A | B, C, true},         {0, A | B, B, false}, {0, 0, 0, true},
        {0, 0, 0xFFFFFFFF, true},
    };
    for (const auto& c : cases) {
        const StateSequenceStep steps[] = {{c.eMode, 5, c.bMask}};
        const StateSequence sequences[] = {{1, steps}};
        State state;
        Owner owner;
        State_Init(&state, KeepSignal, States, ExitStates, 0, 1, sequences);
        const std::vector<int32_t> expected(3, c.isMatch ? 0 : -1);
        EXPECT_EQ(RunSignals(&state, &owner, {c.bSignal, c.bSignal, c.bSignal}), expected)
            << "mode " << c.eMode << " mask " << c.bMask << " signal " << c.bSignal;
    }
}

// Sequences see the word as it stood before the run: what the signal handler
// sets is seen one run later, and what the owner set between runs is seen
// even when the handler clears it.
TEST(State, SequencesSeeTheSignalsOfThePreviousRun) {
    const StateSequenceStep steps[] = {{1, 0, A}};
    const StateSequence sequences[] = {{1, steps}};
    State state;
    Owner owner;
    State_Init(&state, CopyInput, States, ExitStates, 0, 1, sequences);
    owner.bInput = A;
    State_Run(&state, &owner);
    EXPECT_EQ(state.nStateCompletedSequence, -1);
    owner.bInput = 0;
    State_Run(&state, &owner);
    EXPECT_EQ(state.nStateCompletedSequence, 0);
    State_Run(&state, &owner);
    EXPECT_EQ(state.nStateCompletedSequence, -1);
    state.bStateSignal = A;  // set by the owner between runs
    State_Run(&state, &owner);
    EXPECT_EQ(state.nStateCompletedSequence, 0);
}

// When several complete in one run the last in table order is reported, and
// each sequence keeps its own progress.
TEST(State, LastCompletedSequenceIsReported) {
    const StateSequenceStep always[] = {{0, 0, 0}};
    const StateSequenceStep onA[] = {{1, 0, A}};
    const StateSequenceStep neverSet[] = {{1, 0, 0x80000000}};
    const StateSequence sequences[] = {{3, ThreeSteps}, {1, onA}, {1, always}, {1, neverSet}};
    State state;
    Owner owner;
    State_Init(&state, KeepSignal, States, ExitStates, 0, 4, sequences);
    EXPECT_EQ(RunSignals(&state, &owner, {A, B, C}), (std::vector<int32_t>{2, 2, 2}));
    const StateSequence reordered[] = {{1, always}, {1, onA}, {3, ThreeSteps}};
    State_Init(&state, KeepSignal, States, ExitStates, 0, 3, reordered);
    EXPECT_EQ(RunSignals(&state, &owner, {A, B, C, 0}), (std::vector<int32_t>{1, 0, 2, 0}));
}

// A later step with timeout 0 must match in the very next run.
TEST(State, ZeroTimeoutAllowsNoRunWithoutMatch) {
    const StateSequenceStep steps[] = {{1, 0, A}, {1, 0, B}};
    const StateSequence sequences[] = {{2, steps}};
    State state;
    Owner owner;
    State_Init(&state, KeepSignal, States, ExitStates, 0, 1, sequences);
    EXPECT_EQ(CompletionRuns(RunSignals(&state, &owner, {A, B})), (std::vector<int32_t>{1}));
    EXPECT_EQ(CompletionRuns(RunSignals(&state, &owner, {A, 0, B})), (std::vector<int32_t>{}));
    EXPECT_EQ(state.atStateSequenceWork[0].nStep, 0);
}

// A sequence without steps never completes and does not disturb the others.
TEST(State, SequenceWithoutStepsNeverCompletes) {
    const StateSequenceStep onA[] = {{1, 0, A}};
    const StateSequence sequences[] = {{0, nullptr}, {1, onA}};
    State state;
    Owner owner;
    State_Init(&state, KeepSignal, States, ExitStates, 0, 2, sequences);
    EXPECT_EQ(RunSignals(&state, &owner, {0, A, 0xFFFFFFFF}), (std::vector<int32_t>{-1, 1, 1}));
}

TEST(StateDeathTest, InitRefusesMoreSequencesThanTheRecordHolds) {
    const StateSequenceStep onA[] = {{1, 0, A}};
    StateSequence sequences[STATE_MAX_SEQUENCES + 1];
    for (StateSequence& s : sequences) s = {1, onA};
    State state;
    // The full record is accepted.
    State_Init(&state, KeepSignal, States, ExitStates, 0, STATE_MAX_SEQUENCES, sequences);
    Owner owner;
    EXPECT_EQ(RunSignals(&state, &owner, {A}), (std::vector<int32_t>{STATE_MAX_SEQUENCES - 1}));
    const int32_t refused[] = {STATE_MAX_SEQUENCES + 1, -1};
    for (int32_t n : refused)
        EXPECT_EXIT(State_Init(&state, KeepSignal, States, ExitStates, 0, n, sequences),
                    testing::ExitedWithCode(1), "Fatal error:\n\nState machine with -?[0-9]+ sequences");
    EXPECT_EXIT(State_Init(&state, KeepSignal, States, ExitStates, 0, 1, nullptr), testing::ExitedWithCode(1),
                "State machine with 1 sequences");
}

TEST_F(QTaskTest, StateGetStateEventExistsWhileOpen) {
    EXPECT_EQ(State_GetGetStateQTaskEvent(), QTASK_EVENT_NULL);
    State_Open();
    QTaskEvent event = State_GetGetStateQTaskEvent();
    ASSERT_NE(event, QTASK_EVENT_NULL);
    EXPECT_STREQ(QTask_GetQTaskEventName(event), "GetState");
    EXPECT_EQ(QTask_QTaskEventHasContext(event), 1);
    State_Close();
    EXPECT_EQ(State_GetGetStateQTaskEvent(), QTASK_EVENT_NULL);
}

}  // namespace
