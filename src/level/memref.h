// Pointer-to-index registry: small, stable indices for pointers. Indices are
// never reused; entry 0 is the null entry.
#pragma once
#include <cstdint>

struct MemRefEntry {
    void* pMemory;
    int32_t isInUse;
};

void MemRef_ReAlloc(int32_t n);
int32_t MemRef_Register(void* pointer);
// 1 and the index of the first entry from 1 up holding the pointer, else 0.
int32_t MemRef_IsRegistered(int32_t* index, const void* pointer);
void MemRef_Remove(const void* pointer);
// The pointer of an entry; null outside the used entries.
void* MemRef_GetMemory(int32_t index);
// Empties the registry; the null entry stays, indexes start at 1 again.
void MemRef_Init();
int32_t MemRef_GetMaxMemRefs();

void MemRef_Open();
void MemRef_Close();
