/*
 * Keeps typed keys in one fixed ring: AddKeyToBuffer appends at nRead + nCount, while the link's
 * GetAsciiCode takes from nRead and FlushBuffer empties it. Open installs those two entries and
 * resets the ring.
 */
#include "ui/menu/keyinterface.h"

namespace {

struct KeyInterfaceState {
    int32_t anKey[KEYINTERFACE_SLOTS];
    int32_t nRead;
    int32_t nCount;  // at most KEYINTERFACE_SLOTS - 1
    uint8_t isOpen;
    uint8_t isFreezeEscape;
};

KeyInterfaceState KeyInterface_t{};

void FlushBuffer() {
    KeyInterface_t.nRead = 0;
    KeyInterface_t.nCount = 0;
}

int32_t GetAsciiCode() {
    KeyInterfaceState& k = KeyInterface_t;
    // An empty ring reads as 0.
    if (k.nCount <= 0) return 0;
    const int32_t key = k.anKey[k.nRead];
    k.nRead = (k.nRead + 1) % KEYINTERFACE_SLOTS;
    --k.nCount;
    return key;
}

constexpr KeyInterfaceTable KeyInterface_tTable = {FlushBuffer, GetAsciiCode};

}  // namespace

void KeyInterface_Open() {
    KeyInterface_SetTable(&KeyInterface_tTable);
    KeyInterface_t.nRead = 0;
    KeyInterface_t.nCount = 0;
    KeyInterface_t.isOpen = 1;
    KeyInterface_t.isFreezeEscape = 0;
}

void KeyInterface_Close() { KeyInterface_t.isOpen = 0; }

void KeyInterface_AddKeyToBuffer(int32_t key) {
    KeyInterfaceState& k = KeyInterface_t;
    // One slot always stays free; a full ring drops the new key instead of overwriting an unread
    // one.
    if (k.nCount >= KEYINTERFACE_SLOTS - 1) return;
    k.anKey[(k.nRead + k.nCount) % KEYINTERFACE_SLOTS] = key;
    ++k.nCount;
}

int32_t KeyInterface_IsCharacterInBuffer() { return KeyInterface_t.nCount > 0 ? 1 : 0; }

void KeyInterface_FreezeEscape() { KeyInterface_t.isFreezeEscape = 1; }
