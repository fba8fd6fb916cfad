// A body in the running game's modules: the ammunition its "Weapon" line adds
// by a weapon's fire slot, what it answers about its weapons (zoom, the next
// weapon of a pickup's category), its room and its target.
#include <gtest/gtest.h>

#include <memory>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "foundation/qtask.h"
#include "game/game.h"
#include "level/level.h"
#include "humans/human.h"
#include "game/config.h"
#include "objects/ammopickup.h"
#include "objects/gunpickup.h"
#include "presentation/qcube.h"
#include "script/script.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

using vaq2test::WeaponDefs;

// Two fire types of the tests' own, each firing its own ammunition.
AmmoType* g_ammo[2] = {nullptr, nullptr};
// The fire-type handlers are plain functions, so the ammunition and fire types they hand out live
// in these arrays, filled in SetUp and cleared in TearDown.
QTaskType g_fire[2] = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED};

// Answers the ammo-info query for fire slot Slot with that slot's ammunition, one round a shot,
// one bullet a round and 30 rounds to a clip, the figure the dropped-gun test scales by
// difficulty.
template <int Slot>
void* AmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    e->ptAmmoType = g_ammo[Slot];
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = 30;
    return nullptr;
}
template <int Slot>
void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, g_fire[Slot], nullptr);
    return nullptr;
}

class HumanWeaponTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        const char* names[2] = {"TestFirePrimaryAmmo", "TestFireSecondaryAmmo"};
        // Each fire type derives from FireType and gets both handlers, so a weapon using it can
        // learn its ammunition and build its fire task.
        for (int32_t i = 0; i < 2; ++i) g_fire[i] = QTask_NewQTaskType(names[i], sizeof(QTask), FireType_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_fire[0], WeaponType_GetGetAmmoInfoQTaskEvent(), AmmoInfo<0>);
        QTask_LinkQTaskEventHandlerFn(g_fire[1], WeaponType_GetGetAmmoInfoQTaskEvent(), AmmoInfo<1>);
        QTask_LinkQTaskEventHandlerFn(g_fire[0], WeaponType_GetCreateParametersQTaskEvent(), CreateParameters<0>);
        QTask_LinkQTaskEventHandlerFn(g_fire[1], WeaponType_GetCreateParametersQTaskEvent(), CreateParameters<1>);
        // The zoom's own type, until its module defines it; the scope zooms
        // through a type derived from it.
        if (QTask_GetQTaskTypeSafe("Zoom") == QTASK_TYPE_UNDEFINED)
            ownZoom_ = QTask_NewQTaskType("Zoom", sizeof(QTask), FireType_GetQTaskType(), 0);
        // The scope's zoom type derives from whichever type is named Zoom, the fixture's own or
        // one already defined.
        scopeZoom_ = QTask_NewQTaskType("TestScopeZoom", sizeof(QTask), QTask_GetQTaskType("Zoom"), 0);
        defs_ = std::make_unique<WeaponDefs>();
        g_ammo[0] = defs_->AddAmmo("AMMO_TEST_BULLET", 10, 30, "");
        g_ammo[1] = defs_->AddAmmo("AMMO_TEST_GRENADE", 10, 5, "");
        // Two primaries, one firing both ammunitions and one with a zoom
        // behind its second trigger, and a sidearm.
        duo_ = Gun("WEAPON_ID_TEST_DUO", WEAPONCATEGORY_PRIMARY, int32_t(g_fire[1]));
        scope_ = Gun("WEAPON_ID_TEST_SCOPE", WEAPONCATEGORY_PRIMARY, int32_t(scopeZoom_));
        pistol_ = Gun("WEAPON_ID_TEST_PISTOL", WEAPONCATEGORY_SIDEARM, TASKTYPE_NONE);
        // Every gun here fires bullets from its first slot; duo and grenade fire the grenade
        // ammunition from the second, the scope's second slot is the zoom with no ammunition, and
        // the pistol has none.
        grenade_ = Gun("WEAPON_ID_TEST_GRENADE", WEAPONCATEGORY_GRENADE, int32_t(g_fire[1]));
        // The body comes after the definitions: its inventory lists them.
        body_ = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
        weapon_ = Human_Get(body_)->ptWeapon;
    }
    // The body goes before the definitions it lists, then the fire and zoom types; ownZoom_ is
    // deleted only if this fixture made it.
    void TearDown() override {
        if (body_) QTask_Delete(body_);
        defs_.reset();
        for (QTaskType& t : g_fire) {
            QTask_DeleteQTaskType(t);
            t = QTASK_TYPE_UNDEFINED;
        }
        g_ammo[0] = g_ammo[1] = nullptr;
        QTask_DeleteQTaskType(scopeZoom_);
        if (ownZoom_ != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ownZoom_);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        ChainFixture::TearDown();
    }
    // Defines a gun of the given category whose first fire slot is always the bullet fire type and
    // whose second is the type given.
    WeaponType* Gun(const char* id, int32_t category, int32_t secondary) {
        WeaponType* w = defs_->AddWeapon(id, id, category, WEAPONTYPE_GUN);
        WeaponDefs::SetInt(&w->tQTask, "Primary Fire TaskType", int32_t(g_fire[0]));
        WeaponDefs::SetInt(&w->tQTask, "Secondary Fire TaskType", secondary);
        WeaponDefs::Update(&w->tQTask);
        return w;
    }
    // Reads the inventory's count for the slot's ammunition by its id.
    int32_t Pool(int32_t slot) const { return Weapon_GetAmmoTypeItemFromAmmoType(weapon_, g_ammo[slot]->zAmmoID)->nAmmoCount; }

    QTaskType ownZoom_ = QTASK_TYPE_UNDEFINED;
    QTaskType scopeZoom_ = QTASK_TYPE_UNDEFINED;
    std::unique_ptr<WeaponDefs> defs_;
    WeaponType* duo_ = nullptr;
    WeaponType* scope_ = nullptr;
    WeaponType* pistol_ = nullptr;
    WeaponType* grenade_ = nullptr;
    QTask* body_ = nullptr;
    WeaponHandler* weapon_ = nullptr;
};

