// Input ports: bindings tested against the device records, the ramped digital
// axes, the analog sources and clamps, the port task, and the player's port.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/heap_fixture.h"
#include "foundation/ldebug.h"
#include "game/config.h"
#include "game/flow.h"
#include "level/inputport.h"
#include "script/script.h"

namespace {

// Splits a button's 64-bit mask into its low and high 32-bit words. Button 40, for example, gives
// low 0 and high 1 << 8.
RemapButton Bind(int32_t button, int32_t device, int32_t code) {
    const uint64_t mask = Input_GetButtonFromButtonID(button);
    return RemapButton{static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32), device, code};
}

// The keyboard, joypad and mouse records are globals, so each test zeroes them to keep earlier
// presses from leaking in.
void ClearDevices() {
    std::memset(&Keyboard_tKeyboard, 0, sizeof(Keyboard_tKeyboard));
    std::memset(Joypad_atJoypad, 0, sizeof(Joypad_atJoypad));
    std::memset(&Mouse_tMouse, 0, sizeof(Mouse_tMouse));
}

// A key counts as down when bit 7 of its state byte is set.
void PressKey(int32_t code, bool down) { Keyboard_tKeyboard.abyKey[code] = down ? 0x80 : 0; }

// The task system and the port module around each test, the devices cleared.
class InputPortTest : public HeapTest {
protected:
    // Modules open in dependency order, Script then QTask then Input then InputPort, and close in
    // reverse.
    void SetUp() override {
        HeapTest::SetUp();
        ClearDevices();
        Script_Open();
        QTask_Open();
        Input_Open();
        InputPort_Open();
    }
    void TearDown() override {
        InputPort_Close();
        Input_Close();
        QTask_Close();
        Script_Close();
        ClearDevices();
        HeapTest::TearDown();
    }
    // Port p with the bindings, one set of rates for every axis, in use.
    void UsePort(int32_t p, const std::vector<RemapButton>& b, int32_t source = 0, float limit = 0.1f,
               float step = 1.1f / 30.0f, float ret = 1.1f / 30.0f) {
        // The bindings are kept in the fixture because the port keeps their address, so they must
        // stay alive as long as the port uses them.
        bindings = b;
        // Each of the four axes takes limit, step and return in that order, and all four get the
        // same values here.
        InputPort_Init(p, static_cast<int32_t>(bindings.size()), bindings.data(), source, limit, step, ret, limit,
                       step, ret, limit, step, ret, limit, step, ret);
        // Ports not marked in use are skipped by the update.
        InputPort_atInputPort[p].isInUse = 1;
    }
    static const Input& In(int32_t p = 0) { return InputPort_atInputPort[p].tInput; }
    // Updates every port in use with no task, then reads port 0's current buttons.
    static uint64_t Update() {
        InputPort_Update(nullptr);
        return In().uiCurrent;
    }
    std::vector<RemapButton> bindings;
};

TEST_F(InputPortTest, AKeyIsDownByBit7OfItsStateByte) {
    UsePort(0, {Bind(17, INPUTPORT_DEVICE_KEYBOARD, 0x41)});
    auto* bytes = reinterpret_cast<uint8_t*>(&Keyboard_tKeyboard);
    EXPECT_EQ(Update(), 0u);
    // 0x7F has every bit but 7 set and still reads as up.
    bytes[0x43] = 0x7F;  // every bit but 7
    EXPECT_EQ(Update(), 0u);
    bytes[0x43] = 0x80;
    EXPECT_EQ(Update(), 1ull << 17);
    EXPECT_EQ(In().uiPressed, 1ull << 17);
    bytes[0x43] = 0;
    EXPECT_EQ(Update(), 0u);
}

