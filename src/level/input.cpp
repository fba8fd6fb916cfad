/*
 * Runs one Input per update: it shifts current buttons to previous, lets the handler fill the new
 * state, and derives pressed edges and hold counts. Module setup creates or deletes the "GetInput"
 * task event, and helpers convert between button ids and masks.
 */
#include "level/input.h"

#include <cstring>

#include "level/inputport.h"

namespace {
QTaskEvent Input_eGetInputQTaskEvent = QTASK_EVENT_NULL;
}  // namespace

void Input_Open() { Input_eGetInputQTaskEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GetInput"); }

void Input_Close() {
    // Guarded, so Close without Open or a second Close deletes nothing.
    if (Input_eGetInputQTaskEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(Input_eGetInputQTaskEvent);
    Input_eGetInputQTaskEvent = QTASK_EVENT_NULL;
}

QTaskEvent Input_GetGetInputQTaskEvent() { return Input_eGetInputQTaskEvent; }

void Input_Init(Input* input, InputHandlerFn handler) {
    std::memset(input, 0, sizeof(*input));
    input->pfHandler = handler;
}

void Input_Run(Input* input, void* context) {
    // The previous mask must be saved before the handler overwrites current, or no edges could be
    // found.
    input->uiPrevious = input->uiCurrent;
    if (input->pfHandler) input->pfHandler(input, context);
    // Bits down now but up last update: previous 0b0110 and current 0b0011 give pressed 0b0001.
    input->uiPressed = input->uiCurrent & ~input->uiPrevious;
    const uint64_t current = input->uiCurrent;
    for (int32_t i = 0; i < INPUT_NUM_BUTTONS; ++i) {
        int16_t& hold = input->anHold[i];
        // Counts on past 32767 by wrapping, as a 16-bit counter does.
        hold = ((current >> i) & 1u) ? static_cast<int16_t>(static_cast<uint16_t>(hold) + 1u) : int16_t{0};
    }
}

void Input_InputHandlerPort0(Input* input, void* /*context*/) {
    const Input& port = InputPort_atInputPort[0].tInput;
    // Copies port 0's Input as it stood after its own last run, so this handler sees port 0's
    // state from that run.
    std::memcpy(input->afAxis, port.afAxis, sizeof(input->afAxis));
    input->uiCurrent = port.uiCurrent;
}

uint64_t Input_GetButtonFromButtonID(int32_t id) {
    return id >= 0 && id < INPUT_NUM_BUTTONS ? uint64_t{1} << id : 0;
}

// The compiler builtin is undefined for 0, hence the check; mask 0b1000 gives 3, and mask 0b1010
// gives 1.
int32_t Input_GetButtonIDFromButton(uint64_t mask) { return mask ? __builtin_ctzll(mask) : -1; }
