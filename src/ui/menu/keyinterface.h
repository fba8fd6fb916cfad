// The ring of typed keys that the menus and the chat input read: characters
// as positive codes, navigation and editing keys as small negative codes.
#pragma once
#include <cstdint>

// The key codes, KeyInterface_FlushBuffer and KeyInterface_GetAsciiCode, which the chat uses.
#include "multiplayer/menulink.h"

// Empties the ring and marks it open; the freeze-Escape flag is cleared. The
// ring's entries of the link are installed.
void KeyInterface_Open();
// Marks the ring closed; pending keys stay, and stay readable through the link.
void KeyInterface_Close();
// Stores the key while fewer than 31 are pending; otherwise it is dropped.
void KeyInterface_AddKeyToBuffer(int32_t key);
int32_t KeyInterface_IsCharacterInBuffer();
void KeyInterface_FreezeEscape();
