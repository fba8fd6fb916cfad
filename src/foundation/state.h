// Generic state machine: runs an object's current state function once per call
// and, before it, watches the signal word for timed sequences of signal
// patterns (a double tap, for instance), reporting which sequence completed.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct State;

// State and exit-state functions get the machine and its owner.
using StateFn = int32_t (*)(State* state, void* context);
// Called at the start of every run; it updates (and returns) the signal word.
using StateSignalFn = uint32_t (*)(State* state, void* context);

constexpr int32_t STATE_MAX_SEQUENCES = 20;

struct StateSequenceStep {
    int32_t eMode;  // non-zero: every bit of the mask set; 0: no bit of it set
    uint8_t nTimeOut;  // runs allowed before the next step must match
    uint32_t bMask;
};

struct StateSequence {
    uint8_t nSteps;
    const StateSequenceStep* ptStep;
};

struct StateSequenceWork {
    uint8_t nStep;
    uint8_t nCountDown;
};

// Embedded in its owner; needs no deletion. The owner changes state by calling
// the exit-state function of the state it leaves and setting nStateState and
// pfState together.
struct State {
    StateSignalFn pfStateSignal;
    const StateFn* apfState;
    const StateFn* apfExitState;
    uint32_t bStateSignal;
    int32_t nStatePreviousState;  // kept by the owner
    int32_t nStateState;
    StateFn pfState;
    int32_t nStateSequence;
    int32_t nStateCompletedSequence;  // set by the last run, -1 when none
    const StateSequence* ptStateSequence;
    StateSequenceWork atStateSequenceWork[STATE_MAX_SEQUENCES];
};

void State_Open();
void State_Close();
QTaskEvent State_GetGetStateQTaskEvent();

void State_Init(State* state, StateSignalFn signal, const StateFn* states, const StateFn* exitStates,
                int32_t initialState, int32_t nSequences, const StateSequence* sequences);
// One run: signal handler, sequences, then the current state function, whose
// result it returns.
int32_t State_Run(State* state, void* context);
