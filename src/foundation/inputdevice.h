// Device records of the platform's input layer: the key-state table, the
// joypads and the mouse. Nothing fills them on the server, so they stay zero.
#pragma once
#include <cstdint>

// Key codes the keyboard layer keeps a state byte for.
constexpr int32_t KEYBOARD_NUM_KEY_CODES = 512;
// Bit of a key's state byte that is set while the key is down.
constexpr uint8_t KEYBOARD_KEY_DOWN = 0x80;
// One joypad per input port.
constexpr int32_t JOYPAD_NUM_JOYPADS = 4;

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
extern Joypad Joypad_atJoypad[JOYPAD_NUM_JOYPADS];
extern Mouse Mouse_tMouse;
