/*
 * Builds each input port's buttons from a remap table of keyboard, joypad and mouse bindings. It
 * also adds device analog axes to axes that the buttons ramp. A task type created in
 * InputPort_Open runs every port in use on each run event. RunPorts sets InputPort_eCurrentPort
 * before each Input_Run because InputPort_InputHandler finds its port only through that global.
 * Configure a port with InputPort_Init, then mark it in use; InputPort_InitPlayerPort does both
 * for port 0.
 */
#include "level/inputport.h"

#include <cstring>

#include "foundation/ldebug.h"

InputPort InputPort_atInputPort[INPUTPORT_NUM_PORTS];
// Written by RunPorts and read by InputPort_InputHandler, so a handler call outside RunPorts uses
// whichever port ran last.
int32_t InputPort_eCurrentPort = 0;

namespace {

QTaskType InputPort_eQTaskType = QTASK_TYPE_UNDEFINED;

bool IsDown(const RemapButton& binding, int32_t port) {
    switch (binding.eDevice) {
        case INPUTPORT_DEVICE_KEYBOARD:
            // A code outside the key-state table (such as a key without a code) is never down.
            return binding.iCode >= 0 && binding.iCode < KEYBOARD_NUM_KEY_CODES &&
                   (Keyboard_tKeyboard.abyKey[binding.iCode] & KEYBOARD_KEY_DOWN) != 0;
        case INPUTPORT_DEVICE_JOYPAD:
            // Joypad and mouse codes are bit masks, where any shared bit counts as down; the
            // joypad read is the one with the port's index.
            return (Joypad_atJoypad[port].uiButtons & static_cast<uint32_t>(binding.iCode)) != 0;
        case INPUTPORT_DEVICE_MOUSE:
            return (Mouse_tMouse.uiButtons & static_cast<uint32_t>(binding.iCode)) != 0;
        default:
            return false;
    }
}

// One step of v toward the target, not past it.
float Approach(float v, float target, float step) {
    // For example, Approach(0.9, 1.0, 0.25) gives 1.0 rather than 1.15.
    if (v < target) {
        v += step;
        if (v > target) v = target;
    } else if (v > target) {
        v -= step;
        if (v < target) v = target;
    }
    return v;
}

float Clamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

// With limit 1 and step 0.25, holding the positive button gives 0.25, 0.5, 0.75, then stays at
// 1.0. Releasing it with return 0.5 then gives 0.5, then 0.
void RampAxis(InputPort& port, int32_t axis, uint64_t buttons, int32_t negative, int32_t positive) {
    float& v = port.afEmulatedAxis[axis];
    const float limit = port.afAxisLimit[axis];
    if (buttons & Input_GetButtonFromButtonID(negative)) v = Approach(v, -limit, port.afAxisStep[axis]);
    else if (buttons & Input_GetButtonFromButtonID(positive)) v = Approach(v, limit, port.afAxisStep[axis]);
    else v = Approach(v, 0.0f, port.afAxisReturn[axis]);
}

void RunPorts(QTask* task) {
    for (int32_t i = 0; i < INPUTPORT_NUM_PORTS; ++i) {
        if (!InputPort_atInputPort[i].isInUse) continue;
        InputPort_eCurrentPort = i;
        Input_Run(&InputPort_atInputPort[i].tInput, task);
    }
}

}  // namespace

