// Fixed-size hash tables mapping keys (as a rule C strings) to non-zero
// pointer-sized values, with chained buckets or linear-probing slots.
#pragma once
#include <cstdint>

#include "foundation/node.h"

struct QHashTable;

using QHashTable_HashFn = uint32_t (*)(uint32_t nBuckets, const void* key);
using QHashTable_CompareFn = int32_t (*)(const void* storedKey, const void* wantedKey);
using QHashTable_CopyKeyFn = void* (*)(const void* key);
using QHashTable_MapFn = void (*)(QHashTable* table, const void* key, void* value, void* user);

using QHashTable_CreateFn = void (*)(QHashTable* table, uint32_t index, const void* key, void* value);
using QHashTable_FindFn = void* (*)(QHashTable* table, uint32_t index, const void* key);
using QHashTable_DeleteFn = void (*)(QHashTable* table, uint32_t index, const void* key);
using QHashTable_MapStrategyFn = void (*)(QHashTable* table, QHashTable_MapFn fn, void* user);

// Element of a chained bucket.
struct QHashTableElement {
    Node tNode;
    const void* ptKey;
    void* ptValue;
};

// Slot of a closed table: key 0 = never used, key -1 = deleted (value 0).
struct QHashTableSlot {
    const void* ptKey;
    void* ptValue;
};

struct QHashTable {
    int32_t nCount;
    uint32_t nBuckets;
    void* ptBuckets;  // List[nBuckets] when chained, QHashTableSlot[nBuckets] when closed
    QHashTable_HashFn pfHash;
    QHashTable_CompareFn pfCompare;
    QHashTable_CopyKeyFn pfCopyKey;  // null: the caller keeps its keys alive
    QHashTable_CreateFn pfCreateElement;
    QHashTable_FindFn pfFindElement;
    QHashTable_DeleteFn pfDeleteElement;
    QHashTable_MapStrategyFn pfMap;
    uint32_t nDeleted;  // closed mode: deleted slots, for the rebuild
};

QHashTable* QHashTable_New(uint32_t nBuckets, int32_t isCopyKeys, int32_t isChained);
QHashTable* QHashTable_NewEx(uint32_t nBuckets, QHashTable_HashFn hash, QHashTable_CompareFn compare,
                             QHashTable_CopyKeyFn copyKey, int32_t isChained);
void QHashTable_Alloc(QHashTable* table, QHashTable_HashFn hash, QHashTable_CompareFn compare,
                      QHashTable_CopyKeyFn copyKey, int32_t isChained, uint32_t nBuckets);
void QHashTable_DeAlloc(QHashTable* table);
void QHashTable_Delete(QHashTable* table);

void QHashTable_AddElement(QHashTable* table, const void* key, void* value);
void* QHashTable_GetElement(QHashTable* table, const void* key);
void QHashTable_RemoveElement(QHashTable* table, const void* key);
void QHashTable_Map(QHashTable* table, QHashTable_MapFn fn, void* user);
void QHashTable_Empty(QHashTable* table);
void QHashTable_DeleteElementCallback(QHashTable* table, const void* key, void* value, void* user);
inline int32_t QHashTable_GetCount(const QHashTable* table) { return table->nCount; }

uint32_t QHashTable_StringHashFunction(uint32_t nBuckets, const void* key);
// The home slot of an address in a table of slots (a power of two): the
// address's bits spread by a multiply, the slot taken from the high bits.
inline uint32_t QHashTable_PointerSlot(const void* key, uint32_t slots) {
    const uint64_t bits = reinterpret_cast<uintptr_t>(key);
    return uint32_t((bits * 0x9E3779B97F4A7C15ull) >> 40) & (slots - 1);
}
uint32_t QHashTable_CaseInsensitiveStringHashFunction(uint32_t nBuckets, const void* key);
uint32_t QHashTable_FastStringHashFunction(uint32_t nBuckets, const void* key);
int32_t QHashTable_StringCompareKeyFunction(const void* storedKey, const void* wantedKey);
int32_t QHashTable_CaseInsensitiveStringCompareKeyFunction(const void* storedKey, const void* wantedKey);
void* QHashTable_StringDuplicateKeyFunction(const void* key);

void QHashTable_CreateElementChained(QHashTable* table, uint32_t index, const void* key, void* value);
void* QHashTable_FindElementChained(QHashTable* table, uint32_t index, const void* key);
void QHashTable_DeleteElementChained(QHashTable* table, uint32_t index, const void* key);
void QHashTable_MapChained(QHashTable* table, QHashTable_MapFn fn, void* user);
void QHashTable_CreateElementClosed(QHashTable* table, uint32_t index, const void* key, void* value);
void* QHashTable_FindElementClosed(QHashTable* table, uint32_t index, const void* key);
void QHashTable_DeleteElementClosed(QHashTable* table, uint32_t index, const void* key);
void QHashTable_MapClosed(QHashTable* table, QHashTable_MapFn fn, void* user);
