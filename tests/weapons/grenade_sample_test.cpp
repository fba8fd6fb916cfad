// The sample game's hand grenades: their slots, models and physics types as
// the data gives them, and a grenade thrown from a carried pool that lands
// and goes off after its fuse.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/sample_game_fixture.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "humans/human.h"
#include "models/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/explosion0.h"
#include "weapons/flashbang.h"
#include "weapons/grenade.h"
#include "weapons/projectilelauncher.h"
#include "weapons/pullpin.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"

namespace vaq2test {
namespace {

// The identity entries of the matrix, given to every release below as the thrower's orientation.
const Real32x9 kLevel = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

// A global because SeeFlash is a plain handler function with no fixture to write into. The
// flash-bang test clears it just before its throw.
std::vector<Real64x3> g_flashes;  // where the flashes seen went off
void* SeeFlash(QTask*, void* context) {
    // Copies the position the FlashBangInfo points at, so the stored value does not depend on that
    // pointer after the event.
    g_flashes.push_back(*static_cast<const FlashBangInfo*>(context)->pvPosition);
    return nullptr;
}

class SampleGrenadeTest : public SampleGameFixture {
protected:
    void TearDown() override {
        // owner_ is set only when a test called Carrier; other tests leave it null.
        if (owner_) QTask_Delete(owner_);
        SampleGameFixture::TearDown();
    }
    // A carrier of every weapon with the grenade in hand and `rounds` in its pool.
    WeaponHandler* Carrier(WeaponType* type, const char* ammoID, int32_t rounds) {
        // A root task with no parent. Weapon_New gives it a weapon handler, whose current weapon
        // is set to the type and whose pool for ammoID gets `rounds`. Each test calls this at most
        // once, since owner_ keeps only the last owner.
        owner_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        WeaponHandler* h = Weapon_New(owner_);
        h->ptCurrent = Weapon_GetWeaponTypeItemFromWeaponType(h, type);
        Weapon_AddAmmoToAmmoType(h, ammoID, rounds);
        return h;
    }
    // Lets the launcher of slot 0 go at the point: what a release of the throw does.
    static void Release(WeaponHandler* h, WeaponType* type, const Real64x3& at, int32_t objectNumber) {
        // Slot 0 of the sample grenades is the throwing launcher. ASSERT_NE returns from this void
        // function if that slot has none.
        ProjectileLauncher* l = ProjectileLauncher_GetSlotLauncher(type, 0);
        ASSERT_NE(l, nullptr);
        // Zero-initialised, so any field not set here starts at zero.
        WeaponReleaseContext c{};
        c.ptHandler = h;
        // The launcher's own task is passed as the parameters, which is how the release handler
        // finds its settings.
        c.ptParameters = &l->tQTask;
        c.ptWeaponType = type;
        c.vPosition = at;
        c.tOrientation = kLevel;
        // The number is cut to one byte. The test that passes 42 expects to see it again as the
        // grenade's network ID.
        c.nObjectNumber = uint8_t(objectNumber);
        QTask_QTaskTypeTriggerQTaskEvent(l->tQTask.nType, Weapon_GetReleaseQTaskEvent(), &c);
        // One round used means a grenade really left the pool.
        EXPECT_EQ(c.nRoundsUsed, 1);
    }
    static int32_t ChildrenOfType(QTaskType type) {
        int32_t n = 0;
        // Direct children of the level's dynamic task only, counted one per matching type.
        for (QTask* t = QTask_GetFirstChild(Level_GetDynamicQTask()); t; t = QTask_GetNextSibling(t))
            n += t->nType == type;
        return n;
    }
    // Runs the level until the grenade is gone; the ticks it took, or -1.
    static int32_t RunUntilGone(int32_t limit) {
        // One RUN event on the dynamic task per tick. The result is the first tick after which no
        // grenade is left, or -1 if one is still alive after `limit` ticks.
        for (int32_t tick = 1; tick <= limit; ++tick) {
            QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
            if (Grenade_GetCount() == 0) return tick;
        }
        return -1;
    }