void InputPort_Open() {
    // The type carries no data beyond the base QTask.
    InputPort_eQTaskType = QTask_NewQTaskType("InputPort", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(InputPort_eQTaskType, QTASK_EVENT_RUN, InputPort_RunHandler);
    // Cleared after the type exists, so every port starts not in use with zero settings.
    std::memset(InputPort_atInputPort, 0, sizeof(InputPort_atInputPort));
    InputPort_eCurrentPort = 0;
}

void InputPort_Close() {
    if (InputPort_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(InputPort_eQTaskType);
    InputPort_eQTaskType = QTASK_TYPE_UNDEFINED;
    // Only the in-use flags are cleared; the settings and the remap table pointer remain.
    for (InputPort& port : InputPort_atInputPort) port.isInUse = 0;
}

QTask* InputPort_New(QTask* parent) { return QTask_NewFn(parent, InputPort_eQTaskType, nullptr); }

void InputPort_Init(int32_t port, int32_t nRemapButtons, const RemapButton* remapButtons, int32_t analogSource,
                    float limit0, float step0, float return0, float limit1, float step1, float return1,
                    float limit2, float step2, float return2, float limit3, float step3, float return3) {
    if (port < 0 || port >= INPUTPORT_NUM_PORTS) {
        LDebug_Warning("InputPort: no port %d.", port);
        return;
    }
    InputPort& p = InputPort_atInputPort[port];
    // The table is kept by pointer, so it must stay valid while the port runs.
    p.ptRemapButton = remapButtons;
    // A null table or a non-positive count gives 0 bindings, so the handler's loop does nothing.
    p.nRemapButtons = remapButtons && nRemapButtons > 0 ? nRemapButtons : 0;
    p.eAnalogSource = analogSource;
    const float rates[INPUT_NUM_AXES][3] = {
        {limit0, step0, return0}, {limit1, step1, return1}, {limit2, step2, return2}, {limit3, step3, return3}};
    for (int32_t axis = 0; axis < INPUT_NUM_AXES; ++axis) {
        p.afEmulatedAxis[axis] = 0.0f;
        p.afAxisLimit[axis] = rates[axis][0];
        p.afAxisStep[axis] = rates[axis][1];
        p.afAxisReturn[axis] = rates[axis][2];
    }
    // Resets the port's Input but does not mark the port in use.
    Input_Init(&p.tInput, InputPort_InputHandler);
}

int32_t InputPort_InitPlayerPort(const InputPortAxisRates rates[INPUT_NUM_AXES]) {
    // Without a keyboard, port 0 is left untouched and 0 is returned.
    if (!Keyboard_tKeyboard.isPresent) return 0;
    const int32_t analogSource = Mouse_tMouse.isPresent ? INPUTPORT_DEVICE_MOUSE : 0;
    InputPort_Init(0, Config_GetActivePlayerNumRemapButtons(), Config_GetActivePlayerRemapButtonTable(), analogSource,
                   rates[0].fLimit, rates[0].fStep, rates[0].fReturn, rates[1].fLimit, rates[1].fStep,
                   rates[1].fReturn, rates[2].fLimit, rates[2].fStep, rates[2].fReturn, rates[3].fLimit,
                   rates[3].fStep, rates[3].fReturn);
    InputPort_atInputPort[0].isInUse = 1;
    return 1;
}

void* InputPort_RunHandler(QTask* task) {
    RunPorts(task);
    return nullptr;
}

void InputPort_Update(QTask* task) { RunPorts(task); }

void InputPort_InputHandler(Input* input, void* /*context*/) {
    // The port comes from the global, not from input.
    const int32_t index = InputPort_eCurrentPort;
    if (index < 0 || index >= INPUTPORT_NUM_PORTS) return;
    InputPort& port = InputPort_atInputPort[index];

    uint64_t buttons = 0;
    for (int32_t i = 0; i < port.nRemapButtons; ++i) {
        const RemapButton& binding = port.ptRemapButton[i];
        if (IsDown(binding, index))
            buttons |= (static_cast<uint64_t>(binding.uiButtonHigh) << 32) | binding.uiButtonLow;
    }

    float analog[INPUT_NUM_AXES] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (port.eAnalogSource == INPUTPORT_DEVICE_JOYPAD) {
        const Joypad& pad = Joypad_atJoypad[index];
        analog[0] = pad.fX;
        analog[1] = pad.fY;
        analog[2] = pad.fThird;
        analog[3] = pad.fFourth;
    } else if (port.eAnalogSource == INPUTPORT_DEVICE_MOUSE) {
        analog[0] = Mouse_tMouse.fX;
        analog[1] = Mouse_tMouse.fY;
    }

    // The negative button wins when both are down; axes 2 and 3 have no buttons.
    RampAxis(port, 0, buttons, INPUTPORT_AXIS0_NEGATIVE_BUTTON, INPUTPORT_AXIS0_POSITIVE_BUTTON);
    RampAxis(port, 1, buttons, INPUTPORT_AXIS1_NEGATIVE_BUTTON, INPUTPORT_AXIS1_POSITIVE_BUTTON);

    // For example, a mouse fX of 0.8 plus an emulated 0.5 clamps to 1.0. Axis 2 clamps to 0..1 and
    // axis 3 is passed through unclamped.
    input->afAxis[0] = Clamp(analog[0] + port.afEmulatedAxis[0], -1.0f, 1.0f);
    input->afAxis[1] = Clamp(analog[1] + port.afEmulatedAxis[1], -1.0f, 1.0f);
    input->afAxis[2] = Clamp(analog[2] + port.afEmulatedAxis[2], 0.0f, 1.0f);
    input->afAxis[3] = analog[3] + port.afEmulatedAxis[3];
    input->uiCurrent = buttons;
}
