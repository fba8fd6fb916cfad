/*
 * Implements fixed-size hash tables in two layouts chosen once in QHashTable_Alloc: chained
 * buckets, each a list of heap elements, or a closed array of slots probed linearly. The public
 * calls hash the key to a home index with pfHash and pass it to the strategy function pointers
 * stored in the table, so layout-specific code is reached only through those pointers. In closed
 * mode a null key marks a never-used slot and DELETED_KEY a removed one. nDeleted counts removed
 * slots and triggers a rebuild before an insert once they match or outnumber never-used slots.
 * When pfCopyKey is set the table owns its keys and releases them with Mem_DeAllocFn.
 */
#include "foundation/hashtable.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

namespace {

// Reserved marker for a deleted closed slot; AddElement refuses it as a key, as it refuses null.
const void* const DELETED_KEY = reinterpret_cast<const void*>(~uintptr_t(0));

inline List* Buckets(QHashTable* table) { return static_cast<List*>(table->ptBuckets); }
inline QHashTableSlot* Slots(QHashTable* table) { return static_cast<QHashTableSlot*>(table->ptBuckets); }
// Linear probing with wrap-around: in a 4-slot table the slot after 3 is 0.
inline uint32_t NextSlot(const QHashTable* table, uint32_t i) { return i + 1 == table->nBuckets ? 0 : i + 1; }

void FreeKey(QHashTable* table, const void* key) {
    // Keys are owned only when a copy function was given, and they are released with
    // Mem_DeAllocFn, so a custom pfCopyKey must return memory from Mem_AllocFn.
    if (table->pfCopyKey) Mem_DeAllocFn(const_cast<void*>(key));
}

// Slot index holding key, or nBuckets when absent. The probe visits each slot at
// most once, so even a table without never-used slots answers.
uint32_t FindSlot(QHashTable* table, uint32_t index, const void* key) {
    QHashTableSlot* slots = Slots(table);
    for (uint32_t step = 0, i = index; step < table->nBuckets; ++step, i = NextSlot(table, i)) {
        const void* k = slots[i].ptKey;
        // A never-used slot ends the search because no insert probed past it, so the key cannot
        // lie further on; deleted slots do not stop it.
        if (!k) break;
        if (k != DELETED_KEY && table->pfCompare(k, key) == 0) return i;
    }
    return table->nBuckets;
}

// Returns the first never-used or deleted slot from index on, with no step limit, so a non-live
// slot must exist; the full-table check in CreateElementClosed guarantees one.
uint32_t FreeSlot(QHashTable* table, uint32_t index) {
    QHashTableSlot* slots = Slots(table);
    uint32_t i = index;
    while (slots[i].ptKey && slots[i].ptKey != DELETED_KEY) i = NextSlot(table, i);
    return i;
}

// Rehashes the live slots into a fresh array so that deleted slots stop
// lengthening the probes (a long-running server adds and removes symbols on
// every map change, and the table never grows).
void RebuildClosed(QHashTable* table) {
    QHashTableSlot* old = Slots(table);
    size_t bytes = sizeof(QHashTableSlot) * table->nBuckets;
    // The old array stays readable until every live slot has been moved; nCount is unchanged
    // because only deleted slots are dropped.
    table->ptBuckets = Mem_AllocFn(bytes, alignof(QHashTableSlot));
    std::memset(table->ptBuckets, 0, bytes);
    for (uint32_t i = 0; i < table->nBuckets; ++i) {
        if (!old[i].ptKey || old[i].ptKey == DELETED_KEY) continue;
        // Re-inserted from the key's home slot, so keys that had been pushed past tombstones land
        // nearer home.
        uint32_t j = FreeSlot(table, table->pfHash(table->nBuckets, old[i].ptKey));
        Slots(table)[j] = old[i];
    }
    table->nDeleted = 0;
    Mem_DeAllocFn(old);
}

// Sign-extends bytes 0x80 and up, so 0xE9 becomes -23, which the hash functions then add as 2^32 -
// 23.
inline int8_t SignedByte(unsigned char c) { return static_cast<int8_t>(c); }

}  // namespace

// ---- Chained strategies ----

