// Growable array of fixed-size records drawn from an embedded pool. Each record
// carries its own index in a hidden word after its bytes, so it is removed by
// pointer in constant time; removed records wait for reuse.
#pragma once
#include <cstdint>

#include "foundation/mempool.h"

struct QObjectVector {
    MemPool tPool;
    int32_t isKeepOrder;
    uint32_t nStride;  // element size + 4, rounded up to the alignment; index word in the last 4 bytes
    uint32_t nCount;
    uint32_t nAllocated;  // table entries, each already holding an element
    uint32_t nGrowBy;
    void** ptTable;  // entries 0 .. nCount-1 in use, the rest free for reuse
};

using QObjectVector_CompareFn = int (*)(const void* entryA, const void* entryB);
using QObjectVector_MapFn = void (*)(void* element, void* user);

QObjectVector* QObjectVector_New(uint32_t elementSize, uint32_t alignment, uint32_t initialCount, uint32_t growBy,
                                 int32_t isKeepOrder);
void QObjectVector_Delete(QObjectVector* vector);
void* QObjectVector_NewElement(QObjectVector* vector);
void* QObjectVector_GetElement(const QObjectVector* vector, uint32_t index);
uint32_t QObjectVector_GetSize(const QObjectVector* vector);
uint32_t QObjectVector_GetElementIndex(const QObjectVector* vector, const void* element);
void QObjectVector_DeleteElement(QObjectVector* vector, void* element);
void QObjectVector_DeleteElementByIndex(QObjectVector* vector, uint32_t index);
void QObjectVector_RemoveElement(QObjectVector* vector, uint32_t index);
void QObjectVector_Map(QObjectVector* vector, QObjectVector_MapFn fn, void* user);
void QObjectVector_Empty(QObjectVector* vector);
void QObjectVector_QSort(QObjectVector* vector, QObjectVector_CompareFn compare);
void QObjectVector_Realloc(QObjectVector* vector, uint32_t n);
