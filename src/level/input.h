// Input buttons: four axes and 64 buttons with pressed edges, the buttons of
// the update before and per-button hold counters, filled by a handler.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t INPUT_NUM_AXES = 4;
constexpr int32_t INPUT_NUM_BUTTONS = 64;

struct Input;
// Fills the input's current buttons and axes at each update.
using InputHandlerFn = void (*)(Input* input, void* context);

struct Input {
    InputHandlerFn pfHandler;  // may be null
    float afAxis[INPUT_NUM_AXES];
    uint64_t uiPressed;   // went down at the last update
    uint64_t uiPrevious;  // the buttons of the update before the last
    uint64_t uiCurrent;   // the buttons of the last update
    // Consecutive updates each button has been down, 0 while up; wraps at 16 bits.
    int16_t anHold[INPUT_NUM_BUTTONS];
};

void Input_Open();
void Input_Close();

// Stores the handler; axes, masks and counters become zero.
void Input_Init(Input* input, InputHandlerFn handler);
// One update: previous := current, the handler fills current and the axes,
// then the pressed edges and the hold counters follow.
void Input_Run(Input* input, void* context);
// A handler that copies input port 0's axes and current buttons.
void Input_InputHandlerPort0(Input* input, void* context);

// The mask of button id (0..63), else 0.
uint64_t Input_GetButtonFromButtonID(int32_t id);
// The lowest set button, -1 for an empty mask.
int32_t Input_GetButtonIDFromButton(uint64_t mask);

// The task event "GetInput", offered to types that supply input.
QTaskEvent Input_GetGetInputQTaskEvent();
