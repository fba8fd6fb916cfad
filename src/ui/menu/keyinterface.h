// The ring of typed keys that the menus and the chat input read: characters
// as positive codes, navigation and editing keys as small negative codes.
#pragma once
#include <cstdint>

constexpr int32_t KEYINTERFACE_SLOTS = 32;
constexpr int32_t KEYINTERFACE_LEFT = -1;
constexpr int32_t KEYINTERFACE_RIGHT = -2;
constexpr int32_t KEYINTERFACE_UP = -3;
constexpr int32_t KEYINTERFACE_DOWN = -4;
constexpr int32_t KEYINTERFACE_BACKSPACE = -5;
constexpr int32_t KEYINTERFACE_DELETE = -6;
constexpr int32_t KEYINTERFACE_ENTER = -7;
constexpr int32_t KEYINTERFACE_ESCAPE = -8;
constexpr int32_t KEYINTERFACE_HOME = -9;
constexpr int32_t KEYINTERFACE_END = -10;
constexpr int32_t KEYINTERFACE_TAB = -11;

// Empties the ring and marks it open; the freeze-Escape flag is cleared.
void KeyInterface_Open();
// Marks the ring closed; pending keys stay.
void KeyInterface_Close();
void KeyInterface_FlushBuffer();
// Stores the key while fewer than 31 are pending; otherwise it is dropped.
void KeyInterface_AddKeyToBuffer(int32_t key);
// The oldest pending key, or 0 when none is pending.
int32_t KeyInterface_GetAsciiCode();
int32_t KeyInterface_IsCharacterInBuffer();
void KeyInterface_FreezeEscape();
