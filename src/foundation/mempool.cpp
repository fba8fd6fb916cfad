/*
 * Hands out fixed-size blocks carved from chunks obtained with Mem_AllocFn. Free blocks form a
 * stack threaded through their own first bytes, with ptFree at the top. MemPool_Alloc pops from
 * it, MemPool_Free pushes onto it, and MemPool_ReAlloc pushes every block of a new chunk. Chunks
 * are kept in their own list headed by ptChunks and are released by MemPool_DeInit, which also
 * drops the free list that pointed into them.
 */
#include "foundation/mempool.h"

#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

struct MemPoolChunk {
    MemPoolChunk* ptNext;
    unsigned char* ptBlocks;
    uint32_t nSize;
};

namespace {
// A block's link word; blocks are at least 4 bytes but links are pointer-sized.
inline void* NextFree(void* block) {
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}
inline void SetNextFree(void* block, void* next) { std::memcpy(block, &next, sizeof(next)); }
}  // namespace

void MemPool_Init(MemPool* pool, uint32_t blockSize, uint32_t initialBlocks, uint32_t grow, uint32_t alignment) {
    if (alignment < 4) alignment = 4;
    if (alignment & (alignment - 1)) LDebug_Fatal("MemPool_Init: alignment %u is not a power of two.", alignment);
    // A free block stores a pointer in its first bytes, so blocks are at least
    // pointer-sized.
    uint64_t size = blockSize < sizeof(void*) ? sizeof(void*) : blockSize;
    // Rounds up to the alignment, so that every block in a chunk stays aligned when the chunk
    // start is; for example, 10-byte blocks at alignment 8 become 16 bytes.
    size = (size + alignment - 1) & ~uint64_t{alignment - 1};
    if (size > 0x7FFFFFFFu) LDebug_Fatal("MemPool_Init: blocks of %u bytes are too large.", blockSize);
    pool->nAlignment = alignment;
    pool->nUsed = 0;
    pool->nCapacity = 0;
    pool->nGrow = grow;
    pool->nBlockSize = static_cast<uint32_t>(size);
    pool->ptFree = nullptr;
    pool->ptChunks = nullptr;
    if (initialBlocks) MemPool_ReAlloc(pool, initialBlocks);
}

void MemPool_ReAlloc(MemPool* pool, uint32_t blocks) {
    uint64_t bytes = static_cast<uint64_t>(blocks) * pool->nBlockSize;
    // nSize is 32-bit, so a chunk's byte count must fit in it.
    if (bytes > 0xFFFFFFFFu) LDebug_Fatal("MemPool_ReAlloc: a chunk of %u blocks is too large.", blocks);
    auto* chunk = static_cast<MemPoolChunk*>(Mem_AllocFn(sizeof(MemPoolChunk), 8));
    chunk->ptBlocks = static_cast<unsigned char*>(Mem_AllocFn(static_cast<size_t>(bytes), pool->nAlignment));
    chunk->nSize = static_cast<uint32_t>(bytes);
    chunk->ptNext = pool->ptChunks;
    pool->ptChunks = chunk;
    pool->nCapacity += blocks;
    // Blocks are pushed in address order, so the last block of the chunk becomes the top of the
    // stack and is handed out first.
    for (uint32_t i = 0; i < blocks; ++i) {
        void* block = chunk->ptBlocks + static_cast<size_t>(i) * pool->nBlockSize;
        SetNextFree(block, pool->ptFree);
        pool->ptFree = block;
    }
}

void* MemPool_Alloc(MemPool* pool) {
    if (!pool->ptFree) {
        if (!pool->nGrow) LDebug_Fatal("MemPool_Alloc: pool of %u blocks of %u bytes is exhausted.", pool->nCapacity,
                                       pool->nBlockSize);
        // Growth adds a new chunk and never moves existing blocks, so pointers already handed out
        // stay valid.
        MemPool_ReAlloc(pool, pool->nGrow);
    }
    ++pool->nUsed;
    void* block = pool->ptFree;
    pool->ptFree = NextFree(block);
    return block;
}

void MemPool_Free(MemPool* pool, void* block) {
    if (!block) return;
    // The block becomes the top of the free list, so the next MemPool_Alloc returns this same
    // block.
    --pool->nUsed;
    SetNextFree(block, pool->ptFree);
    pool->ptFree = block;
}

uint32_t MemPool_GetFreeBlocks(const MemPool* pool) { return pool->nCapacity - pool->nUsed; }

void MemPool_DeInit(MemPool* pool) {
    MemPoolChunk* chunk = pool->ptChunks;
    while (chunk) {
        MemPoolChunk* next = chunk->ptNext;
        Mem_DeAllocFn(chunk->ptBlocks);
        Mem_DeAllocFn(chunk);
        chunk = next;
    }
    pool->ptChunks = nullptr;
    // The free list pointed into the chunks just freed.
    pool->ptFree = nullptr;
}

void MemPool_FreeAllAndDeInit(MemPool* pool) {
    // Zeroing nUsed first counts every block as free before the chunks are released.
    pool->nUsed = 0;
    MemPool_DeInit(pool);
}

int32_t MemPool_IsBlockValid(const MemPool* pool, const void* address) {
    auto a = reinterpret_cast<uintptr_t>(address);
    for (const MemPoolChunk* c = pool->ptChunks; c; c = c->ptNext) {
        auto start = reinterpret_cast<uintptr_t>(c->ptBlocks);
        // Any address inside a chunk's byte range counts, not only the start of a block.
        if (a >= start && a < start + c->nSize) return 1;
    }
    return 0;
}

int32_t MemPool_IsBlockOnFreeList(const MemPool* pool, const void* block) {
    for (void* b = pool->ptFree; b; b = NextFree(b))
        if (b == block) return 1;
    return 0;
}

void MemPool_Open() {}
void MemPool_Close() {}