void QHashTable_CreateElementChained(QHashTable* table, uint32_t index, const void* key, void* value) {
    auto* e = static_cast<QHashTableElement*>(Mem_AllocFn(sizeof(QHashTableElement), alignof(QHashTableElement)));
    // tNode is the first member, so the element address doubles as its node address, which
    // FindChained and MapChained rely on when casting back. A key already present is not looked
    // for, so adding it again stores a second element that lookups reach only after the first.
    List_AddTail(&Buckets(table)[index], &e->tNode);
    e->ptKey = table->pfCopyKey ? table->pfCopyKey(key) : key;
    e->ptValue = value;
    ++table->nCount;
}

static QHashTableElement* FindChained(QHashTable* table, uint32_t index, const void* key) {
    // Stops at the node with no successor, so that node is never read as an element; the
    // earliest-added match is returned.
    for (Node* n = Buckets(table)[index].ptHead; n->ptNext; n = n->ptNext) {
        auto* e = reinterpret_cast<QHashTableElement*>(n);
        if (table->pfCompare(e->ptKey, key) == 0) return e;
    }
    return nullptr;
}

void* QHashTable_FindElementChained(QHashTable* table, uint32_t index, const void* key) {
    QHashTableElement* e = FindChained(table, index, key);
    return e ? e->ptValue : nullptr;
}

void QHashTable_DeleteElementChained(QHashTable* table, uint32_t index, const void* key) {
    QHashTableElement* e = FindChained(table, index, key);
    // An absent key does nothing, so removing twice leaves the table unchanged.
    if (!e) return;
    Node_Remove(&e->tNode);
    FreeKey(table, e->ptKey);
    Mem_DeAllocFn(e);
    --table->nCount;
}

void QHashTable_MapChained(QHashTable* table, QHashTable_MapFn fn, void* user) {
    for (uint32_t b = 0; b < table->nBuckets; ++b) {
        Node* n = Buckets(table)[b].ptHead;
        while (n->ptNext) {
            Node* next = n->ptNext;  // the callback may remove this element
            auto* e = reinterpret_cast<QHashTableElement*>(n);
            fn(table, e->ptKey, e->ptValue, user);
            n = next;
        }
    }
}

// ---- Closed strategies ----

void QHashTable_CreateElementClosed(QHashTable* table, uint32_t index, const void* key, void* value) {
    // Checked first so that FreeSlot below is certain to find a non-live slot.
    if (static_cast<uint32_t>(table->nCount) >= table->nBuckets)
        LDebug_Fatal("QHashTable_AddElement: the table of %u slots is full.", table->nBuckets);
    // Trace: 8 slots with 3 live and 3 deleted leave 2 never used; 3 >= 2, so the table is rebuilt
    // and all 5 free slots become never used again, keeping unsuccessful probes short.
    uint32_t neverUsed = table->nBuckets - static_cast<uint32_t>(table->nCount) - table->nDeleted;
    if (table->nDeleted && table->nDeleted >= neverUsed) RebuildClosed(table);
    uint32_t i = FreeSlot(table, index);
    QHashTableSlot* slot = &Slots(table)[i];
    // Reusing a tombstone lowers nDeleted, keeping nBuckets equal to live plus deleted plus
    // never-used slots.
    if (slot->ptKey == DELETED_KEY) --table->nDeleted;
    // The key takes the first free slot from its home without checking for an equal key already
    // stored.
    slot->ptKey = table->pfCopyKey ? table->pfCopyKey(key) : key;
    slot->ptValue = value;
    ++table->nCount;
}

void* QHashTable_FindElementClosed(QHashTable* table, uint32_t index, const void* key) {
    uint32_t i = FindSlot(table, index, key);
    // nBuckets is FindSlot's not-found answer.
    return i < table->nBuckets ? Slots(table)[i].ptValue : nullptr;
}

void QHashTable_DeleteElementClosed(QHashTable* table, uint32_t index, const void* key) {
    uint32_t i = FindSlot(table, index, key);
    if (i >= table->nBuckets) return;
    QHashTableSlot* slot = &Slots(table)[i];
    FreeKey(table, slot->ptKey);
    // The slot becomes a tombstone rather than never-used, because clearing it would end the probe
    // early for keys stored beyond it; the null value makes MapClosed skip it.
    slot->ptKey = DELETED_KEY;
    slot->ptValue = nullptr;
    ++table->nDeleted;
    --table->nCount;
}

