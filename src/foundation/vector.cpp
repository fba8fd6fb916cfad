/*
 * Keeps a growable array of void pointers whose storage is either owned or a caller's array marked
 * isExternal. When the array must grow, QVector_Realloc copies it into a fresh owned block and
 * clears isExternal, so a caller's array is never freed. Insertions shift later items up. Removals
 * shift them down when isKeepOrder is set; otherwise the last item moves into the hole, which
 * reorders the items. Index errors, and a full vector with a growBy of zero, stop the program
 * through LDebug_Fatal.
 */
#include "foundation/vector.h"

#include <cstdlib>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

QVector* QVector_New(uint32_t capacity, uint32_t growBy, int32_t isKeepOrder) {
    auto* vector = static_cast<QVector*>(Mem_AllocFn(sizeof(QVector), alignof(QVector)));
    void** items = capacity ? static_cast<void**>(Mem_AllocFn(sizeof(void*) * capacity, alignof(void*))) : nullptr;
    QVector_Init(vector, capacity, growBy, items, 0, isKeepOrder);
    return vector;
}

void QVector_Init(QVector* vector, uint32_t capacity, uint32_t growBy, void** items, int32_t isExternal,
                  int32_t isKeepOrder) {
    vector->nCount = 0;
    vector->nCapacity = capacity;
    vector->nGrowBy = growBy;
    vector->isExternal = isExternal;
    vector->ptItems = items;
    vector->isKeepOrder = isKeepOrder;
}

void QVector_Delete(QVector* vector) {
    if (!vector) return;
    if (!vector->isExternal) Mem_DeAllocFn(vector->ptItems);
    Mem_DeAllocFn(vector);
}

// Grows in whole steps of nGrowBy: 10 items in a capacity of 10 with growBy 8 and extra 1 need 11,
// one step, capacity 18. The sum is 64-bit so it is checked before it could wrap.
void QVector_Realloc(QVector* vector, uint32_t extra) {
    uint64_t needed = uint64_t{vector->nCount} + extra;
    if (needed <= vector->nCapacity) return;
    if (!vector->nGrowBy)
        LDebug_Fatal("QVector: a vector of %u items that cannot grow is full.", vector->nCapacity);
    uint64_t steps = (needed - vector->nCapacity + vector->nGrowBy - 1) / vector->nGrowBy;
    uint64_t capacity = vector->nCapacity + steps * vector->nGrowBy;
    if (capacity > 0xFFFFFFFFu) LDebug_Fatal("QVector: %llu items are too many.", (unsigned long long)needed);
    auto** items = static_cast<void**>(Mem_AllocFn(sizeof(void*) * capacity, alignof(void*)));
    // Only the nCount live items are copied.
    if (vector->nCount) std::memcpy(items, vector->ptItems, sizeof(void*) * vector->nCount);
    if (!vector->isExternal) Mem_DeAllocFn(vector->ptItems);
    vector->isExternal = 0;
    vector->ptItems = items;
    vector->nCapacity = static_cast<uint32_t>(capacity);
}

uint32_t QVector_InsertElement(QVector* vector, uint32_t index, void* item) {
    if (index > vector->nCount)
        LDebug_Fatal("QVector_InsertElement: index %u is past the %u items.", index, vector->nCount);
    if (vector->nCount == vector->nCapacity) QVector_Realloc(vector, 1);
    void** items = vector->ptItems;
    // memmove because source and target overlap; at index == nCount it moves nothing.
    std::memmove(items + index + 1, items + index, sizeof(void*) * (vector->nCount - index));
    items[index] = item;
    ++vector->nCount;
    return index;
}

uint32_t QVector_AddElement(QVector* vector, void* item) { return QVector_InsertElement(vector, vector->nCount, item); }

void QVector_SetElement(QVector* vector, uint32_t index, void* item) {
    if (index >= vector->nCount)
        LDebug_Fatal("QVector_SetElement: index %u is past the %u items.", index, vector->nCount);
    vector->ptItems[index] = item;
}

void QVector_RemoveElement(QVector* vector, uint32_t index) {
    if (index >= vector->nCount)
        LDebug_Fatal("QVector_RemoveElement: index %u is past the %u items.", index, vector->nCount);
    uint32_t count = --vector->nCount;
    // Removing the last item needs only the decrement.
    if (index >= count) return;
    void** items = vector->ptItems;
    if (vector->isKeepOrder)
        std::memmove(items + index, items + index + 1, sizeof(void*) * (count - index));
    else
        items[index] = items[count];
}

int32_t QVector_FindElement(const QVector* vector, uint32_t* outIndex, const void* item) {
    for (uint32_t i = 0; i < vector->nCount; ++i) {
        if (vector->ptItems[i] == item) {
            if (outIndex) *outIndex = i;
            return 1;
        }
    }
    return 0;
}

void QVector_RemoveElementByPointer(QVector* vector, const void* item) {
    uint32_t index;
    if (QVector_FindElement(vector, &index, item)) QVector_RemoveElement(vector, index);
}

int32_t QVector_GetElementIndex(const QVector* vector, const void* item) {
    uint32_t index;
    return QVector_FindElement(vector, &index, item) ? static_cast<int32_t>(index) : -1;
}

void QVector_QSort(QVector* vector, QVector_CompareFn compare) {
    // The comparison function receives pointers to the stored pointers, not the items themselves.
    if (vector->nCount) std::qsort(vector->ptItems, vector->nCount, sizeof(void*), compare);
}

void QVector_QSortPart(QVector* vector, uint32_t first, uint32_t count, QVector_CompareFn compare) {
    // An empty vector returns before the range check, even for a non-zero count.
    if (!vector->nCount) return;
    // Written as count > nCount - first so that first + count cannot overflow.
    if (first > vector->nCount || count > vector->nCount - first)
        LDebug_Fatal("QVector_QSortPart: items %u to %u are past the %u items.", first, first + count,
                     vector->nCount);
    std::qsort(vector->ptItems + first, count, sizeof(void*), compare);
}

void QVector_Map(QVector* vector, QVector_MapFn fn, void* user) {
    for (uint32_t i = 0; i < vector->nCount; ++i) fn(vector->ptItems[i], user);
}

// Keeps the capacity and storage; only the count drops to zero.
void QVector_Empty(QVector* vector) { vector->nCount = 0; }
