/*
 * Maps pointers to small integer indices through one global, growable array of entries.
 * MemRef_Register appends a pointer and returns its slot, MemRef_GetMemory reads a slot back, and
 * MemRef_IsRegistered finds a pointer by a linear scan. Slot 0 is kept as a null entry, so valid
 * indices start at 1. MemRef_Open allocates 1024 slots; if Open was skipped, Register allocates on
 * first use, and the array grows by MemRef_nReAllocMemRefs slots whenever it is full.
 */
#include "level/memref.h"

#include <cstring>

#include "foundation/memory.h"

MemRefEntry* MemRef_patMemoryReference = nullptr;
int32_t MemRef_nMemRefsUsed = 0;
int32_t MemRef_nMaxMemRefs = 0;
int32_t MemRef_nReAllocMemRefs = 256;

void MemRef_ReAlloc(int32_t n) {
    if (n < 1) n = 1;
    auto* entries = static_cast<MemRefEntry*>(Mem_Alloc(sizeof(MemRefEntry) * static_cast<size_t>(n)));
    std::memset(entries, 0, sizeof(MemRefEntry) * static_cast<size_t>(n));
    if (MemRef_patMemoryReference && MemRef_nMemRefsUsed > 0) {
        // Shrinking below the used count drops the highest entries; e.g. 300 used and n = 200
        // keeps slots 0..199.
        const int32_t keep = MemRef_nMemRefsUsed < n ? MemRef_nMemRefsUsed : n;
        std::memcpy(entries, MemRef_patMemoryReference, sizeof(MemRefEntry) * static_cast<size_t>(keep));
        MemRef_nMemRefsUsed = keep;
    } else {
        entries[0] = MemRefEntry{nullptr, 0};
        MemRef_nMemRefsUsed = 1;
    }
    if (MemRef_patMemoryReference) Mem_DeAlloc(MemRef_patMemoryReference);
    MemRef_patMemoryReference = entries;
    MemRef_nMaxMemRefs = n;
}

int32_t MemRef_Register(void* pointer) {
    if (!MemRef_patMemoryReference) MemRef_ReAlloc(MemRef_nReAllocMemRefs);
    // A full array grows by one step: 1024 used of 1024 reallocates to 1280 slots, copying all
    // 1024.
    if (MemRef_nMemRefsUsed >= MemRef_nMaxMemRefs) MemRef_ReAlloc(MemRef_nMaxMemRefs + MemRef_nReAllocMemRefs);
    const int32_t index = MemRef_nMemRefsUsed++;
    MemRef_patMemoryReference[index] = MemRefEntry{pointer, 1};
    return index;
}

int32_t MemRef_IsRegistered(int32_t* index, const void* pointer) {
    if (!MemRef_patMemoryReference) return 0;
    // The scan starts past the null slot; a pointer registered twice has two slots, and the lower
    // index is reported.
    for (int32_t i = 1; i < MemRef_nMemRefsUsed; ++i)
        if (MemRef_patMemoryReference[i].pMemory == pointer) {
            if (index) *index = i;
            return 1;
        }
    return 0;
}

void MemRef_Remove(const void* pointer) {
    int32_t index = 0;
    if (MemRef_IsRegistered(&index, pointer)) MemRef_patMemoryReference[index].isInUse = 0;
}

void* MemRef_GetMemory(int32_t index) {
    if (!MemRef_patMemoryReference || index < 1 || index >= MemRef_nMemRefsUsed) return nullptr;
    return MemRef_patMemoryReference[index].pMemory;
}

void MemRef_Init() {
    // Entry 0 stays the null entry, so no pointer is ever handed index 0.
    if (MemRef_patMemoryReference) MemRef_patMemoryReference[0] = MemRefEntry{nullptr, 0};
    MemRef_nMemRefsUsed = MemRef_patMemoryReference ? 1 : 0;
}

int32_t MemRef_GetMaxMemRefs() { return MemRef_nMaxMemRefs; }

void MemRef_Open() {
    MemRef_nReAllocMemRefs = 256;
    MemRef_ReAlloc(1024);
}

void MemRef_Close() {
    if (MemRef_patMemoryReference) Mem_DeAlloc(MemRef_patMemoryReference);
    MemRef_patMemoryReference = nullptr;
    MemRef_nMemRefsUsed = 0;
    MemRef_nMaxMemRefs = 0;
}
