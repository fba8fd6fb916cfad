/*
 * Wraps malloc so that every allocation begins with a MemBlock header, has a back-link word just
 * before the user bytes, and is listed in Mem_sMemList. Mem_AllocFn sets up the list on first use,
 * so allocation may come before Mem_Open. Mem_DeAllocFn and Mem_GetBlockSize reach the header only
 * through the back-link. Mem_Close frees whatever is still listed and clears the state, after
 * which the next allocation starts a new list.
 */
#include "foundation/memory.h"

#include <cstdlib>
#include <cstring>

#include "foundation/app.h"
#include "foundation/ldebug.h"
#include "foundation/node.h"

namespace {

// Block header, at the start of every system allocation.
struct MemBlock {
    // First member, so the block's address is also its list node, and list walks cast a Node*
    // straight back to a MemBlock.
    Node tNode;
    void* ptUser;
    size_t nTotalSize;
    size_t nUserSize;
};

constexpr size_t MEM_BACKLINK = sizeof(void*);
constexpr size_t MEM_OVERHEAD = sizeof(MemBlock) + MEM_BACKLINK;

List Mem_sMemList;
int32_t Mem_nCurrentAllocations = 0;
bool Mem_isInitialised = false;
int32_t Mem_nBreakOnAllocID = 0;

MemBlock** BackLinkOf(void* user) {
    // The user address is aligned to at least MEM_BACKLINK, so the mask leaves the address of the
    // word just before the user bytes unchanged.
    uintptr_t at = (reinterpret_cast<uintptr_t>(user) - MEM_BACKLINK) & ~(uintptr_t)(MEM_BACKLINK - 1);
    return reinterpret_cast<MemBlock**>(at);
}

void OpenList() {
    List_Init(&Mem_sMemList);
    Mem_nCurrentAllocations = 0;
    Mem_isInitialised = true;
}

[[noreturn]] void OutOfMemory(size_t requested) {
    size_t user = 0, total = 0;
    // Sums user and total sizes over every listed block so that the fatal report shows what the
    // tracked heap holds.
    for (Node* n = Mem_sMemList.ptHead; n->ptNext; n = n->ptNext) {
        auto* b = reinterpret_cast<MemBlock*>(n);
        user += b->nUserSize;
        total += b->nTotalSize;
    }
    LDebug_Fatal("Mem_Alloc() failed to allocate %zu bytes.\r\nTotal allocated by user: %zu.\r\nTotal by Mem_Alloc():%zu.",
                 requested, user, total);
}

// Read like the shell's own decimal options: an out-of-range number is clamped.
void BreakOnAllocID(const char* value) { Mem_nBreakOnAllocID = AppMain_ReadDecimal(value); }

}  // namespace

void* Mem_AllocFn(size_t size, uint32_t alignment) {
    if (!Mem_isInitialised) OpenList();
    if (alignment < MEM_BACKLINK) alignment = MEM_BACKLINK;
    if (alignment & (alignment - 1)) LDebug_Fatal("Mem_AllocFn: alignment %u is not a power of two.", alignment);
    if (size > SIZE_MAX / 2) OutOfMemory(size);
    // With 8-byte pointers and sizes, MemBlock is 40 bytes and MEM_OVERHEAD 48. Take size 100 and
    // alignment 16: total is 164, a raw block at 0x1000 gives first and user 0x1030 and the
    // back-link at 0x1028, and the user bytes end at 0x1094, inside the block's end at 0x10A4.
    size_t total = size + alignment + MEM_OVERHEAD;
    auto* raw = static_cast<unsigned char*>(std::malloc(total));
    if (!raw) OutOfMemory(total);
    uintptr_t first = reinterpret_cast<uintptr_t>(raw) + MEM_OVERHEAD;
    uintptr_t user = (first + alignment - 1) & ~(uintptr_t)(alignment - 1);
    auto* block = reinterpret_cast<MemBlock*>(raw);
    block->ptUser = reinterpret_cast<void*>(user);
    block->nTotalSize = total;
    block->nUserSize = size;
    *BackLinkOf(block->ptUser) = block;
    std::memset(block->ptUser, 0xAB, size);
    List_AddTail(&Mem_sMemList, &block->tNode);
    ++Mem_nCurrentAllocations;
    return block->ptUser;
}

void Mem_DeAllocFn(void* address) {
    if (!address) return;
    // Any address other than null must be a live pointer from Mem_AllocFn, because its header is
    // found only through the back-link.
    MemBlock* block = *BackLinkOf(address);
    std::memset(address, 0xCD, block->nUserSize);
    Node_Remove(&block->tNode);
    --Mem_nCurrentAllocations;
    std::free(block);
}

void Mem_Open() {
    // Blocks allocated before the start-up reached here stay listed: forgetting
    // them would leave their links pointing into a reset header.
    if (!Mem_isInitialised) OpenList();
    AppMain_ParseCmdLineArgs("BreakOnAllocID:", BreakOnAllocID);
}

void Mem_Close() {
    if (Mem_isInitialised) {
        while (Node* n = List_RemHead(&Mem_sMemList)) {
            auto* b = reinterpret_cast<MemBlock*>(n);
            std::memset(b->ptUser, 0xCD, b->nUserSize);
            std::free(b);
        }
    }
    Mem_nCurrentAllocations = 0;
    Mem_isInitialised = false;
}

void Mem_EnableAllocation() {}
void Mem_DisableAllocation() {}
void Mem_PushAllocationState(int32_t) {}
void Mem_PopAllocationState() {}
void Mem_PrintLog() {}
int32_t Mem_AllocationEnabled() { return 1; }
int32_t Mem_GetCurrentAllocations() { return Mem_nCurrentAllocations; }
// Reads the header through the back-link, so the address must be the exact pointer returned by
// Mem_AllocFn.
size_t Mem_GetBlockSize(const void* address) { return (*BackLinkOf(const_cast<void*>(address)))->nUserSize; }
int32_t Mem_GetBreakOnAllocID() { return Mem_nBreakOnAllocID; }
