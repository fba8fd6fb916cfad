// Tracked heap: every block is listed so that the heap can report what it holds
// and free everything left at close. New bytes read 0xAB, freed bytes 0xCD.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t MEM_DEFAULT_ALIGNMENT = 8;

void* Mem_AllocFn(size_t size, uint32_t alignment);
void Mem_DeAllocFn(void* address);

inline void* Mem_Alloc(size_t size) { return Mem_AllocFn(size, MEM_DEFAULT_ALIGNMENT); }
inline void Mem_DeAlloc(void* address) { Mem_DeAllocFn(address); }

void Mem_Open();
void Mem_Close();
void Mem_EnableAllocation();
void Mem_DisableAllocation();
void Mem_PushAllocationState(int32_t state);
void Mem_PopAllocationState();
void Mem_PrintLog();
int32_t Mem_AllocationEnabled();

// Live blocks in the tracked heap.
int32_t Mem_GetCurrentAllocations();
// User size of a live block.
size_t Mem_GetBlockSize(const void* address);
// The number given with the option "BreakOnAllocID:" (kept, not acted on).
int32_t Mem_GetBreakOnAllocID();
