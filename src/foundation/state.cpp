/*
 * Runs embedded state machines. State_Init fills a State with its function tables and clears all
 * sequence progress. Each State_Run calls the signal handler, then moves every signal sequence
 * forward against the signal word read before that call, then runs the current state function.
 * Open and Close create and delete one shared "GetState" QTask event for callers to fetch.
 */
#include "foundation/state.h"

#include "foundation/ldebug.h"

namespace {

QTaskEvent State_eGetStateQTaskEvent = QTASK_EVENT_NULL;

// Progress of a sequence that is waiting for its first step, so no countdown is running.
constexpr StateSequenceWork NotStarted{0, 0};

}  // namespace

void State_Open() { State_eGetStateQTaskEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GetState"); }

void State_Close() {
    if (State_eGetStateQTaskEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(State_eGetStateQTaskEvent);
    State_eGetStateQTaskEvent = QTASK_EVENT_NULL;
}

QTaskEvent State_GetGetStateQTaskEvent() { return State_eGetStateQTaskEvent; }

void State_Init(State* state, StateSignalFn signal, const StateFn* states, const StateFn* exitStates,
                int32_t initialState, int32_t nSequences, const StateSequence* sequences) {
    // The progress array has room for a fixed number of sequences.
    if (nSequences < 0 || nSequences > STATE_MAX_SEQUENCES || (nSequences > 0 && !sequences))
        LDebug_Fatal("State machine with %d sequences (at most %d)", nSequences, STATE_MAX_SEQUENCES);
    state->pfStateSignal = signal;
    state->apfState = states;
    state->apfExitState = exitStates;
    state->bStateSignal = 0;
    state->nStatePreviousState = -1;
    state->nStateState = initialState;
    // Without a state table there is no state function, and State_Run returns 0.
    state->pfState = states ? states[initialState] : nullptr;
    state->nStateSequence = nSequences;
    state->nStateCompletedSequence = -1;
    state->ptStateSequence = sequences;
    for (StateSequenceWork& work : state->atStateSequenceWork) work = NotStarted;
}

int32_t State_Run(State* state, void* context) {
    // Sequences see the signals set since the previous run, not this run's.
    const uint32_t bSignal = state->bStateSignal;
    if (state->pfStateSignal) state->pfStateSignal(state, context);
    state->nStateCompletedSequence = -1;
    for (int32_t i = 0; i < state->nStateSequence; ++i) {
        const StateSequence& sequence = state->ptStateSequence[i];
        StateSequenceWork& work = state->atStateSequenceWork[i];
        if (work.nStep >= sequence.nSteps) {  // a sequence without steps never matches
            work = NotStarted;
            continue;
        }
        const StateSequenceStep& step = sequence.ptStep[work.nStep];
        const uint32_t bSet = bSignal & step.bMask;
        // With mask 0x3, a non-zero eMode matches only when bits 0 and 1 are both set. An eMode of
        // 0 matches only when neither bit is set.
        const bool isMatch = step.eMode ? bSet == step.bMask : bSet == 0;
        if (isMatch) {
            ++work.nStep;
            // A finished sequence resets so it can start again. When several finish in one run,
            // the highest index is reported.
            if (work.nStep == sequence.nSteps) {
                state->nStateCompletedSequence = i;
                work = NotStarted;
            } else {
                // The countdown belongs to the step now awaited. A timeout of 3 allows two runs
                // without a match and resets on the third. Timeouts of 1 and 0 reset on the first
                // miss.
                work.nCountDown = sequence.ptStep[work.nStep].nTimeOut;
            }
        } else if (work.nStep > 0) {
            // A step with timeout 0 allows no run without a match.
            if (work.nCountDown <= 1)
                work = NotStarted;
            else
                --work.nCountDown;
        }
    }
    return state->pfState ? state->pfState(state, context) : 0;
}
