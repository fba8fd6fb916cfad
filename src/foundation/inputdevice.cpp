/*
 * Zero-filled static storage for the keyboard, joypad and mouse records.
 */
#include "foundation/inputdevice.h"

Keyboard Keyboard_tKeyboard;
Joypad Joypad_atJoypad[JOYPAD_NUM_JOYPADS];
Mouse Mouse_tMouse;
