/*
 * Keeps each element in one nStride-byte block of the embedded MemPool and reaches it through
 * ptTable. Entries past nCount up to nAllocated are spare elements already drawn from the pool.
 * Every move of a pointer within the table rewrites the element's index word, so for every
 * allocated entry that word equals its slot. Removal parks the removed pointer just past the live
 * entries, and NewElement hands that same memory back next.
 */
#include "foundation/objectvector.h"

#include <cstdlib>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

namespace {

inline void SetIndex(const QObjectVector* vector, void* element, uint32_t index) {
    std::memcpy(static_cast<unsigned char*>(element) + vector->nStride - 4, &index, 4);
}

inline uint32_t GetIndex(const QObjectVector* vector, const void* element) {
    uint32_t index;
    std::memcpy(&index, static_cast<const unsigned char*>(element) + vector->nStride - 4, 4);
    return index;
}

void CheckIndex(const QObjectVector* vector, uint32_t index, const char* what) {
    if (index >= vector->nCount)
        LDebug_Fatal("%s: index %u is past the %u elements.", what, index, vector->nCount);
}

}  // namespace

QObjectVector* QObjectVector_New(uint32_t elementSize, uint32_t alignment, uint32_t initialCount, uint32_t growBy,
                                 int32_t isKeepOrder) {
    if (alignment < 4) alignment = 4;
    if (alignment & (alignment - 1)) LDebug_Fatal("QObjectVector_New: alignment %u is not a power of two.", alignment);
    // Adds the 4-byte index word and rounds up; for example, 10-byte elements at alignment 4 give
    // 14, rounded to a 16-byte stride, with the index in bytes 12 to 15.
    uint64_t stride = (uint64_t{elementSize} + 4 + alignment - 1) & ~uint64_t{alignment - 1};
    if (stride > 0x7FFFFFFFu) LDebug_Fatal("QObjectVector_New: elements of %u bytes are too large.", elementSize);
    auto* vector = static_cast<QObjectVector*>(Mem_AllocFn(sizeof(QObjectVector), alignof(QObjectVector)));
    vector->isKeepOrder = isKeepOrder;
    vector->nStride = static_cast<uint32_t>(stride);
    vector->nCount = 0;
    vector->nAllocated = 0;
    vector->nGrowBy = growBy;
    vector->ptTable = nullptr;
    // The pool's first chunk holds initialCount blocks, exactly what the QObjectVector_Realloc
    // below draws, and later chunks hold growBy blocks, the amount QObjectVector_NewElement grows
    // the table by.
    MemPool_Init(&vector->tPool, vector->nStride, initialCount, growBy, alignment);
    if (initialCount) QObjectVector_Realloc(vector, initialCount);
    return vector;
}

void QObjectVector_Delete(QObjectVector* vector) {
    if (!vector) return;
    MemPool_FreeAllAndDeInit(&vector->tPool);
    Mem_DeAllocFn(vector->ptTable);
    Mem_DeAllocFn(vector);
}

void QObjectVector_Realloc(QObjectVector* vector, uint32_t n) {
    uint64_t allocated = uint64_t{vector->nAllocated} + n;
    if (allocated > 0x7FFFFFFFu) LDebug_Fatal("QObjectVector: %llu elements are too many.", (unsigned long long)allocated);
    auto** table = static_cast<void**>(Mem_AllocFn(sizeof(void*) * allocated, alignof(void*)));
    // Old entries keep their slots, so their index words stay true; only the new spare entries
    // below need stamping.
    if (vector->nAllocated) std::memcpy(table, vector->ptTable, sizeof(void*) * vector->nAllocated);
    Mem_DeAllocFn(vector->ptTable);
    vector->ptTable = table;
    for (uint32_t i = vector->nAllocated; i < allocated; ++i) {
        table[i] = MemPool_Alloc(&vector->tPool);
        SetIndex(vector, table[i], i);
    }
    vector->nAllocated = static_cast<uint32_t>(allocated);
}

void* QObjectVector_NewElement(QObjectVector* vector) {
    if (vector->nCount == vector->nAllocated) {
        if (!vector->nGrowBy)
            LDebug_Fatal("QObjectVector: a vector of %u elements that cannot grow is full.", vector->nAllocated);
        QObjectVector_Realloc(vector, vector->nGrowBy);
    }
    // The element comes back with whatever bytes its block last held: fresh pool bytes or a
    // removed element's contents.
    return vector->ptTable[vector->nCount++];
}

void* QObjectVector_GetElement(const QObjectVector* vector, uint32_t index) {
    CheckIndex(vector, index, "QObjectVector_GetElement");
    return vector->ptTable[index];
}

uint32_t QObjectVector_GetSize(const QObjectVector* vector) { return vector->nCount; }

uint32_t QObjectVector_GetElementIndex(const QObjectVector* vector, const void* element) {
    // Reads the word without checks; for a removed element it gives that element's current spare
    // slot.
    return GetIndex(vector, element);
}

void QObjectVector_DeleteElement(QObjectVector* vector, void* element) {
    uint32_t index = GetIndex(vector, element);
    // A stale index word (element already deleted) would remove another element.
    if (index >= vector->nCount || vector->ptTable[index] != element)
        LDebug_Fatal("QObjectVector_DeleteElement: the element is not in use.");
    QObjectVector_RemoveElement(vector, index);
}

void QObjectVector_DeleteElementByIndex(QObjectVector* vector, uint32_t index) {
    QObjectVector_RemoveElement(vector, index);
}

void QObjectVector_RemoveElement(QObjectVector* vector, uint32_t index) {
    CheckIndex(vector, index, "QObjectVector_RemoveElement");
    void** table = vector->ptTable;
    void* removed = table[index];
    // Take nCount 5 and index 1. Unordered, the pointer in slot 4 moves to slot 1; ordered, slots
    // 2 to 4 shift down to 1 to 3. Either way the removed pointer lands in slot 4, stamped 4, and
    // nCount becomes 4.
    uint32_t last = vector->nCount - 1;
    if (vector->isKeepOrder) {
        for (uint32_t i = index; i < last; ++i) {
            table[i] = table[i + 1];
            SetIndex(vector, table[i], i);
        }
    } else if (index != last) {
        table[index] = table[last];
        SetIndex(vector, table[index], index);
    }
    table[last] = removed;
    SetIndex(vector, removed, last);
    vector->nCount = last;
}

void QObjectVector_Map(QObjectVector* vector, QObjectVector_MapFn fn, void* user) {
    // The count is read once, so elements added by fn during the walk are not visited.
    uint32_t count = vector->nCount;
    for (uint32_t i = 0; i < count; ++i) fn(vector->ptTable[i], user);
}

// Live elements become spares in place, and their index words already equal their slots.
void QObjectVector_Empty(QObjectVector* vector) { vector->nCount = 0; }

void QObjectVector_QSort(QObjectVector* vector, QObjectVector_CompareFn compare) {
    if (!vector->nCount) return;
    // qsort passes the comparator pointers to table entries, each of which points to an element,
    // not the elements themselves.
    std::qsort(vector->ptTable, vector->nCount, sizeof(void*), compare);
    // Keep every index word true so that removal by pointer stays correct.
    for (uint32_t i = 0; i < vector->nCount; ++i) SetIndex(vector, vector->ptTable[i], i);
}
