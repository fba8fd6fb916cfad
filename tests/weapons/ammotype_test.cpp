/*
 * Checks the ammunition type registry: ids are handed out from 0 in creation order, and each id
 * name becomes a script constant that can appear in expressions. It covers lookups by id and by
 * name, renaming and deletion dropping the old constant, the defaults of a new type, ids outside
 * the table, enumeration order and loading the sample file. Types are built through the WeaponDefs
 * helper on top of the chain fixture, and the last test shows that one type past
 * AMMOTYPE_MAX_TYPES ends the program.
 */
#include "weapons/ammotype.h"

#include <gtest/gtest.h>

#include <string>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "level/parameterenumlist.h"

namespace {

class AmmoTypeTest : public vaq2test::ChainFixture {};

TEST_F(AmmoTypeTest, IdsCountFromZeroAndNameThemselvesAsConstants) {
    vaq2test::WeaponDefs defs;
    AmmoType* a[3];
    // Three types created in order get ids 0, 1 and 2.
    for (int32_t i = 0; i < 3; ++i) a[i] = defs.AddAmmo(("AMMO_ID_T" + std::to_string(i)).c_str(), 1, 1, "");
    EXPECT_EQ(a[2]->iAmmoID, 2);
    EXPECT_EQ(AmmoType_GetIDFromScriptID("AMMO_ID_T2"), 2);
    // Script ids are evaluated as expressions: T2 - T1 is 2 - 1 = 1.
    EXPECT_EQ(AmmoType_GetIDFromScriptID("AMMO_ID_T2 - AMMO_ID_T1"), 1);
    EXPECT_EQ(AmmoType_GetAmmoTypeFromID(2), a[2]);
    EXPECT_EQ(AmmoType_GetAmmoTypeFromScriptID("AMMO_ID_T0"), a[0]);
    EXPECT_EQ(AmmoType_GetIDFromScriptID("AMMO_ID_UNDEFINED"), -1);
    // A name no type registered is no id, not id 0.
    EXPECT_EQ(AmmoType_GetIDFromScriptID("AMMO_ID_NOWHERE"), -1);
    EXPECT_EQ(AmmoType_GetAmmoTypeFromScriptID("AMMO_ID_NOWHERE"), nullptr);

    // Renamed: the old constant goes, the new one names the same id.
    vaq2test::WeaponDefs::SetText(&a[1]->tQTask, "Ammo ID", "AMMO_ID_RENAMED");
    // The new name takes effect only through the update, which drops the old constant and binds
    // the new one to the same id 1.
    vaq2test::WeaponDefs::Update(&a[1]->tQTask);
    EXPECT_EQ(AmmoType_GetIDFromScriptID("AMMO_ID_T1"), -1);
    EXPECT_EQ(AmmoType_GetIDFromScriptID("AMMO_ID_RENAMED"), 1);
    // Deleted: its constant and its table entry go.
    QTask_Delete(&a[1]->tQTask);
    EXPECT_EQ(AmmoType_GetIDFromScriptID("AMMO_ID_RENAMED"), -1);
    EXPECT_EQ(AmmoType_GetAmmoTypeFromID(1), nullptr);
}

TEST_F(AmmoTypeTest, FreshTypeHasTheDefaults) {
    vaq2test::WeaponDefs defs;
    // Created straight under the container without AddAmmo, so every field keeps its default.
    QTask* task = QTask_NewFn(defs.AmmoContainer(), AmmoType_GetQTaskType(), nullptr);
    const AmmoType* a = reinterpret_cast<const AmmoType*>(task);
    EXPECT_STREQ(a->zAmmoID, "AMMO_ID_UNDEFINED");
    EXPECT_EQ(a->isTracerEnabled, 0);
    EXPECT_EQ(a->isUsedForAccuracy, 1);
    EXPECT_EQ(a->nShopPrice, 40);
    EXPECT_EQ(a->nShopAmount, 10);
    EXPECT_EQ(a->anTracerStart[0], 255);
    EXPECT_EQ(a->anTracerStart[1], 128);
    EXPECT_EQ(a->anTracerStart[2], 0);
    EXPECT_EQ(a->anTracerEnd[0], 255);
    EXPECT_EQ(a->anTracerEnd[1], 255);
    EXPECT_EQ(a->anTracerEnd[2], 0);
    // An undefined id registers no constant.
    vaq2test::WeaponDefs::Update(task);
    EXPECT_EQ(a->isConstantRegistered, 0);
}

TEST_F(AmmoTypeTest, IdsOutsideTheTableAreNoneAndMissesAreRemembered) {
    vaq2test::WeaponDefs defs;
    AmmoType* first = defs.AddAmmo("AMMO_ID_FIRST", 1, 1, "");
    for (int32_t id : {-1, -1000, 255, 256, 100000}) EXPECT_EQ(AmmoType_GetAmmoTypeFromID(id), nullptr) << id;
    // A miss before the type exists does not hide it once made.
    EXPECT_EQ(AmmoType_GetAmmoTypeFromID(1), nullptr);
    AmmoType* second = defs.AddAmmo("AMMO_ID_SECOND", 1, 1, "");
    EXPECT_EQ(AmmoType_GetAmmoTypeFromID(1), second);
    EXPECT_EQ(AmmoType_GetAmmoTypeFromID(0), first);
}

TEST_F(AmmoTypeTest, EnumerationFollowsTheContainerAndTheEnumListOffersTheIds) {
    vaq2test::WeaponDefs defs;
    defs.AddAmmo("AMMO_ID_A", 1, 1, "");
    defs.AddAmmo("AMMO_ID_B", 1, 1, "");
    std::string seen;
    // The enumeration follows creation order, so the names concatenate as A then B.
    AmmoType_EnumerateAmmoTypes([](AmmoType* t, void* user) { *static_cast<std::string*>(user) += t->zAmmoID; },
                                &seen);
    EXPECT_EQ(seen, "AMMO_ID_AAMMO_ID_B");
    ParameterEnumList* list = AmmoType_GetAmmoEnumList();
    ASSERT_NE(list, nullptr);
    EXPECT_NE(ParameterEnumList_GetItem(list, "AMMO_ID_B"), nullptr);
    EXPECT_EQ(ParameterEnumList_GetItem(list, "WEAPON_ID_KNIFE"), nullptr);
}

TEST_F(AmmoTypeTest, SampleFileLoadsInOrder) {
    // The sample file is loaded in order, so 9MM gets id 0 and 127 gets id 2. Deleting the first
    // type's parent removes the loaded types, which empties id 0.
    QTask* first = AmmoType_LoadConfig();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AmmoType_GetIDFromScriptID("AMMO_ID_9MM"), 0);
    EXPECT_EQ(AmmoType_GetIDFromScriptID("AMMO_ID_127"), 2);
    const AmmoType* nine = AmmoType_GetAmmoTypeFromID(0);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->nShopAmount, 30);
    EXPECT_STREQ(nine->zShopNameResource, "ammo/9mm");
    QTask_Delete(first->ptParent);
    EXPECT_EQ(AmmoType_GetAmmoTypeFromID(0), nullptr);
}

TEST_F(AmmoTypeTest, TheTwoHundredFiftySixthTypeIsFatal) {
    // In a death test, creating AMMOTYPE_MAX_TYPES + 1 types must exit with code 1 and the "More
    // than 255 ammunition types" message.
    EXPECT_EXIT(
        {
            vaq2test::WeaponDefs defs;
            for (int32_t i = 0; i <= AMMOTYPE_MAX_TYPES; ++i)
                QTask_NewFn(defs.AmmoContainer(), AmmoType_GetQTaskType(), nullptr);
        },
        testing::ExitedWithCode(1), "More than 255 ammunition types");
}

}  // namespace