// Two keys bound to one button are ORed together. A joypad code matches any button bit it shares,
// and only port 0's joypad counts for port 0. Devices 0 and 7 are never down, and key codes
// outside the table are never down either.
TEST_F(InputPortTest, BindingsOfEachDevice) {
    UsePort(0, {Bind(1, INPUTPORT_DEVICE_KEYBOARD, 'A'), Bind(1, INPUTPORT_DEVICE_KEYBOARD, 'B'),
              Bind(40, INPUTPORT_DEVICE_JOYPAD, 0x6), Bind(19, INPUTPORT_DEVICE_MOUSE, 0x100),
              Bind(20, 0, 'A'), Bind(21, 7, 'A'),
              Bind(22, INPUTPORT_DEVICE_KEYBOARD, -1), Bind(23, INPUTPORT_DEVICE_KEYBOARD, 0x3FFFFFFF),
              Bind(24, INPUTPORT_DEVICE_KEYBOARD, KEYBOARD_NUM_KEY_CODES)});
    struct Row {
        const char* what;
        void (*set)();
        uint64_t buttons;
    };
    const Row rows[] = {
        {"nothing", [] {}, 0},
        {"either of two keys", [] { PressKey('A', true); }, 1ull << 1},
        {"the other key", [] { PressKey('B', true); }, 1ull << 1},
        {"both keys", [] { PressKey('A', true); PressKey('B', true); }, 1ull << 1},
        {"joypad bit in common", [] { Joypad_atJoypad[0].uiButtons = 0x4; }, 1ull << 40},
        {"joypad of another port", [] { Joypad_atJoypad[1].uiButtons = 0x6; }, 0},
        {"joypad no bit in common", [] { Joypad_atJoypad[0].uiButtons = 0x9; }, 0},
        {"mouse wheel", [] { Mouse_tMouse.uiButtons = 0x300; }, 1ull << 19},
        {"mouse other button", [] { Mouse_tMouse.uiButtons = 0x1; }, 0},
        // Codes outside the key-state table are never down.
        {"every key down", [] { std::memset(Keyboard_tKeyboard.abyKey, 0xFF, KEYBOARD_NUM_KEY_CODES); },
         1ull << 1},
    };
    // Devices are cleared before each row, so the rows are independent.
    for (const Row& r : rows) {
        ClearDevices();
        r.set();
        EXPECT_EQ(Update(), r.buttons) << r.what;
    }
}

// The expected ramp is computed with the same float operations in the running
// rounding mode, not from decimal literals.
TEST_F(InputPortTest, HoldingAndReleasingAButtonRampsItsAxis) {
    // The ramp is checked under two rounding modes. `volatile` keeps the expected sums from being
    // folded at compile time under the default mode.
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        const int saved = std::fegetround();
        std::fesetround(mode);
        volatile float s = 1.1f / 30.0f;
        volatile float limit = 0.1f;
        const float one = s;
        const float two = one + s;
        const float down1 = limit - s;
        const float down2 = down1 - s;
        UsePort(0, {Bind(5, INPUTPORT_DEVICE_KEYBOARD, 'D')}, 0, limit, s, s);
        PressKey('D', true);
        // A step of about 0.0367 climbs to 0.0367, then 0.0733. The next step would give 0.11,
        // over the 0.1 limit, so it clamps to the limit.
        const float held[] = {one, two, limit, limit};
        for (float expected : held) {
            Update();
            EXPECT_EQ(InputPort_atInputPort[0].afEmulatedAxis[0], expected) << "mode " << mode;
            EXPECT_EQ(In().afAxis[0], expected);
            EXPECT_EQ(In().afAxis[1], 0.0f);
        }
        PressKey('D', false);
        // On release the axis goes 0.1 - s, then minus s again, then stops at 0 instead of going
        // below it.
        const float released[] = {down1, down2, 0.0f};
        for (float expected : released) {
            Update();
            EXPECT_EQ(In().afAxis[0], expected) << "mode " << mode;
        }
        std::fesetround(saved);
    }
}

// As the checks show, buttons 5 and 4 drive axis 0 toward plus and minus, and button 7 drives axis
// 1. With a step of 1/300, the 0.25 limit takes 75 updates, so 200 is enough to settle.
TEST_F(InputPortTest, MenuRatesRampEachAxisToItsOwnLimitAndTheNegativeButtonWins) {
    const float fine = 1.0f / 300.0f;
    bindings = {Bind(5, INPUTPORT_DEVICE_KEYBOARD, 'R'), Bind(7, INPUTPORT_DEVICE_KEYBOARD, 'U'),
                Bind(4, INPUTPORT_DEVICE_KEYBOARD, 'L')};
    InputPort_Init(0, 3, bindings.data(), 0, 0.05f, fine, fine, 0.25f, fine, fine, 0.05f, fine, fine, 0.25f, fine,
                   fine);
    InputPort_atInputPort[0].isInUse = 1;
    PressKey('R', true);
    PressKey('U', true);
    for (int i = 0; i < 200; ++i) Update();
    EXPECT_EQ(In().afAxis[0], 0.05f);
    EXPECT_EQ(In().afAxis[1], 0.25f);
    EXPECT_EQ(In().afAxis[2], 0.0f);
    EXPECT_EQ(In().afAxis[3], 0.0f);
    // Both buttons of axis 0 down: toward the negative limit.
    PressKey('L', true);
    for (int i = 0; i < 200; ++i) Update();
    EXPECT_EQ(In().afAxis[0], -0.05f);
}