void QHashTable_MapClosed(QHashTable* table, QHashTable_MapFn fn, void* user) {
    for (uint32_t i = 0; i < table->nBuckets; ++i) {
        // Copied before the call so that a callback removing this key cannot change what is
        // passed; live slots are recognised by a non-null value, so a stored null value would be
        // skipped.
        QHashTableSlot slot = Slots(table)[i];
        if (slot.ptValue) fn(table, slot.ptKey, slot.ptValue, user);
    }
}

// ---- Table ----

void QHashTable_Alloc(QHashTable* table, QHashTable_HashFn hash, QHashTable_CompareFn compare,
                      QHashTable_CopyKeyFn copyKey, int32_t isChained, uint32_t nBuckets) {
    // Zero buckets would make each hash's modulo divide by zero.
    if (!nBuckets) LDebug_Fatal("QHashTable_Alloc: a table needs at least one bucket.");
    table->nCount = 0;
    table->nBuckets = nBuckets;
    table->pfHash = hash;
    table->pfCompare = compare;
    table->pfCopyKey = copyKey;
    table->nDeleted = 0;
    size_t bytes;
    if (isChained) {
        table->pfCreateElement = QHashTable_CreateElementChained;
        table->pfFindElement = QHashTable_FindElementChained;
        table->pfDeleteElement = QHashTable_DeleteElementChained;
        table->pfMap = QHashTable_MapChained;
        bytes = sizeof(List) * nBuckets;
    } else {
        table->pfCreateElement = QHashTable_CreateElementClosed;
        table->pfFindElement = QHashTable_FindElementClosed;
        table->pfDeleteElement = QHashTable_DeleteElementClosed;
        table->pfMap = QHashTable_MapClosed;
        bytes = sizeof(QHashTableSlot) * nBuckets;
    }
    // Zero-filling makes every closed slot never-used; chained buckets are then set up by
    // List_Init.
    table->ptBuckets = Mem_AllocFn(bytes, alignof(void*));
    std::memset(table->ptBuckets, 0, bytes);
    if (isChained)
        for (uint32_t i = 0; i < nBuckets; ++i) List_Init(&Buckets(table)[i]);
}

QHashTable* QHashTable_NewEx(uint32_t nBuckets, QHashTable_HashFn hash, QHashTable_CompareFn compare,
                             QHashTable_CopyKeyFn copyKey, int32_t isChained) {
    auto* table = static_cast<QHashTable*>(Mem_AllocFn(sizeof(QHashTable), alignof(QHashTable)));
    QHashTable_Alloc(table, hash, compare, copyKey, isChained, nBuckets);
    return table;
}

QHashTable* QHashTable_New(uint32_t nBuckets, int32_t isCopyKeys, int32_t isChained) {
    return QHashTable_NewEx(nBuckets, QHashTable_StringHashFunction, QHashTable_StringCompareKeyFunction,
                            isCopyKeys ? QHashTable_StringDuplicateKeyFunction : nullptr, isChained);
}

void QHashTable_DeAlloc(QHashTable* table) {
    // A released table has null ptBuckets, so a second DeAlloc does nothing.
    if (!table->ptBuckets) return;
    // Emptied first so that copied keys and chained elements are freed before the array they hang
    // from.
    QHashTable_Empty(table);
    Mem_DeAllocFn(table->ptBuckets);
    table->ptBuckets = nullptr;
}

void QHashTable_Delete(QHashTable* table) {
    if (!table) return;
    QHashTable_DeAlloc(table);
    Mem_DeAllocFn(table);
}

void QHashTable_AddElement(QHashTable* table, const void* key, void* value) {
    // Null and DELETED_KEY mark never-used and removed closed slots, so neither may be stored.
    if (!key || key == DELETED_KEY) LDebug_Fatal("QHashTable_AddElement: invalid key.");
    table->pfCreateElement(table, table->pfHash(table->nBuckets, key), key, value);
}

