// Save type "SerializeList": an intrusive list of records, each record's
// values given by the item list of its list type.
#pragma once
#include <cstdint>

#include "level/parameterlist.h"

constexpr int32_t SERIALIZELIST_MAX_TYPES = 32;
constexpr int32_t SERIALIZELIST_NAME_SIZE = 32;

using SerializeListAllocFn = void* (*)(int32_t itemSize);
using SerializeListFreeFn = void (*)(void* item);
using SerializeListAfterParseFn = void (*)(int32_t listType, void* item);

// Records begin with their list node.
struct SerializeListType {
    ParameterList* ptItems;
    int32_t nItemSize;
    char zName[SERIALIZELIST_NAME_SIZE];
    int32_t isInUse;
    SerializeListAllocFn pfAlloc;
    SerializeListFreeFn pfFree;
    SerializeListAfterParseFn pfAfterParse;
};

int32_t SerializeList_GetParameterType();
// A list type for records of itemSize bytes; null functions take the defaults.
int32_t SerializeList_NewListType(const char* name, ParameterList* items, int32_t itemSize,
                                  SerializeListAllocFn alloc, SerializeListFreeFn free,
                                  SerializeListAfterParseFn afterParse);
void SerializeList_DeleteListType(int32_t listType);
// The context of a list field's entry.
inline void* SerializeList_Context(int32_t listType) { return reinterpret_cast<void*>(static_cast<intptr_t>(listType)); }
// Frees every record of a list field.
void SerializeList_FreeItems(int32_t listType, List* list);

void SerializeList_Open();
void SerializeList_Close();
