// Sort lists: items drawn back to front by a float key (farthest first),
// drawn as one primitive of type "SortRender".
#pragma once
#include <cstdint>

#include "presentation/primitive.h"

// Called with each item's data in sorted order, and with null when the run of
// one callback ends.
using SortRender_DrawFn = void (*)(void* data);

struct SortItem {
    SortRender_DrawFn fnDraw;
    void* pData;
    uint32_t nKey;  // the float key's bits; after sorting, the sortable value
};

struct SortList {
    int32_t nCount;
    int32_t nCapacity;
    SortItem* atItem;  // nCapacity items
    SortItem* atTemp;  // the radix sort's second array
};

struct SortRenderPrimitive {
    Primitive tHeader;
    SortList* ptList;
};

constexpr int32_t SORTRENDER_BUFFER_SIZE = 2097152;

void SortRender_Open();
void SortRender_Close();
// The "SortRender" type; -1 while closed.
int32_t SortRender_GetPrimType();

SortList* SortRender_NewList(int32_t capacity);
void SortRender_DeleteList(SortList* list);
void SortRender_SetActiveList(SortList* list);
SortList* SortRender_GetActiveList();
int32_t SortRender_IsActive();
// Appends an item to the active list and returns size bytes (rounded up to
// PRIMITIVE_ALIGNMENT) of the sort buffer for its data. Null, and counted, when
// no list is active, the list is full or the buffer cannot hold the data.
void* SortRender_AllocItem(SortRender_DrawFn fn, int32_t size, float key);
// Items refused since open.
int32_t SortRender_GetDroppedCount();
// Draws the list at once, then no list is active.
void SortRender_DrawList(SortList* list);
void SortRender_RegisterList(SortList* list);
// The "SortRender" slot: sorts and draws the list, empties it and the buffer.
void* SortRender_DrawListPrimitive(void* primitive);
// Descending key order, equal keys in insertion order.
void SortRender_BucketSort(SortList* list);
