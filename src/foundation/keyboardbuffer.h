// The process-wide queue of typed key codes. One consumer reads it at a time:
// acquiring pushes a handle and empties the queue, and only the handle on top
// reads. Producers put keys with the global handle 0.
#pragma once
#include <cstdint>

constexpr int32_t KEYBOARDBUFFER_SIZE = 256;
constexpr int32_t KEYBOARDBUFFER_STACK_SIZE = 16;
// What Acquire returns when the owner stack is full; no call accepts it.
constexpr int32_t KEYBOARDBUFFER_NO_HANDLE = -1;

struct KeyboardBuffer {
    int32_t nCount;
    int32_t nCapacity;
    int32_t anKey[KEYBOARDBUFFER_SIZE];  // oldest first
};

void KeyboardBuffer_Open();
void KeyboardBuffer_Close();
void KeyboardBuffer_Init(KeyboardBuffer* buffer);
int32_t KeyboardBuffer_GetGlobalHandle();
int32_t KeyboardBuffer_Acquire();
// Returns whether any holder remains.
int32_t KeyboardBuffer_Release(int32_t handle);
int32_t KeyboardBuffer_IsAcquired();
void KeyboardBuffer_PutChar(int32_t handle, int32_t key);
// The oldest key, or 0 when empty or when the handle is not on top.
int32_t KeyboardBuffer_GetChar(int32_t handle);
void KeyboardBuffer_UnGetChar(int32_t handle, int32_t key);
