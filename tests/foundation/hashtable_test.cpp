/*
 * Tests a string-keyed hash table in its two modes, chosen by the third argument to QHashTable_New
 * or QHashTable_NewEx: 0 is run as "Closed" and 1 as "Chained". The tests check pinned hash
 * values, the order in which duplicate keys are found, that copied keys are independent and freed,
 * Map visits that remove as they go, and case-insensitive lookup. The closed mode's slot array is
 * also inspected directly, to check deleted markers, probes that wrap past the last slot, rebuilds
 * and full tables. Colliding keys are found with the table's own hash function, so the tests do
 * not hard-code which letters share a slot. Fixtures derived from HeapTest also check that every
 * tracked allocation is given back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/hashtable.h"
#include "heap_fixture.h"

namespace {

using HashTableTest = HeapTest;

// Turns a small integer into a distinct non-null pointer, so values can be stored and compared
// without allocating anything.
void* V(uintptr_t v) { return reinterpret_cast<void*>(v); }

// Two different one-letter keys that share a hash index in a table of n.
std::pair<std::string, std::string> CollidingKeys(uint32_t n) {
    // Tries letter pairs with a before b, in order, and returns the first pair whose hashes for a
    // table of n are equal.
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = a + 1; b <= 'z'; ++b)
            if (QHashTable_StringHashFunction(n, std::string(1, a).c_str()) ==
                QHashTable_StringHashFunction(n, std::string(1, b).c_str()))
                return {std::string(1, a), std::string(1, b)};
    // An empty pair means no two letters collide for this n; callers assert against it.
    return {};
}

// Pins exact outputs so that any change to a hash function, which would move every key to a new
// slot, shows up here.
TEST(HashFunctions, KnownValues) {
    EXPECT_EQ(QHashTable_StringHashFunction(10000, "abc"), 8614u);
    EXPECT_EQ(QHashTable_StringHashFunction(10000, "a"), 9939u);
    EXPECT_EQ(QHashTable_StringHashFunction(10000, "ab"), 6959u);
    // The empty key hashes to 0.
    EXPECT_EQ(QHashTable_StringHashFunction(10000, ""), 0u);
    // The case-insensitive hash of "ABC" or "aBc" matches the plain hash of "abc" (8614), so
    // letters are folded to lower case before hashing.
    EXPECT_EQ(QHashTable_CaseInsensitiveStringHashFunction(10000, "ABC"), 8614u);
    EXPECT_EQ(QHashTable_CaseInsensitiveStringHashFunction(10000, "aBc"), 8614u);
    // (('a' * 31) + 'b') * 31 = 96255, taken mod n once at the end.
    EXPECT_EQ(QHashTable_FastStringHashFunction(1000000, "ab"), 96255u);
    // The same sum of 96255 with n = 1000 gives 96255 % 1000 = 255.
    EXPECT_EQ(QHashTable_FastStringHashFunction(1000, "ab"), 255u);
    // Bytes above 0x7F count as negative.
    const char high[] = {static_cast<char>(0xFF), 0};
    // 0xFF read as signed char is -1, so the single-byte hash is -1 * 31 in uint32 arithmetic,
    // that is 2^32 - 31, taken mod 2^31 = 2147483617.
    EXPECT_EQ(QHashTable_FastStringHashFunction(1u << 31, high), (uint32_t(-1) * 31u) % (1u << 31));
    // The plain hash must sign-extend the high byte in the same way; the expected value is written
    // in that form rather than as a literal.
    EXPECT_EQ(QHashTable_StringHashFunction(7, high), (uint32_t(-1) * 26099587u) % 7u);
}

class HashTableModes : public HeapTest, public ::testing::WithParamInterface<int32_t> {};

// Duplicate keys are both kept: the lookup returns the one added first, and each removal takes
// that one away, which exposes the next.
TEST_P(HashTableModes, DuplicateKeysAreFoundAndRemovedInOrder) {
    QHashTable* t = QHashTable_New(31, 0, GetParam());
    EXPECT_EQ(QHashTable_GetElement(t, "x"), nullptr);
    QHashTable_AddElement(t, "x", V(1));
    QHashTable_AddElement(t, "x", V(2));
    EXPECT_EQ(QHashTable_GetCount(t), 2);
    EXPECT_EQ(QHashTable_GetElement(t, "x"), V(1));
    QHashTable_RemoveElement(t, "x");
    EXPECT_EQ(QHashTable_GetElement(t, "x"), V(2));
    QHashTable_RemoveElement(t, "x");
    EXPECT_EQ(QHashTable_GetElement(t, "x"), nullptr);
    EXPECT_EQ(QHashTable_GetCount(t), 0);
    QHashTable_RemoveElement(t, "x");  // absent: no change
    EXPECT_EQ(QHashTable_GetCount(t), 0);
    QHashTable_Delete(t);
}

// Uses 1 as the second argument, so the table copies each key it is given.
TEST_P(HashTableModes, CopiedKeysAreIndependentAndFreed) {
    int32_t before = Mem_GetCurrentAllocations();
    QHashTable* t = QHashTable_New(17, 1, GetParam());
    char key[8];
    for (int i = 0; i < 5; ++i) {
        std::snprintf(key, sizeof key, "k%d", i);
        QHashTable_AddElement(t, key, V(i + 1));
    }
    std::strcpy(key, "zzz");  // the table holds its own copies
    for (int i = 0; i < 5; ++i) EXPECT_EQ(QHashTable_GetElement(t, ("k" + std::to_string(i)).c_str()), V(i + 1));
    // Snapshot taken once all five copies exist, so the next check can see that a single removal
    // frees a block.
    int32_t full = Mem_GetCurrentAllocations();
    QHashTable_RemoveElement(t, "k0");
    EXPECT_LT(Mem_GetCurrentAllocations(), full);  // the copy is freed
    QHashTable_Empty(t);
    EXPECT_EQ(QHashTable_GetCount(t), 0);
    EXPECT_EQ(QHashTable_GetElement(t, "k3"), nullptr);
    QHashTable_Delete(t);
    // After Empty and Delete, every block the table took, copies included, has been returned.
    EXPECT_EQ(Mem_GetCurrentAllocations(), before);
}

TEST_P(HashTableModes, MapVisitsEveryElementAndSurvivesRemoval) {
    QHashTable* t = QHashTable_New(7, 1, GetParam());
    int calls = 0;
    QHashTable_Map(
        t, [](QHashTable*, const void*, void*, void* user) { ++*static_cast<int*>(user); }, &calls);
    // A Map over an empty table makes no callback.
    EXPECT_EQ(calls, 0);
    // More keys than buckets: chains and probe runs of several elements.
    for (int i = 0; i < 6; ++i) QHashTable_AddElement(t, ("key" + std::to_string(i)).c_str(), V(i + 1));
    uintptr_t sum = 0;
    QHashTable_Map(
        t, [](QHashTable*, const void*, void* v, void* user) { *static_cast<uintptr_t*>(user) += (uintptr_t)v; },
        &sum);
    // 1 + 2 + ... + 6 = 21, so each of the six values was visited exactly once.
    EXPECT_EQ(sum, 21u);
    // Removes each element from inside its own callback; the visit must go on correctly after the
    // current entry has gone.
    QHashTable_Map(
        t,
        [](QHashTable* table, const void* key, void*, void* user) {
            ++*static_cast<int*>(user);
            QHashTable_RemoveElement(table, key);
        },
        &calls);
    // calls was still 0 from the first Map, so 6 means all six were visited despite the removals.
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(QHashTable_GetCount(t), 0);
    QHashTable_Delete(t);
}

// Builds the table with a case-insensitive hash and comparison; both are needed, so that different
// spellings land in one slot and also match there.
TEST_P(HashTableModes, CaseInsensitiveTableFindsAnyLetterCase) {
    QHashTable* t = QHashTable_NewEx(101, QHashTable_CaseInsensitiveStringHashFunction,
                                     QHashTable_CaseInsensitiveStringCompareKeyFunction, nullptr, GetParam());
    QHashTable_AddElement(t, "Textures/Wall.TGA", V(7));
    for (const char* k : {"textures/wall.tga", "TEXTURES/WALL.TGA", "tExTuReS/wAlL.tGa"})
        EXPECT_EQ(QHashTable_GetElement(t, k), V(7)) << k;
    // A prefix of the stored key must not match.
    EXPECT_EQ(QHashTable_GetElement(t, "textures/wall.tg"), nullptr);
    QHashTable_Delete(t);
}

INSTANTIATE_TEST_SUITE_P(Modes, HashTableModes, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Chained" : "Closed"; });

TEST_F(HashTableTest, ClosedDeletedSlotIsPassedOverAndReused) {
    auto [a, b] = CollidingKeys(13);
    ASSERT_FALSE(a.empty());
    QHashTable* t = QHashTable_New(13, 0, 0);
    // a goes first into an empty table, so it sits at its own hash index; b then collides and
    // probes on to a later slot.
    uint32_t index = QHashTable_StringHashFunction(13, a.c_str());
    // Reads the slot array directly, so the test can check what removal leaves behind.
    auto* slots = static_cast<QHashTableSlot*>(t->ptBuckets);
    QHashTable_AddElement(t, a.c_str(), V(1));
    QHashTable_AddElement(t, b.c_str(), V(2));
    EXPECT_EQ(slots[index].ptValue, V(1));
    QHashTable_RemoveElement(t, a.c_str());
    // Removal leaves an all-ones key as a deleted marker instead of null, so a probe for b that
    // starts at index carries on past it.
    EXPECT_EQ(slots[index].ptKey, reinterpret_cast<const void*>(~uintptr_t(0)));
    EXPECT_EQ(QHashTable_GetElement(t, b.c_str()), V(2));
    EXPECT_EQ(QHashTable_GetElement(t, a.c_str()), nullptr);
    // A new key with the same index takes the deleted slot.
    QHashTable_AddElement(t, a.c_str(), V(3));
    EXPECT_EQ(slots[index].ptValue, V(3));
    QHashTable_Delete(t);
}

TEST_F(HashTableTest, ClosedProbeWrapsPastLastSlot) {
    const uint32_t n = 5;
    std::vector<std::string> keys;
    for (char c = 'a'; keys.size() < 3 && c <= 'z'; ++c)
        if (QHashTable_StringHashFunction(n, std::string(1, c).c_str()) == n - 1) keys.emplace_back(1, c);
    ASSERT_EQ(keys.size(), 3u);
    QHashTable* t = QHashTable_New(n, 0, 0);
    for (size_t i = 0; i < keys.size(); ++i) QHashTable_AddElement(t, keys[i].c_str(), V(i + 1));
    // Lookups have to follow the same wrapped probe path as the inserts did.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(QHashTable_GetElement(t, keys[i].c_str()), V(i + 1));
    QHashTable_Delete(t);
}

// A key stored twice whose second copy wrapped round to slot 0: emptying the
// table by key would meet slot 0 first, remove the copy in the last slot
// instead, skip that slot and leave slot 0 (and its copied key) behind.
TEST_F(HashTableTest, ClosedEmptyClearsDuplicateKeysThatWrappedRound) {
    const uint32_t n = 5;
    std::vector<std::string> lastSlotKeys;
    for (char c = 'a'; lastSlotKeys.size() < 2 && c <= 'z'; ++c)
        if (QHashTable_StringHashFunction(n, std::string(1, c).c_str()) == n - 1) lastSlotKeys.emplace_back(1, c);
    ASSERT_EQ(lastSlotKeys.size(), 2u);
    const std::string& k = lastSlotKeys[0];
    QHashTable* t = QHashTable_New(n, 1, 0);
    auto* slots = static_cast<QHashTableSlot*>(t->ptBuckets);
    QHashTable_AddElement(t, k.c_str(), V(1));
    QHashTable_AddElement(t, k.c_str(), V(2));  // wraps to slot 0
    QHashTable_AddElement(t, lastSlotKeys[1].c_str(), V(3));  // slot 1
    // Adding and then removing "resident" leaves a deleted marker somewhere, so the test can check
    // that Empty clears nDeleted too.
    QHashTable_AddElement(t, "resident", V(4));
    QHashTable_RemoveElement(t, "resident");  // leaves a deleted slot
    // Confirms the layout the test relies on: first copy in the last slot, duplicate wrapped to 0,
    // second key in 1.
    ASSERT_EQ(slots[n - 1].ptValue, V(1));
    ASSERT_EQ(slots[0].ptValue, V(2));
    ASSERT_EQ(slots[1].ptValue, V(3));

    QHashTable_Empty(t);
    EXPECT_EQ(QHashTable_GetCount(t), 0);
    EXPECT_EQ(t->nDeleted, 0u);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(slots[i].ptKey, nullptr) << "slot " << i;  // never-used again, deleted ones too
        EXPECT_EQ(slots[i].ptValue, nullptr) << "slot " << i;
    }
    EXPECT_EQ(QHashTable_GetElement(t, k.c_str()), nullptr);
    // The emptied table works as a new one.
    QHashTable_AddElement(t, k.c_str(), V(5));
    // After emptying, k goes back to its home slot n - 1, which shows no marker or leftover entry
    // remains there.
    EXPECT_EQ(slots[n - 1].ptValue, V(5));
    EXPECT_EQ(QHashTable_GetElement(t, k.c_str()), V(5));
    QHashTable_Delete(t);  // the fixture checks that every copied key was freed
}

// Adding and removing different keys forever (symbols of one map after another)
// must not use up the never-used slots that end every failed lookup.
TEST_F(HashTableTest, ClosedTableRebuildsWhenDeletedSlotsCrowdOut) {
    const uint32_t n = 16;
    QHashTable* t = QHashTable_New(n, 1, 0);
    QHashTable_AddElement(t, "resident", V(99));
    int32_t blocks = 0;
    // 500 rounds add and remove 1000 distinct keys in 16 slots, so deleted markers must be
    // reclaimed; otherwise the table would run out of never-used slots.
    for (int round = 0; round < 500; ++round) {
        std::string k1 = "s" + std::to_string(round), k2 = "t" + std::to_string(round);
        QHashTable_AddElement(t, k1.c_str(), V(round + 1));
        QHashTable_AddElement(t, k2.c_str(), V(round + 1));
        // Live entries plus deleted markers must stay below n, so that a failed lookup still
        // reaches a never-used slot.
        EXPECT_LT(static_cast<uint32_t>(t->nCount) + t->nDeleted, n) << "no never-used slot left";
        EXPECT_EQ(QHashTable_GetElement(t, k1.c_str()), V(round + 1));
        EXPECT_EQ(QHashTable_GetElement(t, "absent"), nullptr);
        QHashTable_RemoveElement(t, k1.c_str());
        QHashTable_RemoveElement(t, k2.c_str());
        // Taken once the loop is under way; every later round ends with the same live set, so the
        // block count must end up equal.
        if (round == 10) blocks = Mem_GetCurrentAllocations();
    }
    EXPECT_EQ(Mem_GetCurrentAllocations(), blocks);  // rebuilds leak nothing
    EXPECT_EQ(QHashTable_GetElement(t, "resident"), V(99));
    EXPECT_EQ(QHashTable_GetCount(t), 1);
    QHashTable_Delete(t);
}

// Eight keys in eight slots leave no never-used slot, so any probe has to stop after visiting all
// n slots.
TEST_F(HashTableTest, ClosedTableFilledToTheLastSlotStillAnswers) {
    const uint32_t n = 8;
    QHashTable* t = QHashTable_New(n, 1, 0);
    for (uint32_t i = 0; i < n; ++i) QHashTable_AddElement(t, ("k" + std::to_string(i)).c_str(), V(i + 1));
    EXPECT_EQ(QHashTable_GetElement(t, "absent"), nullptr);  // no never-used slot: the probe still ends
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(QHashTable_GetElement(t, ("k" + std::to_string(i)).c_str()), V(i + 1));
    // The removal leaves the only deleted marker, which is the one place "again" can go.
    QHashTable_RemoveElement(t, "k3");
    QHashTable_AddElement(t, "again", V(50));
    EXPECT_EQ(QHashTable_GetElement(t, "again"), V(50));
    QHashTable_Delete(t);
}

// Runs in a child process: a closed table of 2 cannot take a third key, and the process must exit
// with code 1 and a message containing "Fatal error:" followed later by "full".
TEST(HashTableDeathTest, AddingToAFullClosedTableIsFatal) {
    EXPECT_EXIT(
        {
            QHashTable* t = QHashTable_New(2, 0, 0);
            QHashTable_AddElement(t, "a", V(1));
            QHashTable_AddElement(t, "b", V(1));
            QHashTable_AddElement(t, "c", V(1));
        },
        testing::ExitedWithCode(1), "Fatal error:(.|\n)*full");
}

}  // namespace