    QTask* owner_ = nullptr;
};

TEST_F(SampleGrenadeTest, TheGrenadesThrowOnReleaseAndCookOnThePin) {
    const struct {
        const char* id;
        const char* ammo;
        const char* model;
        int32_t kind;
        // At 30 ticks a second: 4.0 s gives 120 and 2.0 s gives 60.
        int32_t fuse;  // the launcher's and the pin's, in ticks
    } rows[] = {{"WEAPON_ID_GRENADE", "AMMO_ID_GRENADE", "grenade_1", GRENADE_EXPLOSIONTYPE_NORMAL, 120},
                {"WEAPON_ID_FLASHBANG", "AMMO_ID_FLASHBANG", "flashbang_1", GRENADE_EXPLOSIONTYPE_FLASHBANG, 60}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        WeaponType* type = WeaponType_GetWeaponTypeScriptID(row.id);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->zFixedModel, row.model);
        EXPECT_NE(MTP_GetLODVirModelExists(row.model), nullptr);
        const ProjectileLauncher* l = ProjectileLauncher_GetSlotLauncher(type, 0);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->isCreateOnRelease, 1);
        ASSERT_NE(l->ptAmmoType, nullptr);
        EXPECT_STREQ(l->ptAmmoType->zAmmoID, row.ammo);
        // The int conversion truncates, so a time stored as 3.99 s would give 119 and fail this
        // check.
        EXPECT_EQ(int32_t(l->fExplodeTime * 30.0f), row.fuse);
        // Slot 0 throws; slot 1 holds the pull-pin checked below, so it does not count as a
        // grenade slot.
        EXPECT_EQ(Grenade_IsGrenadeSlot(type, 0), 1);
        EXPECT_EQ(Grenade_IsGrenadeSlot(type, 1), 0);
        // The slot's parameters reference resolves to the pin task.
        const QTask* pin = QReference_GetQTask(type->atSlot[1].ptParameters);
        ASSERT_NE(pin, nullptr);
        ASSERT_EQ(pin->nType, PullPin_GetQTaskType());
        EXPECT_EQ(int32_t(reinterpret_cast<const PullPin*>(pin)->fExplodeTime * 30.0f), row.fuse);
        const GrenadeTypeData* kind = Grenade_GetGrenadeType(type);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->eExplosionType, row.kind);
    }
    // The normal grenade's projectile parameters carry its blast radius and falloff.
    const QTask* p = ProjectileLauncher_GetProjectileParameters(
        ProjectileLauncher_GetSlotLauncher(WeaponType_GetWeaponTypeScriptID("WEAPON_ID_GRENADE"), 0));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->nType, GrenadeParameters_GetQTaskType());
    EXPECT_FLOAT_EQ(reinterpret_cast<const GrenadeParameters*>(p)->fExplosionRadius, 6.0f);
    EXPECT_FLOAT_EQ(reinterpret_cast<const GrenadeParameters*>(p)->fExplosionFalloff, 4.0f);
}

TEST_F(SampleGrenadeTest, AThrownGrenadeFallsAndExplodesAfterItsFuse) {
    WeaponType* type = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_GRENADE");
    ASSERT_NE(type, nullptr);
    WeaponHandler* h = Carrier(type, "AMMO_ID_GRENADE", 1);
    // Thrown from z = 8 × 4096 = 32768 above the origin.
    const Real64x3 at{0.0, 0.0, 8.0 * 4096.0};
    // 42 becomes the grenade's network ID, as the next check shows.
    Release(h, type, at, 42);
    ASSERT_EQ(Grenade_GetCount(), 1);
    QTask* g = Grenade_GetGrenade(0);
    EXPECT_EQ(Grenade_Get(g)->nNetworkID, 42);
    // A throw with no cook takes the launcher's full 120 ticks.
    EXPECT_EQ(Grenade_Get(g)->nFuse, 120);
    // Sixty ticks are half the fuse, so the grenade must still be alive afterwards.
    for (int32_t i = 0; i < 60; ++i) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    ASSERT_EQ(Grenade_GetCount(), 1);
    EXPECT_LT(QObj_Get(Grenade_GetGrenade(0))->vPosition.z, at.z) << "it falls";
    // The explosion runs out within its tick; its fireball stays behind.
    const int32_t fireballs = ChildrenOfType(FireBall_GetQTaskType());
    // A fuse of n acts on tick n + 1. Here 60 ticks have already run, and 60 + 61 = 121 = 120 + 1.
    EXPECT_EQ(RunUntilGone(100), 61) << "fuse 120 acts on the tick it reaches 0";
    EXPECT_EQ(ChildrenOfType(FireBall_GetQTaskType()), fireballs + 1);
}

TEST_F(SampleGrenadeTest, AThrownFlashBangFlashes) {
    WeaponType* type = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_FLASHBANG");
    ASSERT_NE(type, nullptr);
    WeaponHandler* h = Carrier(type, "AMMO_ID_FLASHBANG", 1);
    // A witness among the humans sees the flash where the grenade lies.
    const QTaskType witnessType = QTask_NewQTaskType("TestFlashWitness", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(witnessType, FlashBang_GetFlashBangQTaskEvent(), SeeFlash);
    QTask* witness = QTask_NewFn(nullptr, witnessType, nullptr);
    QTaskList_Register(Human_GetHumanQTaskList(), witness);
    g_flashes.clear();
    Release(h, type, Real64x3{0.0, 0.0, 4096.0}, 0);
    ASSERT_EQ(Grenade_GetCount(), 1);
    const Real64x3 before = QObj_Get(Grenade_GetGrenade(0))->vPosition;
    const int32_t fireballs = ChildrenOfType(FireBall_GetQTaskType());
    // A fuse of 60 acts on tick 61, by the same rule.
    EXPECT_EQ(RunUntilGone(100), 61);
    ASSERT_EQ(g_flashes.size(), 1u);
    // The grenade may move before it goes off, so x only has to be within 2 × 4096 of where it
    // was, and z no higher.
    EXPECT_NEAR(g_flashes[0].x, before.x, 2.0 * 4096.0);
    EXPECT_LE(g_flashes[0].z, before.z);
    EXPECT_EQ(ChildrenOfType(FireBall_GetQTaskType()), fireballs) << "a flash, no blast";
    // Taken off the list by hand, since the witness type has no delete handler to do it. The type
    // is deleted last, after its task.
    QTaskList_Remove(Human_GetHumanQTaskList(), witness);
    QTask_Delete(witness);
    QTask_DeleteQTaskType(witnessType);
}

}  // namespace
}  // namespace vaq2test
