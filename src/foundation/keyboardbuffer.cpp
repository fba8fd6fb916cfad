/*
 * Keeps one key queue and a stack of holder handles: slot i holds i while holder i is live and -1
 * once it is released below the top. Only the top handle reads, and handle 0 counts as the top
 * while nobody holds the queue. Producers write with handle 0 whoever holds it.
 */
#include "foundation/keyboardbuffer.h"

#include <cstring>

#include "foundation/ldebug.h"

namespace {

constexpr int32_t KEYBOARDBUFFER_RELEASED = -1;

KeyboardBuffer KeyboardBuffer_tKeyboardBuffer;
int32_t KeyboardBuffer_anStack[KEYBOARDBUFFER_STACK_SIZE];
int32_t KeyboardBuffer_nSP = 0;

bool IsTop(int32_t handle) { return handle == KeyboardBuffer_nSP; }

}  // namespace

void KeyboardBuffer_Open() {
    KeyboardBuffer_Init(&KeyboardBuffer_tKeyboardBuffer);
    KeyboardBuffer_nSP = 0;
    // Slot 0 keeps 0, never -1, so the popping loop in Release stops at the bottom.
    KeyboardBuffer_anStack[0] = 0;
}

void KeyboardBuffer_Close() {}

void KeyboardBuffer_Init(KeyboardBuffer* buffer) {
    std::memset(buffer, 0, sizeof *buffer);
    buffer->nCapacity = KEYBOARDBUFFER_SIZE;
}

int32_t KeyboardBuffer_GetGlobalHandle() { return 0; }

int32_t KeyboardBuffer_Acquire() {
    // Slot 0 belongs to the global handle, so at most 15 holders fit.
    if (KeyboardBuffer_nSP >= KEYBOARDBUFFER_STACK_SIZE - 1) {
        LDebug_Warning("KeyboardBuffer_Acquire: more than %d holders, keys not given.", KEYBOARDBUFFER_STACK_SIZE - 1);
        return KEYBOARDBUFFER_NO_HANDLE;
    }
    ++KeyboardBuffer_nSP;
    KeyboardBuffer_anStack[KeyboardBuffer_nSP] = KeyboardBuffer_nSP;
    // A new holder starts with an empty queue, not with keys typed for the last one.
    KeyboardBuffer_tKeyboardBuffer.nCount = 0;
    return KeyboardBuffer_nSP;
}

int32_t KeyboardBuffer_Release(int32_t handle) {
    // The global handle, handles never given and handles already released are ignored.
    if (handle <= 0 || handle > KeyboardBuffer_nSP || KeyboardBuffer_anStack[handle] == KEYBOARDBUFFER_RELEASED)
        return KeyboardBuffer_IsAcquired();
    // Example: with holders 1, 2 and 3, releasing 2 marks slot 2 with -1; releasing 3 then pops
    // past it down to 1.
    if (IsTop(handle)) {
        do {
            --KeyboardBuffer_nSP;
        } while (KeyboardBuffer_anStack[KeyboardBuffer_nSP] == KEYBOARDBUFFER_RELEASED);
    } else {
        KeyboardBuffer_anStack[handle] = KEYBOARDBUFFER_RELEASED;
    }
    return KeyboardBuffer_IsAcquired();
}

int32_t KeyboardBuffer_IsAcquired() { return KeyboardBuffer_nSP > 0; }

void KeyboardBuffer_PutChar(int32_t handle, int32_t key) {
    KeyboardBuffer& b = KeyboardBuffer_tKeyboardBuffer;
    if ((handle == 0 || IsTop(handle)) && b.nCount < b.nCapacity) b.anKey[b.nCount++] = key;
}

int32_t KeyboardBuffer_GetChar(int32_t handle) {
    KeyboardBuffer& b = KeyboardBuffer_tKeyboardBuffer;
    // Handle 0 passes IsTop only while nobody holds the queue.
    if (!IsTop(handle) || b.nCount == 0) return 0;
    const int32_t key = b.anKey[0];
    std::memmove(b.anKey, b.anKey + 1, static_cast<size_t>(b.nCount - 1) * sizeof b.anKey[0]);
    --b.nCount;
    return key;
}

void KeyboardBuffer_UnGetChar(int32_t handle, int32_t key) {
    KeyboardBuffer& b = KeyboardBuffer_tKeyboardBuffer;
    if (!IsTop(handle) || b.nCount >= b.nCapacity) return;
    std::memmove(b.anKey + 1, b.anKey, static_cast<size_t>(b.nCount) * sizeof b.anKey[0]);
    b.anKey[0] = key;
    ++b.nCount;
}