void* QHashTable_GetElement(QHashTable* table, const void* key) {
    // A null key finds nothing; a null result is the only sign of absence, so a stored null value
    // cannot be told apart from a missing key.
    if (!key) return nullptr;
    return table->pfFindElement(table, table->pfHash(table->nBuckets, key), key);
}

void QHashTable_RemoveElement(QHashTable* table, const void* key) {
    if (!key) return;
    table->pfDeleteElement(table, table->pfHash(table->nBuckets, key), key);
}

void QHashTable_Map(QHashTable* table, QHashTable_MapFn fn, void* user) {
    if (table->nCount) table->pfMap(table, fn, user);
}

void QHashTable_DeleteElementCallback(QHashTable* table, const void* key, void*, void*) {
    QHashTable_RemoveElement(table, key);
}

void QHashTable_Empty(QHashTable* table) {
    if (table->pfMap == QHashTable_MapClosed) {
        // Cleared slot by slot rather than by key: a key stored twice whose probe
        // wraps past the last slot would otherwise be removed in the wrong order
        // and survive. Clearing also turns deleted slots back into never-used ones.
        QHashTableSlot* slots = Slots(table);
        for (uint32_t i = 0; i < table->nBuckets; ++i) {
            if (slots[i].ptKey && slots[i].ptKey != DELETED_KEY) FreeKey(table, slots[i].ptKey);
            slots[i] = QHashTableSlot{nullptr, nullptr};
        }
        table->nCount = 0;
        table->nDeleted = 0;
        return;
    }
    // Chained tables remove element by element through the map; MapChained reads each next node
    // before the callback frees the current one.
    if (table->nCount) QHashTable_Map(table, QHashTable_DeleteElementCallback, nullptr);
}

// ---- Hashes and keys ----

uint32_t QHashTable_StringHashFunction(uint32_t nBuckets, const void* key) {
    // Reduced modulo nBuckets at every byte, so h stays below nBuckets, though the product can
    // exceed 2^32 in large tables and wrap before the %. Trace for "ab" in 7 buckets: 26099587 % 7
    // = 3, so 'a' (97) gives 97 * 3 % 7 = 4, then 'b' gives (4 + 98) * 3 % 7 = 5.
    uint32_t h = 0;
    for (auto* p = static_cast<const unsigned char*>(key); *p; ++p)
        h = ((h + static_cast<uint32_t>(SignedByte(*p))) * 26099587u) % nBuckets;
    return h;
}

uint32_t QHashTable_CaseInsensitiveStringHashFunction(uint32_t nBuckets, const void* key) {
    uint32_t h = 0;
    for (auto* p = static_cast<const unsigned char*>(key); *p; ++p) {
        // Lower-cased to match strcasecmp in the paired compare, so keys differing only in case
        // share a home index.
        auto c = static_cast<unsigned char>(std::tolower(*p));
        h = ((h + static_cast<uint32_t>(SignedByte(c))) * 26099587u) % nBuckets;
    }
    return h;
}

uint32_t QHashTable_FastStringHashFunction(uint32_t nBuckets, const void* key) {
    uint32_t h = 0;
    for (auto* p = static_cast<const unsigned char*>(key); *p; ++p)
        h = (h + static_cast<uint32_t>(SignedByte(*p))) * 31u;
    return h % nBuckets;
}

// The table only tests the result against zero; its sign is not used.
int32_t QHashTable_StringCompareKeyFunction(const void* storedKey, const void* wantedKey) {
    return std::strcmp(static_cast<const char*>(storedKey), static_cast<const char*>(wantedKey));
}

int32_t QHashTable_CaseInsensitiveStringCompareKeyFunction(const void* storedKey, const void* wantedKey) {
    return strcasecmp(static_cast<const char*>(storedKey), static_cast<const char*>(wantedKey));
}

void* QHashTable_StringDuplicateKeyFunction(const void* key) {
    // Counts the terminator; alignment 1 is enough for bytes.
    size_t n = std::strlen(static_cast<const char*>(key)) + 1;
    void* copy = Mem_AllocFn(n, 1);
    std::memcpy(copy, key, n);
    return copy;
}