// The mouse gives axes 0 and 1, clamped to [-1, 1]. For the joypad, the rows show the first two
// values clamped to [-1, 1], the third to [0, 1] and the fourth passed through. No source, or an
// unknown one, gives zero.
TEST_F(InputPortTest, AnalogSourcesAndClamps) {
    struct Row {
        const char* what;
        int32_t source;
        Joypad pad;
        float mouseX, mouseY;
        float axes[4];
    };
    const Row rows[] = {
        {"mouse beyond the range", INPUTPORT_DEVICE_MOUSE, {}, 3.0f, -2.0f, {1.0f, -1.0f, 0.0f, 0.0f}},
        {"joypad", INPUTPORT_DEVICE_JOYPAD, {0.5f, -0.25f, -0.5f, 7.5f, 0}, 3.0f, 0, {0.5f, -0.25f, 0.0f, 7.5f}},
        {"joypad third above one", INPUTPORT_DEVICE_JOYPAD, {-4.0f, 0, 2.0f, -9.0f, 0}, 0, 0,
         {-1.0f, 0.0f, 1.0f, -9.0f}},
        {"no source", 0, {1, 1, 1, 1, 0}, 1.0f, 1.0f, {0, 0, 0, 0}},
        {"unknown source", 1, {1, 1, 1, 1, 0}, 1.0f, 1.0f, {0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        UsePort(0, {}, r.source);
        Joypad_atJoypad[0] = r.pad;
        Mouse_tMouse.fX = r.mouseX;
        Mouse_tMouse.fY = r.mouseY;
        Update();
        for (int a = 0; a < 4; ++a) EXPECT_EQ(In().afAxis[a], r.axes[a]) << r.what << " axis " << a;
    }
    // A ramped axis adds to the analog value before the clamp.
    UsePort(0, {Bind(7, INPUTPORT_DEVICE_KEYBOARD, 'U')}, INPUTPORT_DEVICE_MOUSE, 0.5f, 0.5f, 0.5f);
    Mouse_tMouse.fY = 0.75f;
    PressKey('U', true);
    Update();
    EXPECT_EQ(In().afAxis[1], 1.0f);
    Mouse_tMouse.fY = -0.75f;
    Update();
    EXPECT_EQ(In().afAxis[1], -0.25f);
}

// A Run on the port task updates each port in use from its own joypad index.
// InputPort_eCurrentPort is left at the last port run, here 3.
TEST_F(InputPortTest, TheTaskRunsEachPortInUseWithItsOwnJoypad) {
    QTask* parent = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask* task = InputPort_New(parent);
    ASSERT_NE(task, nullptr);
    EXPECT_STREQ(QTask_GetQTaskTypeName(task->nType), "InputPort");

    std::vector<RemapButton> table = {Bind(9, INPUTPORT_DEVICE_JOYPAD, 0x1)};
    for (int32_t p : {1, 2, 3})
        InputPort_Init(p, 1, table.data(), 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    InputPort_atInputPort[1].isInUse = 1;
    InputPort_atInputPort[3].isInUse = 1;
    Joypad_atJoypad[1].uiButtons = 0;
    Joypad_atJoypad[2].uiButtons = 1;
    Joypad_atJoypad[3].uiButtons = 1;
    QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    EXPECT_EQ(InputPort_atInputPort[1].tInput.uiCurrent, 0u);
    // Joypad 2 is pressed, but port 2 is not in use, so it stays empty.
    EXPECT_EQ(InputPort_atInputPort[2].tInput.uiCurrent, 0u) << "not in use";
    EXPECT_EQ(InputPort_atInputPort[3].tInput.uiCurrent, 1ull << 9);
    EXPECT_EQ(InputPort_eCurrentPort, 3);
    EXPECT_EQ(InputPort_atInputPort[0].tInput.uiCurrent, 0u);
    QTask_Delete(parent);
}

// Ports 4 and -1 are each refused with one warning, and port 3, the last valid slot, is left byte
// for byte as it was.
TEST_F(InputPortTest, ABadPortIsRefused) {
    int32_t warnings = 0;
    // Static so the captureless warning lambda can reach the local count.
    static int32_t* counter;
    counter = &warnings;
    LDebug_SetWarning([](const char*) { ++*counter; });
    const InputPort before = InputPort_atInputPort[3];
    InputPort_Init(4, 0, nullptr, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    InputPort_Init(-1, 0, nullptr, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    LDebug_SetWarning(nullptr);
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(std::memcmp(&before, &InputPort_atInputPort[3], sizeof(before)), 0);
}

// Without a keyboard, the player port is not set up and 0 is returned. With one, port 0 takes the
// active config bindings and the per-axis limit, step and return. The mouse becomes the analog
// source only when present.
TEST_F(InputPortTest, ThePlayerPortNeedsAKeyboard) {
    const InputPortAxisRates rates[4] = {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}, {1, 2, 3}};
    EXPECT_EQ(InputPort_InitPlayerPort(rates), 0);
    EXPECT_EQ(InputPort_atInputPort[0].isInUse, 0);
    EXPECT_EQ(InputPort_atInputPort[0].tInput.pfHandler, nullptr);

    Keyboard_tKeyboard.isPresent = 1;
    for (const uint8_t mouse : {0, 1}) {
        Mouse_tMouse.isPresent = mouse;
        EXPECT_EQ(InputPort_InitPlayerPort(rates), 1);
        const InputPort& p = InputPort_atInputPort[0];
        EXPECT_EQ(p.isInUse, 1);
        EXPECT_EQ(p.eAnalogSource, mouse ? INPUTPORT_DEVICE_MOUSE : 0);
        EXPECT_EQ(p.ptRemapButton, Config_GetActivePlayerRemapButtonTable());
        EXPECT_EQ(p.nRemapButtons, Config_GetActivePlayerNumRemapButtons());
        EXPECT_EQ(p.tInput.pfHandler, &InputPort_InputHandler);
        EXPECT_EQ(p.afAxisLimit[1], 0.4f);
        EXPECT_EQ(p.afAxisStep[2], 0.8f);
        EXPECT_EQ(p.afAxisReturn[3], 3.0f);
    }
}

// The flow on a dedicated server: the port task under the flow, port 0 never
// set up, its record all zero however many updates run.
class InputPortFlowTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ClearDevices();
        ChainFixture::SetUp();
    }
    void TearDown() override {
        ClearDevices();
        ChainFixture::TearDown();
    }
};

// With no keyboard, the flow still creates the port task under its own task but never sets up port
// 0. Neither task runs nor direct updates write to port 0's record.
TEST_F(InputPortFlowTest, ADedicatedServerNeverUsesPort0) {
    Flow_New(nullptr);
    QTask* task = Flow_GetInputPortQTask();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->ptParent, FlowClock_GetQTask());
    EXPECT_STREQ(QTask_GetQTaskTypeName(task->nType), "InputPort");
    EXPECT_EQ(InputPort_atInputPort[0].isInUse, 0);
    for (int i = 0; i < 3; ++i) {
        QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
        InputPort_Update(task);
    }
    Input zero;
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&InputPort_atInputPort[0].tInput, &zero, sizeof(zero)), 0);
    // Deleting the flow's task also removes the port task beneath it.
    QTask_Delete(FlowClock_GetQTask());
}

TEST_F(InputPortFlowTest, WithAKeyboardTheFlowSetsUpPort0) {
    Keyboard_tKeyboard.isPresent = 1;
    Flow_New(nullptr);
    const InputPort& p = InputPort_atInputPort[0];
    EXPECT_EQ(p.isInUse, 1);
    EXPECT_EQ(p.eAnalogSource, 0);
    for (int a = 0; a < 4; ++a) {
        EXPECT_EQ(p.afAxisLimit[a], 0.03f);
        EXPECT_EQ(p.afAxisStep[a], 0.001f);
        EXPECT_EQ(p.afAxisReturn[a], 0.001f);
    }
    QTask_Delete(FlowClock_GetQTask());
}

}  // namespace
