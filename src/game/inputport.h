// Input ports: each turns the devices' state into one Input record through its
// bindings, with two digitally ramped axes. Port 0 is the player's.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "game/config.h"
#include "game/input.h"

constexpr int32_t INPUTPORT_NUM_PORTS = 4;
// Key codes the keyboard layer keeps a state byte for.
constexpr int32_t KEYBOARD_NUM_KEY_CODES = 512;
// Bit of a key's state byte that is set while the key is down.
constexpr uint8_t KEYBOARD_KEY_DOWN = 0x80;
// The digital buttons that ramp axis 0 (4 negative, 5 positive) and axis 1 (6, 7).
constexpr int32_t INPUTPORT_AXIS0_NEGATIVE_BUTTON = 4;
constexpr int32_t INPUTPORT_AXIS0_POSITIVE_BUTTON = 5;
constexpr int32_t INPUTPORT_AXIS1_NEGATIVE_BUTTON = 6;
constexpr int32_t INPUTPORT_AXIS1_POSITIVE_BUTTON = 7;

// Device records of the platform's input layer. Nothing fills them on the
// server, so they stay zero.
struct Keyboard {
    uint8_t byReserved;
    uint8_t isPresent;
    uint8_t abyKey[KEYBOARD_NUM_KEY_CODES];  // byte 2 + code
};
static_assert(sizeof(Keyboard) == 2 + KEYBOARD_NUM_KEY_CODES);

struct Joypad {
    float fX;
    float fY;
    float fThird;
    float fFourth;
    uint32_t uiButtons;
};

struct Mouse {
    uint8_t isPresent;
    float fX;  // horizontal movement
    float fY;  // vertical movement
    uint32_t uiButtons;  // bit 0 button 1 .. bit 7 button 8, 0x100 wheel up, 0x200 wheel down
};

extern Keyboard Keyboard_tKeyboard;
extern Joypad Joypad_atJoypad[INPUTPORT_NUM_PORTS];
extern Mouse Mouse_tMouse;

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
