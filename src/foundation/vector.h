// Growable array of pointers.
#pragma once
#include <cstdint>

struct QVector {
    uint32_t nCount;
    uint32_t nCapacity;
    uint32_t nGrowBy;  // 0: the vector never grows
    int32_t isExternal;  // the item buffer belongs to the caller
    void** ptItems;
    int32_t isKeepOrder;  // removal shifts the following items down, else the last item fills the hole
};

using QVector_CompareFn = int (*)(const void* slotA, const void* slotB);
using QVector_MapFn = void (*)(void* item, void* user);

QVector* QVector_New(uint32_t capacity, uint32_t growBy, int32_t isKeepOrder);
void QVector_Init(QVector* vector, uint32_t capacity, uint32_t growBy, void** items, int32_t isExternal,
                  int32_t isKeepOrder);
void QVector_Delete(QVector* vector);
uint32_t QVector_AddElement(QVector* vector, void* item);
uint32_t QVector_InsertElement(QVector* vector, uint32_t index, void* item);
void QVector_SetElement(QVector* vector, uint32_t index, void* item);
void QVector_RemoveElement(QVector* vector, uint32_t index);
int32_t QVector_FindElement(const QVector* vector, uint32_t* outIndex, const void* item);
void QVector_RemoveElementByPointer(QVector* vector, const void* item);
// Index of an item in the vector; -1 when it is not there.
int32_t QVector_GetElementIndex(const QVector* vector, const void* item);
void QVector_QSort(QVector* vector, QVector_CompareFn compare);
void QVector_QSortPart(QVector* vector, uint32_t first, uint32_t count, QVector_CompareFn compare);
void QVector_Map(QVector* vector, QVector_MapFn fn, void* user);
void QVector_Empty(QVector* vector);
void QVector_Realloc(QVector* vector, uint32_t extra);

inline uint32_t QVector_GetSize(const QVector* vector) { return vector->nCount; }
inline void* QVector_GetElement(const QVector* vector, uint32_t index) { return vector->ptItems[index]; }