// The third argument names the fire slot whose ammunition is added: anything
// above the second is the second, anything below the first the first.
TEST_F(HumanWeaponTest, AddAmmoForWeaponTakesTheSlotsAmmunitionWithTheSlotClamped) {
    // The inventory must list the grenade ammunition for the second-slot rows to be read.
    ASSERT_NE(weapon_, nullptr);
    ASSERT_NE(Weapon_GetAmmoTypeItemFromAmmoType(weapon_, "AMMO_TEST_GRENADE"), nullptr);
    Script_SetSymbolContext("Human_AddAmmoForWeapon", reinterpret_cast<ScriptContext>(weapon_));
    const struct {
        const char* line;
        int32_t bullets, grenades;  // the pools afterwards
    } cases[] = {
        {"Human_AddAmmoForWeapon(\"WEAPON_ID_TEST_DUO\", 7)", 7, 0},
        {"Human_AddAmmoForWeapon(\"WEAPON_ID_TEST_DUO\", 2, 1)", 7, 2},
        {"Human_AddAmmoForWeapon(\"WEAPON_ID_TEST_DUO\", 3, 5)", 7, 5},
        {"Human_AddAmmoForWeapon(\"WEAPON_ID_TEST_DUO\", 4, -3)", 11, 5},
        {"Human_AddAmmoForWeapon(\"WEAPON_ID_TEST_DUO\", 4, 0)", 15, 5},
        // No ammunition behind the sidearm's second slot; an unknown weapon.
        {"Human_AddAmmoForWeapon(\"WEAPON_ID_TEST_PISTOL\", 9, 1)", 15, 5},
        {"Human_AddAmmoForWeapon(\"WEAPON_ID_TEST_NONE\", 9)", 15, 5},
        {"Human_AddAmmoForWeapon(\"WEAPON_ID_TEST_DUO\")", 15, 5},
    };
    // Rows run in order and pools add up: 7 bullets; slot 1 adds 2 grenades; slot 5 clamps to 1,
    // making 5; slot -3 clamps to 0, making 11 bullets; slot 0 makes 15. The pistol's second slot,
    // an unknown weapon and a missing count add nothing, and every line returns 0.
    for (const auto& c : cases) {
        EXPECT_EQ(Script_ParseLineInt32(c.line), 0) << c.line;
        EXPECT_EQ(Pool(0), c.bullets) << c.line;
        EXPECT_EQ(Pool(1), c.grenades) << c.line;
    }
    // A network game adds nothing.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // In a network game the line still returns 0 but the grenade pool stays at 5.
    EXPECT_EQ(Script_ParseLineInt32("Human_AddAmmoForWeapon(\"WEAPON_ID_TEST_DUO\", 4, 1)"), 0);
    EXPECT_EQ(Pool(1), 5);
    Script_SetSymbolContext("Human_AddAmmoForWeapon", 0);
}

