/*
 * Collects draw items into caller-owned sort lists and draws a list as one primitive of the type
 * registered at open. Each item's data is a slice of one static 2 MiB buffer shared by every list.
 * The order of calls is: open, set the active list, allocate items, then draw the list. The draw
 * slot sorts the list by key, calls the callbacks in runs, and empties both the list and the
 * shared buffer.
 */
#include "presentation/sortrender.h"

#include <cstring>

#include "foundation/memory.h"

namespace {

struct SortRenderState {
    int32_t ePrimType;
    SortList* ptActiveList;
    int32_t isActive;
    // Bytes handed out since the last list was drawn; it is shared by all lists.
    int32_t nBufferPos;
    int32_t nDropped;
};

SortRenderState SortRender_t{-1, nullptr, 0, 0, 0};
alignas(PRIMITIVE_ALIGNMENT) unsigned char SortRender_anSortBuffer[SORTRENDER_BUFFER_SIZE];

}  // namespace

void SortRender_Open() {
    SortRender_t = SortRenderState{-1, nullptr, 0, 0, 0};
    SortRender_t.ePrimType = Primitive_NewPrimType("SortRender");
    Primitive_SetGeneralPrimitiveDraw(SortRender_t.ePrimType, SortRender_DrawListPrimitive);
}

void SortRender_Close() {
    Primitive_DeletePrimType(SortRender_t.ePrimType);
    SortRender_t.ePrimType = -1;
}

int32_t SortRender_GetPrimType() { return SortRender_t.ePrimType; }

SortList* SortRender_NewList(int32_t capacity) {
    if (capacity < 0) capacity = 0;
    const size_t items = sizeof(SortItem) * static_cast<size_t>(capacity);
    // One block holds the header, then the item array and the radix sort's scratch array, each of
    // capacity items. A negative capacity becomes 0, and AllocItem then refuses every item.
    auto* list = static_cast<SortList*>(Mem_AllocFn(sizeof(SortList) + 2 * items, alignof(SortList)));
    auto* first = reinterpret_cast<SortItem*>(list + 1);
    *list = SortList{0, capacity, first, first + capacity};
    return list;
}

void SortRender_DeleteList(SortList* list) {
    if (list && list == SortRender_t.ptActiveList) {
        SortRender_t.ptActiveList = nullptr;
        SortRender_t.isActive = 0;
    }
    Mem_DeAlloc(list);
}

void SortRender_SetActiveList(SortList* list) {
    SortRender_t.ptActiveList = list;
    SortRender_t.isActive = 1;
}

SortList* SortRender_GetActiveList() { return SortRender_t.ptActiveList; }
int32_t SortRender_IsActive() { return SortRender_t.isActive; }

void* SortRender_AllocItem(SortRender_DrawFn fn, int32_t size, float key) {
    SortList* list = SortRender_t.ptActiveList;
    // The rounding is done in 64 bits, so a size near INT32_MAX cannot overflow before the buffer
    // check.
    const int64_t taken = (static_cast<int64_t>(size) + PRIMITIVE_ALIGNMENT - 1) & ~int64_t{PRIMITIVE_ALIGNMENT - 1};
    if (!list || list->nCount >= list->nCapacity || size < 0 ||
        SortRender_t.nBufferPos + taken > SORTRENDER_BUFFER_SIZE) {
        ++SortRender_t.nDropped;
        return nullptr;
    }
    void* data = SortRender_anSortBuffer + SortRender_t.nBufferPos;
    SortRender_t.nBufferPos += static_cast<int32_t>(taken);
    uint32_t bits;
    // The raw bits are stored; SortRender_BucketSort turns them into a sortable value.
    std::memcpy(&bits, &key, sizeof bits);
    list->atItem[list->nCount++] = SortItem{fn, data, bits};
    return data;
}

int32_t SortRender_GetDroppedCount() { return SortRender_t.nDropped; }

void SortRender_DrawList(SortList* list) {
    SortRenderPrimitive primitive{{nullptr, SortRender_t.ePrimType, 0}, list};
    Primitive_Draw(&primitive.tHeader);
    // The active list is cleared whichever list was drawn.
    SortRender_t.ptActiveList = nullptr;
    SortRender_t.isActive = 0;
}

void SortRender_RegisterList(SortList* list) { SortRender_DrawList(list); }

void* SortRender_DrawListPrimitive(void* primitive) {
    if (!primitive) return nullptr;
    SortList* list = static_cast<SortRenderPrimitive*>(primitive)->ptList;
    if (list && list->nCount > 0) {
        SortRender_BucketSort(list);
        SortRender_DrawFn last = nullptr;
        for (int32_t i = 0; i < list->nCount; ++i) {
            const SortItem& item = list->atItem[i];
            // When the callback changes, the previous one gets null to end its run. An item with a
            // null callback is skipped.
            if (last && item.fnDraw != last) last(nullptr);
            last = item.fnDraw;
            if (last) last(item.pData);
        }
        if (last) last(nullptr);
        list->nCount = 0;
    }
    // The position is reset even for an empty list, so later allocations overwrite the data of
    // items still queued on any other list.
    SortRender_t.nBufferPos = 0;
    return nullptr;
}

// Least significant byte first, each pass stable, so equal keys keep their
// order; the fourth pass ends in the list's own array.
void SortRender_BucketSort(SortList* list) {
    const int32_t n = list->nCount;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t& key = list->atItem[i].nKey;
        // Negative keys keep their bits; non-negative ones flip the low 31 bits, so ascending
        // unsigned order is descending float order. 2.0 (0x40000000 becomes 0x3FFFFFFF) comes
        // before 1.0 (0x3F800000 becomes 0x407FFFFF), every non-negative key comes before every
        // negative one, and -1 comes before -2.
        if (!(key & 0x80000000u)) key ^= 0x7FFFFFFFu;
    }
    SortItem* from = list->atItem;
    SortItem* to = list->atTemp;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        int32_t start[256] = {};
        for (int32_t i = 0; i < n; ++i) ++start[(from[i].nKey >> shift) & 0xFF];
        int32_t sum = 0;
        // Turns the counts into exclusive prefix sums, giving the first slot in `to` for each byte
        // value.
        for (int32_t& s : start) {
            const int32_t count = s;
            s = sum;
            sum += count;
        }
        for (int32_t i = 0; i < n; ++i) to[start[(from[i].nKey >> shift) & 0xFF]++] = from[i];
        // The arrays swap after each of the four passes; an even count leaves the result in atItem
        // and uses atTemp as scratch.
        SortItem* swap = from;
        from = to;
        to = swap;
    }
}
