// Input ports: each turns the devices' state into one Input record through its
// bindings, with two digitally ramped axes. Port 0 is the player's.
#pragma once
#include <cstdint>

#include "foundation/inputdevice.h"
#include "foundation/qtask.h"
#include "level/configinput.h"
#include "level/input.h"

constexpr int32_t INPUTPORT_NUM_PORTS = 4;
static_assert(INPUTPORT_NUM_PORTS == JOYPAD_NUM_JOYPADS);
// The digital buttons that ramp axis 0 (4 negative, 5 positive) and axis 1 (6, 7).
constexpr int32_t INPUTPORT_AXIS0_NEGATIVE_BUTTON = 4;
constexpr int32_t INPUTPORT_AXIS0_POSITIVE_BUTTON = 5;
constexpr int32_t INPUTPORT_AXIS1_NEGATIVE_BUTTON = 6;
constexpr int32_t INPUTPORT_AXIS1_POSITIVE_BUTTON = 7;

struct InputPort {
    int32_t isInUse;
    int32_t nRemapButtons;
    const RemapButton* ptRemapButton;  // the caller's table; not owned
    int32_t eAnalogSource;  // INPUTPORT_DEVICE_JOYPAD, INPUTPORT_DEVICE_MOUSE, else none
    float afEmulatedAxis[INPUT_NUM_AXES];
    float afAxisLimit[INPUT_NUM_AXES];
    float afAxisStep[INPUT_NUM_AXES];
    float afAxisReturn[INPUT_NUM_AXES];
    Input tInput;
};

extern InputPort InputPort_atInputPort[INPUTPORT_NUM_PORTS];
// The port being updated; read by the ports' input handler.
extern int32_t InputPort_eCurrentPort;

// The ramp of one axis: the value it moves toward while its button is held,
// the change per update while held, and the change back toward 0 while not.
struct InputPortAxisRates {
    float fLimit;
    float fStep;
    float fReturn;
};

void InputPort_Open();
void InputPort_Close();

// Creates an "InputPort" task under the parent.
QTask* InputPort_New(QTask* parent);

// Stores the bindings, the analog source and the rates of axis 0..3 in turn;
// the ramped values start at 0. Does not mark the port in use. A port outside
// 0..3 is refused with a warning.
void InputPort_Init(int32_t port, int32_t nRemapButtons, const RemapButton* remapButtons, int32_t analogSource,
                    float limit0, float step0, float return0, float limit1, float step1, float return1,
                    float limit2, float step2, float return2, float limit3, float step3, float return3);
// Sets up port 0 with the active profile's bindings and marks it in use, only
// when a keyboard is reported; the mouse drives the analog axes when one is
// reported. Returns whether the port was set up.
int32_t InputPort_InitPlayerPort(const InputPortAxisRates rates[INPUT_NUM_AXES]);

// Both update every port in use, in order, with the task as context: the run
// handler once per logic tick, InputPort_Update before a draw pass.
void* InputPort_RunHandler(QTask* task);
void InputPort_Update(QTask* task);

// The handler of every port: the bound buttons, the analog and ramped axes.
void InputPort_InputHandler(Input* input, void* context);