TEST_F(HumanWeaponTest, ZoomFireModeIsActiveOnlyWithTheOverlayOfAZoomingSecondSlot) {
    // Only the scope, whose second slot derives from Zoom, reports zoom, and only with the overlay
    // on; the duo's second slot is a plain fire type.
    EXPECT_EQ(Human_IsZoomFireModeActive(body_), 0) << "no weapon in hand";
    const struct {
        const WeaponType* type;
        int32_t overlay, zoom;
    } cases[] = {{scope_, 0, 0}, {scope_, 1, 1}, {duo_, 1, 0}, {duo_, 0, 0}};
    for (const auto& c : cases) {
        // Clearing first makes the one enabled weapon the current one, which the ASSERT checks
        // before the overlay is set.
        Weapon_ClearAllWeapons(weapon_);
        Weapon_EnableWeaponType(weapon_, c.type->zWeaponID, 0);
        ASSERT_EQ(Weapon_GetCurrentWeaponType(weapon_), c.type);
        Weapon_SetOverlayStatus(weapon_, c.overlay);
        EXPECT_EQ(Human_IsZoomFireModeActive(body_), c.zoom) << c.type->zWeaponID << " overlay " << c.overlay;
    }
}

TEST_F(HumanWeaponTest, TheNextWeaponOfAPickupsCategoryComesInInventoryOrder) {
    QTask* pickup = QTask_NewFn(nullptr, GunPickup_GetQTaskType(), nullptr);
    ASSERT_NE(pickup, nullptr);
    GunPickup* p = GunPickup_Get(pickup);
    p->iWeaponID = duo_->iWeaponID;
    // The pickup holds the duo's id, so the category searched is primary.
    EXPECT_EQ(Human_GetNextEnabledWeaponTypeSameCategoryFromGunPickup(body_, pickup, nullptr), nullptr)
        << "nothing carried";
    // Enabled in the order duo, scope, pistol: after nothing comes the duo, after the duo the
    // scope, after the scope none, since the pistol is a sidearm.
    for (const WeaponType* w : {duo_, scope_, pistol_}) Weapon_EnableWeaponType(weapon_, w->zWeaponID, 0);
    EXPECT_EQ(Human_GetNextEnabledWeaponTypeSameCategoryFromGunPickup(body_, pickup, nullptr), duo_);
    EXPECT_EQ(Human_GetNextEnabledWeaponTypeSameCategoryFromGunPickup(body_, pickup, duo_), scope_);
    EXPECT_EQ(Human_GetNextEnabledWeaponTypeSameCategoryFromGunPickup(body_, pickup, scope_), nullptr);
    Weapon_DisableWeaponType(weapon_, duo_->zWeaponID, 0);
    // With the duo disabled the search skips it and starts at the scope.
    EXPECT_EQ(Human_GetNextEnabledWeaponTypeSameCategoryFromGunPickup(body_, pickup, nullptr), scope_);
    p->iWeaponID = pistol_->iWeaponID;
    EXPECT_EQ(Human_GetNextEnabledWeaponTypeSameCategoryFromGunPickup(body_, pickup, nullptr), pistol_);
    // An id of -1 matches no weapon type, so the answer is null.
    p->iWeaponID = -1;
    EXPECT_EQ(Human_GetNextEnabledWeaponTypeSameCategoryFromGunPickup(body_, pickup, nullptr), nullptr)
        << "a pickup of no known weapon";
    QTask_Delete(pickup);
}

