// Pools of fixed-size blocks handed out from large tracked chunks.
#pragma once
#include <cstdint>

struct MemPoolChunk;

struct MemPool {
    uint32_t nAlignment;
    uint32_t nUsed;
    uint32_t nCapacity;
    uint32_t nGrow;  // blocks added when full; 0 = never grows
    uint32_t nBlockSize;
    void* ptFree;  // first free block; each free block holds the next one's address
    MemPoolChunk* ptChunks;
};

void MemPool_Init(MemPool* pool, uint32_t blockSize, uint32_t initialBlocks, uint32_t grow, uint32_t alignment);
void* MemPool_Alloc(MemPool* pool);
void MemPool_Free(MemPool* pool, void* block);
uint32_t MemPool_GetFreeBlocks(const MemPool* pool);
void MemPool_ReAlloc(MemPool* pool, uint32_t blocks);
void MemPool_DeInit(MemPool* pool);
void MemPool_FreeAllAndDeInit(MemPool* pool);
int32_t MemPool_IsBlockValid(const MemPool* pool, const void* address);
int32_t MemPool_IsBlockOnFreeList(const MemPool* pool, const void* block);
void MemPool_Open();
void MemPool_Close();
