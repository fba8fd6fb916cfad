/*
 * Gives save fields that hold an intrusive list of records the print, parse and argument-count
 * handlers of the parameter-list system. SerializeList_NewListType fills a table of up to
 * SERIALIZELIST_MAX_TYPES list types. Each field names its type through its entry's context, and
 * the type gives the records' item list, size and allocation functions. A saved list is its record
 * count followed by each record's values. Parsing first counts the whole value through
 * Serialize_CountRecords, then replaces the list's records with newly allocated ones.
 * SerializeList_Open must run before any list type is made, since it clears the table.
 */
#include "level/serializelist.h"

#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "level/serialize.h"

SerializeListType SerializeList_atListType[SERIALIZELIST_MAX_TYPES];

namespace {

int32_t SerializeList_eType = -1;

void* DefaultAlloc(int32_t itemSize) {
    void* item = Mem_Alloc(static_cast<size_t>(itemSize));
    std::memset(item, 0, static_cast<size_t>(itemSize));
    return item;
}
void DefaultFree(void* item) { Mem_DeAlloc(item); }

// The context holds a table index. An index out of range, or one whose type was deleted, gives
// null.
SerializeListType* TypeOf(const ParameterListItem* item) {
    if (!item) return nullptr;
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(item->pContext));
    if (id < 0 || id >= SERIALIZELIST_MAX_TYPES || !SerializeList_atListType[id].isInUse) return nullptr;
    return &SerializeList_atListType[id];
}

// Arguments a list value at `at` occupies, or -1 when malformed.
int32_t Count(const SerializeListType* type, ScriptArgs* args, int32_t at) {
    return type ? Serialize_CountRecords(type->ptItems, args, at) : -1;
}

int32_t Print(void* value, void* context) {
    auto* p = static_cast<ParameterPrintContext*>(context);
    const SerializeListType* type = TypeOf(p->ptItem);
    if (!p->zBuffer || p->nCapacity <= 0) return -1;
    List* list = static_cast<List*>(value);
    // With no known type only a count of 0 is written, so the line still parses as an empty list.
    int32_t used = String_sprintf(p->zBuffer, static_cast<size_t>(p->nCapacity), "%d", type ? List_Length(list) : 0);
    if (!type) return used;
    for (Node* n = List_First(list); n; n = Node_Next(n)) {
        const int32_t w = Serialize_PrintValues(n, type->ptItems, p->zBuffer + used, p->nCapacity - used, 1);
        if (w < 0) return -1;
        used += w;
    }
    return used;
}

int32_t Parse(void* value, void* context) {
    auto* p = static_cast<ParameterParseContext*>(context);
    const SerializeListType* type = TypeOf(p->ptItem);
    // The whole value is checked before the list is touched, so a malformed value leaves the old
    // records in place. A non-negative count also means that type is not null.
    const int32_t n = Count(type, p->ptArgs, p->nArgument);
    if (n < 0) {
        ParameterList_ValidateParameters(p, 1);
        p->nArgument += 1;
        return 0;
    }
    List* list = static_cast<List*>(value);
    SerializeList_FreeItems(static_cast<int32_t>(type - SerializeList_atListType), list);
    const int32_t records = Script_EvalArgInt(p->ptArgs, p->nArgument);
    SerializeLineReader reader{p->ptArgs, p->nArgument + 1};
    // Records are appended in saved order. Each record's item list advances the shared reader, so
    // the next record starts where the last one ended.
    for (int32_t r = 0; r < records; ++r) {
        auto* item = static_cast<Node*>(type->pfAlloc(type->nItemSize));
        List_AddTail(list, item);
        Serialize_ParseParameterList(item, &reader, type->ptItems);
        if (type->pfAfterParse) type->pfAfterParse(static_cast<int32_t>(type - SerializeList_atListType), item);
    }
    p->nArgument = reader.nCursor;
    return 1;
}

int32_t CountArguments(void*, void* context) {
    auto* c = static_cast<ParameterCountContext*>(context);
    c->nCount = Count(TypeOf(c->ptItem), c->ptArgs, c->nArgument);
    return c->nCount;
}

}  // namespace

int32_t SerializeList_GetParameterType() { return SerializeList_eType; }

int32_t SerializeList_NewListType(const char* name, ParameterList* items, int32_t itemSize,
                                  SerializeListAllocFn alloc, SerializeListFreeFn free,
                                  SerializeListAfterParseFn afterParse) {
    for (int32_t id = 0; id < SERIALIZELIST_MAX_TYPES; ++id) {
        SerializeListType& slot = SerializeList_atListType[id];
        if (slot.isInUse) continue;
        slot.ptItems = items;
        // Records begin with their Node, so a smaller size is raised to hold at least the node.
        slot.nItemSize = itemSize < static_cast<int32_t>(sizeof(Node)) ? static_cast<int32_t>(sizeof(Node)) : itemSize;
        std::snprintf(slot.zName, sizeof slot.zName, "%s", name ? name : "");
        slot.isInUse = 1;
        slot.pfAlloc = alloc ? alloc : DefaultAlloc;
        slot.pfFree = free ? free : DefaultFree;
        slot.pfAfterParse = afterParse;
        return id;
    }
    // Reached only when every slot is in use.
    LDebug_Fatal("Failed to create new SerializeList type.");
}

void SerializeList_DeleteListType(int32_t listType) {
    if (listType >= 0 && listType < SERIALIZELIST_MAX_TYPES) SerializeList_atListType[listType].isInUse = 0;
}

void SerializeList_FreeItems(int32_t listType, List* list) {
    if (listType < 0 || listType >= SERIALIZELIST_MAX_TYPES) return;
    // Each record is removed from the head and freed by the type's free function, or by the
    // default when none is set, until the list is empty.
    const SerializeListType& type = SerializeList_atListType[listType];
    while (Node* n = List_RemHead(list)) (type.pfFree ? type.pfFree : DefaultFree)(n);
}

void SerializeList_Open() {
    std::memset(SerializeList_atListType, 0, sizeof SerializeList_atListType);
    SerializeList_eType = ParameterList_NewParameterType("SerializeList", -1);
    ParameterList_LinkParameterEventHandler(SerializeList_eType, ParameterList_GetPrintParameterEvent(), Print);
    ParameterList_LinkParameterEventHandler(SerializeList_eType, ParameterList_GetParseParameterEvent(), Parse);
    ParameterList_LinkParameterEventHandler(SerializeList_eType, ParameterList_GetNumberOfArgumentsParameterEvent(),
                                            CountArguments);
}

void SerializeList_Close() {
    ParameterList_DeleteParameterType(SerializeList_eType);
    SerializeList_eType = -1;
    std::memset(SerializeList_atListType, 0, sizeof SerializeList_atListType);
}