TEST_F(HumanWeaponTest, TheTargetIsNullWithoutAnAgent) {
    // A null body and a body with no agent both give a null target.
    EXPECT_EQ(Human_GetTarget(nullptr), nullptr);
    EXPECT_EQ(Human_GetTarget(body_), nullptr);
}

// A room of the tests' own: it answers "GetSector" with itself for every
// point inside its sphere.
void* RoomGetSector(QTask* task, void* context) {
    // Writes this room into the request whatever point was asked about; which rooms are asked is
    // left to the world.
    static_cast<GetSectorRequest*>(context)->ptSector = task;
    return nullptr;
}

TEST_F(HumanWeaponTest, TheRoomIsTheOneHoldingTheBodyInTheActiveWorld) {
    const QTaskType roomType = QTask_NewQTaskType("TestRoom", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(roomType, QCube_GetGetSectorQTaskEvent(), RoomGetSector);
    World* world = World_New(3500);
    // The active world is global, so it is saved here and put back before the world is deleted.
    World* const before = World_ptActiveWorld;
    QTask* room = QTask_NewFn(nullptr, roomType, nullptr);
    const Real64x3 centre{0, 0, 0};
    // The room is registered with radius 1000 at the origin, so a body at 100 lies inside and one
    // at 5000 outside.
    World_RegisterDynCubeObjFirstTimeRadius(world, room, &centre, 1000.0f, 0);
    Real64x3& at = DynCubeObj_Get(body_)->tQObj.vPosition;

    // With no active world the sector is null, even though the body's position reads back as 100.
    World_ptActiveWorld = nullptr;
    at = Real64x3{100, 0, 0};
    ASSERT_EQ(Human_GetPos(body_)->x, 100.0);
    EXPECT_EQ(Human_GetSector(body_), nullptr) << "no world running";
    World_ptActiveWorld = world;
    EXPECT_EQ(Human_GetSector(body_), room);
    at = Real64x3{5000, 0, 0};
    EXPECT_EQ(Human_GetSector(body_), nullptr) << "outside every room";

    World_ptActiveWorld = before;
    World_RemoveDynCubeObj(world, room);
    QTask_Delete(room);
    World_Delete(world);
    QTask_DeleteQTaskType(roomType);
}

TEST_F(HumanWeaponTest, ADeadBodyTakesAmmunitionOnlyWithTheFlag) {
    Human* h = Human_Get(body_);
    const struct {
        uint8_t isDead;
        int32_t flag, pool;  // the bullets afterwards
    } cases[] = {{1, 0, 0}, {1, 1, 10}, {0, 0, 20}};
    for (const auto& c : cases) {
        h->isDead = c.isDead;
        AmmoPickupEventData request{g_ammo[0]->iAmmoID, 10, c.flag};
        QTask_TriggerQTaskEvent(body_, AmmoPickup_GetAmmoPickupQTaskEvent(), &request);
        EXPECT_EQ(Pool(0), c.pool) << int(c.isDead) << " " << c.flag;
    }
    // With the body dead and this gun event's data, the duo stays disabled.
    GunPickupEventData gun{12, {40, 0}, duo_->iWeaponID, 0, 0};
    h->isDead = 1;
    QTask_TriggerQTaskEvent(body_, GunPickup_GetGunPickupQTaskEvent(), &gun);
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(weapon_, duo_->zWeaponID), 0) << "a dead body takes no gun without the flag";
}

// A new gun comes with its clip and its ammunition; one already carried adds
// its clip to the first ammunition, unless it is thrown.
TEST_F(HumanWeaponTest, PickingUpAGunAlreadyCarriedAddsItsRoundsToTheAmmunition) {
    GunPickupEventData rifle{12, {40, 0}, duo_->iWeaponID, 0, 1};
    // The first pickup enables the duo with a clip of 12 and adds the slot's 40 rounds to the
    // bullets.
    Human_PickupGun(body_, duo_, &rifle);
    ASSERT_EQ(Weapon_IsWeaponTypeEnabled(weapon_, duo_->zWeaponID), 1);
    EXPECT_EQ(Weapon_GetWeaponTypeItemFromWeaponType(weapon_, duo_)->anClip[0], 12);
    EXPECT_EQ(Pool(0), 40);
    // A second pickup adds the 40 slot rounds and the 12 in the clip, making 92, and the grenade
    // pool gets nothing.
    Human_PickupGun(body_, duo_, &rifle);
    EXPECT_EQ(Pool(0), 40 + 40 + 12) << "slot rounds and the clip";
    EXPECT_EQ(Pool(1), 0);

    GunPickupEventData grenade{3, {2, 0}, grenade_->iWeaponID, 0, 1};
    // The grenade gun's first slot fires bullets, so its second pickup adds only the 2 slot rounds
    // to them.
    Human_PickupGun(body_, grenade_, &grenade);
    const int32_t bullets = Pool(0);
    Human_PickupGun(body_, grenade_, &grenade);
    EXPECT_EQ(Pool(0), bullets + 2) << "only the slot rounds of a grenade";
}

TEST_F(HumanWeaponTest, ADroppedGunCarriesTheAmmunitionOfTheDifficulty) {
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    ASSERT_NE(profile, nullptr);
    const int32_t difficulty = profile->eDifficulty;
    // The pickup is made under the level's dynamic task, so a level and that task must exist
    // first.
    QTask* level = Level_New(nullptr);
    QTask* dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    ASSERT_EQ(Level_GetDynamicQTask(), dynamic);
    // A null weapon type gives no pickup.
    EXPECT_EQ(Human_CreateGunPickupFromGameDifficulty(weapon_, nullptr), nullptr) << "no weapon type";
    const struct {
        int32_t difficulty, rounds;  // 30 rounds to a clip; 30 x 0.9 in 32 bits truncates to 26
        const WeaponType* type;
        int32_t first;  // the first count: 1 for a grenade
    } cases[] = {{0, 30, duo_, 0}, {1, 26, duo_, 0}, {2, 24, duo_, 0}, {7, 1, duo_, 0}, {2, 24, grenade_, 1}};
    for (const auto& c : cases) {
        // Difficulty 0 leaves the full 30-round clip and higher ones fewer, down to 1 at 7; a
        // grenade's first count is 1 and the second count is 1 in every row.
        profile->eDifficulty = c.difficulty;
        QTask* pickup = Human_CreateGunPickupFromGameDifficulty(weapon_, const_cast<WeaponType*>(c.type));
        ASSERT_NE(pickup, nullptr) << c.difficulty;
        const GunPickup* p = GunPickup_Get(pickup);
        EXPECT_EQ(p->iWeaponID, c.type->iWeaponID);
        EXPECT_EQ(p->nAmmoInClip, c.rounds) << c.difficulty;
        EXPECT_EQ(p->anAmmoForFiretype[0], c.first);
        EXPECT_EQ(p->anAmmoForFiretype[1], 1);
        QTask_Delete(pickup);
    }
    // The shared profile gets its difficulty back before the level is deleted.
    profile->eDifficulty = difficulty;
    QTask_Delete(level);
}

}  // namespace
