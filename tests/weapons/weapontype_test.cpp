/*
 * Tests the weapon type records: their defaults and parameter list, lookups by script id and
 * numeric id, the per-slot fire-type parameter objects with their ammunition and pickup figures,
 * linking after load, fire-mode switching, the sample config, HUD placement and the type limit.
 * SetUp registers a fire type of the tests' own under FireType, with handlers for the create,
 * delete and ammo-info events. A slot set to that type builds a ClipFireType whose clip size is
 * read from g_clipRounds at the moment it is created. Weapons are made through WeaponDefs and
 * changed by setting a named parameter and then calling Update, which applies the change.
 */
#include "weapons/weapontype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "game/game.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "presentation/display.h"
#include "weapons/ammotype.h"
#include "weapons/firemode.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"

namespace {

using vaq2test::WeaponDefs;

// A fire type of the tests' own: its parameter object holds the rounds per
// clip it reports, and counts how often a parameter object was deleted.
struct ClipFireType {
    // Because this is the first member, a QTask pointer to one of these objects can be cast to
    // ClipFireType and back.
    QTask tQTask;
    int32_t nRoundsPerClip;
};
// Registered anew in each SetUp and set back to undefined in TearDown.
QTaskType g_clipType = QTASK_TYPE_UNDEFINED;
// Read only when a parameter object is created, so changing it later leaves objects already made
// as they are.
int32_t g_clipRounds = 30;
// Counts calls of the delete handler; SetUp sets it back to zero.
int32_t g_deleted = 0;
// The ammunition type that ClipAmmoInfo reports; null unless a test sets it.
AmmoType* g_clipAmmo = nullptr;

// Answers the create event: makes the parameter object under the given parent, hands it back
// through ptCreated rather than the return value, and fills its clip size from g_clipRounds.
void* ClipCreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, g_clipType, nullptr);
    reinterpret_cast<ClipFireType*>(c->ptCreated)->nRoundsPerClip = g_clipRounds;
    return nullptr;
}

// The context is read as an array of task pointers whose first entry is the parameter object to
// delete.
void* ClipDeleteParameters(QTask*, void* context) {
    ++g_deleted;
    QTask_Delete(static_cast<QTask**>(context)[0]);
    return nullptr;
}

// Reports the global ammunition type, one round per shot and one bullet per round, and the clip
// size stored in the slot's own parameter object.
void* ClipAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    e->ptAmmoType = g_clipAmmo;
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = reinterpret_cast<ClipFireType*>(e->ptParameters)->nRoundsPerClip;
    return nullptr;
}

class WeaponTypeTest : public vaq2test::ChainFixture {
protected:
    // Each test starts from a fresh fire type and fresh globals, because the tests change
    // g_clipRounds and g_clipAmmo and count deletions.
    void SetUp() override {
        ChainFixture::SetUp();
        // The size is that of ClipFireType, so the nRoundsPerClip field after the QTask has room
        // in each object.
        g_clipType = QTask_NewQTaskType("TestClipFire", sizeof(ClipFireType), FireType_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_clipType, WeaponType_GetCreateParametersQTaskEvent(), ClipCreateParameters);
        QTask_LinkQTaskEventHandlerFn(g_clipType, WeaponType_GetDeleteParametersQTaskEvent(), ClipDeleteParameters);
        QTask_LinkQTaskEventHandlerFn(g_clipType, WeaponType_GetGetAmmoInfoQTaskEvent(), ClipAmmoInfo);
        g_clipRounds = 30;
        g_deleted = 0;
        g_clipAmmo = nullptr;
        defs_ = std::make_unique<WeaponDefs>();
    }
    void TearDown() override {
        // The weapon definitions go before the test fire type is deleted, the reverse of the order
        // SetUp made them in.
        defs_.reset();
        QTask_DeleteQTaskType(g_clipType);
        g_clipType = QTASK_TYPE_UNDEFINED;
        ChainFixture::TearDown();
    }
    // Puts a fire type into a loaded weapon's slot, as an editor does.
    static void SetSlot(WeaponType* w, int32_t slot, int32_t type) {
        // Any slot other than 0 maps to the secondary fire parameter.
        WeaponDefs::SetInt(&w->tQTask, slot == 0 ? "Primary Fire TaskType" : "Secondary Fire TaskType", type);
        // Setting the value alone changes nothing; Update applies it, and that is where the slot's
        // parameter object is made, swapped or removed.
        WeaponDefs::Update(&w->tQTask);
    }
    std::unique_ptr<WeaponDefs> defs_;
};

TEST_F(WeaponTypeTest, FreshTypeHasTheDefaultsAndEmptySlots) {
    // Made straight under the weapon container without WeaponDefs, so no parameter has been set
    // yet.
    QTask* task = QTask_NewFn(defs_->WeaponContainer(), WeaponType_GetQTaskType(), nullptr);
    const WeaponType* w = reinterpret_cast<const WeaponType*>(task);
    EXPECT_STREQ(w->zWeaponID, "WEAPON_ID_UNDEFINED");
    EXPECT_EQ(w->fTracerVelocity, 75.0f);
    EXPECT_EQ(w->eWeaponCategory, 1);
    EXPECT_EQ(w->eSightDisplayType, 1);
    EXPECT_EQ(w->nAvailableFireModes, 1);
    EXPECT_EQ(w->anFiremodeRoundsInSuccession[2], 1);
    EXPECT_EQ(w->fActivateTime, 0.5f);
    EXPECT_EQ(w->nNetshopPrice, 90);
    EXPECT_EQ(w->nNetshopCategory, -1);
    EXPECT_EQ(w->fSmokeParticleSize, 0.04f);
    EXPECT_EQ(w->isDroppableIn1P, 1);
    EXPECT_STREQ(w->zFixedModel, "");
    // Every slot starts empty, with forced reload on and no parameter object.
    for (const WeaponTypeFireSlot& s : w->atSlot) {
        EXPECT_EQ(s.eFireType, TASKTYPE_NONE);
        EXPECT_EQ(s.isForceReload, 1);
        EXPECT_EQ(s.ptParameters, nullptr);
    }
    // Animation tables exist from creation, before any are filled.
    for (const WeaponTypeAnim* table : w->aptAnimTable) EXPECT_NE(table, nullptr);
    // The list has the 55 parameters, the two arrays of three counted as one.
    ParameterList* list = nullptr;
    // The event writes the list through the pointer to a pointer passed as context.
    QTask_TriggerQTaskEvent(task, ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->nCount, 55 + 3 * 2);
    EXPECT_STREQ(list->ptItems[0].zLabel, "Weapon ID");
    EXPECT_STREQ(list->ptItems[list->nCount - 1].zLabel, "Can weapon be dropped in 1P game");
}

TEST_F(WeaponTypeTest, WeaponIdIsAConstantThatFollowsRenames) {
    // Ids follow the order of creation: the knife takes 0 and the M2HB takes 1.
    defs_->AddWeapon("WEAPON_ID_KNIFE", "Knife", WEAPONCATEGORY_KNIFE, WEAPONTYPE_KNIFE);
    WeaponType* m2 = defs_->AddWeapon("WEAPON_ID_M2HB", "M2HB", WEAPONCATEGORY_NONE, WEAPONTYPE_GUN);
    EXPECT_EQ(m2->iWeaponID, 1);
    EXPECT_EQ(WeaponType_GetIDFromScriptID("WEAPON_ID_M2HB"), 1);
    EXPECT_EQ(WeaponType_GetWeaponTypeScriptID("WEAPON_ID_M2HB"), m2);
    // The undefined placeholder, an unknown name and null all give -1.
    EXPECT_EQ(WeaponType_GetIDFromScriptID("WEAPON_ID_UNDEFINED"), -1);
    EXPECT_EQ(WeaponType_GetIDFromScriptID("WEAPON_ID_NOWHERE"), -1);
    EXPECT_EQ(WeaponType_GetIDFromScriptID(nullptr), -1);
    EXPECT_EQ(WeaponType_GetIDFromScriptID("WEAPONCATEGORY_C4"), 9);

    // Renaming changes the script id but not the numeric id: the old name then misses, and the new
    // one finds 1.
    WeaponDefs::SetText(&m2->tQTask, "Weapon ID", "WEAPON_ID_MOUNTED");
    WeaponDefs::Update(&m2->tQTask);
    EXPECT_EQ(WeaponType_GetIDFromScriptID("WEAPON_ID_M2HB"), -1);
    EXPECT_EQ(WeaponType_GetIDFromScriptID("WEAPON_ID_MOUNTED"), 1);
    ParameterEnumList* ids = WeaponType_GetWeaponIDEnumList();
    EXPECT_NE(ParameterEnumList_GetItem(ids, "WEAPON_ID_MOUNTED"), nullptr);
    EXPECT_NE(ParameterEnumList_GetItem(WeaponType_GetTaskTypeEnumList(), "TASKTYPE_FIREMODE"), nullptr);
    EXPECT_NE(ParameterEnumList_GetItem(WeaponType_GetWeaponTypeEnumList(), "WEAPONTYPE_C4BOMB"), nullptr);
    EXPECT_NE(ParameterEnumList_GetItem(WeaponType_GetSightDisplayTypeEnumList(), "SIGHTDISPLAYTYPE_RPG"), nullptr);
    EXPECT_NE(ParameterEnumList_GetItem(WeaponType_GetAmmoDisplayTypeEnumList(), "AMMODISPLAYTYPE_CLIP"), nullptr);
    EXPECT_NE(WeaponType_GetAIDetectionRangeEnumList(), nullptr);
    // Deleting the weapon drops it from both the script-id and the numeric-id lookups.
    QTask_Delete(&m2->tQTask);
    EXPECT_EQ(WeaponType_GetIDFromScriptID("WEAPON_ID_MOUNTED"), -1);
    EXPECT_EQ(WeaponType_GetWeaponTypeFromID(1), nullptr);
}

TEST_F(WeaponTypeTest, LookupsOutsideTheCacheAreNoneAndLeaveItAlone) {
    WeaponType* knife = defs_->AddWeapon("WEAPON_ID_KNIFE", "Knife", 1, 3);
    // Ids come in one byte from peers: none of these may touch the cache.
    for (int32_t id : {-1, 100, 255, -7, 1 << 30}) EXPECT_EQ(WeaponType_GetWeaponTypeFromID(id), nullptr) << id;
    EXPECT_EQ(WeaponType_GetWeaponTypeFromID(0), knife);
    // A miss is remembered, but not past the making of that id.
    EXPECT_EQ(WeaponType_GetWeaponTypeFromID(1), nullptr);
    WeaponType* glock = defs_->AddWeapon("WEAPON_ID_GLOCK", "Glock", 2, 1);
    EXPECT_EQ(WeaponType_GetWeaponTypeFromID(1), glock);
    std::vector<WeaponType*> seen;
    // The lambda captures nothing, so it converts to a plain function pointer; the vector arrives
    // through the user pointer, and the expected order is that of creation.
    WeaponType_EnumerateWeaponTypes(
        [](WeaponType* t, void* user) { static_cast<std::vector<WeaponType*>*>(user)->push_back(t); }, &seen);
    EXPECT_EQ(seen, (std::vector<WeaponType*>{knife, glock}));
}

TEST_F(WeaponTypeTest, EmptySlotHasNoParametersAndZeroAmmunition) {
    WeaponType* w = defs_->AddWeapon("WEAPON_ID_EMPTY", "Empty", 3, 0);
    // The call fills every entry; the loop checks that an empty slot yields all zeros and no
    // parameter object.
    WeaponTypeAmmoInfo info;
    WeaponType_GetAmmoInfo(w, &info);
    for (const WeaponTypeAmmoInfoEntry& e : info.atSlot) {
        EXPECT_EQ(e.ptParameters, nullptr);
        EXPECT_EQ(e.ptAmmoType, nullptr);
        EXPECT_EQ(e.nRoundsPerShot, 0);
        EXPECT_EQ(e.nBulletsPerRound, 0);
        EXPECT_EQ(e.nRoundsPerClip, 0);
    }
    EXPECT_EQ(WeaponType_GetAmmoTypeForWeaponFire(w, 0), nullptr);
    // Starting at -5 shows that the call wrote both entries; even an empty slot gives one round.
    int32_t pickup[2] = {-5, -5};
    WeaponType_CalcGunPickupAmmo(pickup, w, 0.1f);
    EXPECT_EQ(pickup[0], 1);
    EXPECT_EQ(pickup[1], 1);
    // Creating parameters for the none type gives no object.
    EXPECT_EQ(WeaponType_CreateParameters(QTaskType(TASKTYPE_NONE), &w->tQTask), nullptr);
}

TEST_F(WeaponTypeTest, SlotFireTypeGivesAmmunitionAndPickupRounds) {
    AmmoType* nine = defs_->AddAmmo("AMMO_ID_NINE", 1, 1, "");
    g_clipAmmo = nine;
    WeaponType* rifle = defs_->AddWeapon("WEAPON_ID_RIFLE", "Rifle", 3, 0);
    // Made while g_clipRounds is still 30 from SetUp, so the rifle's clip holds 30.
    SetSlot(rifle, 0, g_clipType);
    // Only the pistol, made after this line, sees 5; the rifle's object keeps 30.
    g_clipRounds = 5;
    WeaponType* pistol = defs_->AddWeapon("WEAPON_ID_PISTOL", "Pistol", 2, 1);
    SetSlot(pistol, 0, g_clipType);
    // The parameter object sits under the slot's container, as a task file keeps it.
    QTask* parameters = QReference_GetQTask(rifle->atSlot[0].ptParameters);
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->nType, g_clipType);
    EXPECT_EQ(parameters->ptParent, rifle->atSlot[0].ptContainer);
    EXPECT_EQ(parameters->ptParent->ptParent, &rifle->tQTask);

    struct Case {
        WeaponType* type;
        float factor;
        int32_t rounds;
    } cases[] = {{rifle, 0.1f, 3}, {pistol, 0.1f, 1}, {rifle, 1.0f, 30}, {pistol, 0.0f, 1}, {rifle, -2.0f, 1}};
    for (const Case& c : cases) {
        int32_t pickup[2] = {};
        WeaponType_CalcGunPickupAmmo(pickup, c.type, c.factor);
        EXPECT_EQ(pickup[0], c.rounds) << c.type->zName << " " << c.factor;
        // Slot 1 is empty on both weapons and still gives one round.
        EXPECT_EQ(pickup[1], 1);
    }
    EXPECT_EQ(WeaponType_GetAmmoTypeForWeaponFire(rifle, 0), nine);
    // Only slot 0 has a fire type, so slot 1, slot 2 and -1 give no ammunition type.
    EXPECT_EQ(WeaponType_GetAmmoTypeForWeaponFire(rifle, 1), nullptr);
    EXPECT_EQ(WeaponType_GetAmmoTypeForWeaponFire(rifle, 2), nullptr);
    EXPECT_EQ(WeaponType_GetAmmoTypeForWeaponFire(rifle, -1), nullptr);

    // A new type in the slot replaces the parameter object; emptying it deletes it.
    SetSlot(rifle, 0, FireMode_GetQTaskType());
    EXPECT_EQ(g_deleted, 1);
    QTask* switcher = QReference_GetQTask(rifle->atSlot[0].ptParameters);
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->nType, FireMode_GetQTaskType());
    WeaponTypeAmmoInfo info;
    WeaponType_GetAmmoInfo(rifle, &info);
    EXPECT_EQ(info.atSlot[0].ptParameters, switcher);
    EXPECT_EQ(info.atSlot[0].nRoundsPerClip, 1);  // the fire-type default
    // The FireMode object answers with its own figures, not the clip type's.
    EXPECT_EQ(info.atSlot[0].nRoundsPerShot, 0);
    // Setting the slot to none removes the parameter object and leaves the container with no
    // children.
    SetSlot(rifle, 0, TASKTYPE_NONE);
    EXPECT_EQ(rifle->atSlot[0].ptParameters, nullptr);
    EXPECT_EQ(QTask_GetFirstChild(rifle->atSlot[0].ptContainer), nullptr);
}

TEST_F(WeaponTypeTest, LinkingAfterLoadFindsTheSlotsFromTheTree) {
    // A weapon as a task file gives it: parameter containers and their objects
    // under it, before the after-load step links them.
    QTask* task = QTask_NewFn(defs_->WeaponContainer(), WeaponType_GetQTaskType(), nullptr);
    WeaponDefs::SetText(task, "Weapon ID", "WEAPON_ID_LOADED");
    WeaponDefs::Update(task);
    // The container's Parameter ID picks the slot: 1 here, so the FireMode under it belongs to
    // slot 1.
    QTask* container = QTask_NewFn(task, QTask_GetQTaskType("WeaponTypeParameterContainer"), nullptr);
    WeaponDefs::SetInt(container, "Parameter ID", 1);
    QTask* mode = QTask_NewFn(container, FireMode_GetQTaskType(), nullptr);
    // The after-load event reads the tree and fills the slot fields from the containers it finds.
    QTask_TriggerQTaskEventNoContext(task, Level_GetUpdateInternalDataAfterLoadEvent());
    const WeaponType* w = reinterpret_cast<const WeaponType*>(task);
    EXPECT_EQ(w->isLinkedAfterLoad, 1);
    EXPECT_EQ(w->atSlot[1].eFireType, FireMode_GetQTaskType());
    EXPECT_EQ(w->atSlot[1].eAppliedType, FireMode_GetQTaskType());
    EXPECT_EQ(w->atSlot[1].ptContainer, container);
    EXPECT_EQ(QReference_GetQTask(w->atSlot[1].ptParameters), mode);
    EXPECT_EQ(w->atSlot[0].ptParameters, nullptr);
    // Slot 0 stayed empty: nothing was made for it.
    EXPECT_EQ(w->atSlot[0].ptContainer, nullptr);
}

TEST_F(WeaponTypeTest, FireModeSwitchStepsOncePerPressAndWraps) {
    struct Case {
        int32_t nAvailable;
        std::vector<int32_t> modes;  // after each press
    } cases[] = {{3, {1, 2, 0, 1}}, {1, {0, 0}}, {0, {0, 0}}, {2, {1, 0}}};
    // In multiplayer, only the first tick of a press counts, which the held ticks below test.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nAvailable);
        const std::string id = "WEAPON_ID_MODES" + std::to_string(c.nAvailable);
        WeaponType* w = defs_->AddWeapon(id.c_str(), "Modes", 3, 0);
        // Set before SetSlot, whose Update applies both changes at once.
        WeaponDefs::SetInt(&w->tQTask, "Available FireModes", c.nAvailable);
        SetSlot(w, 1, FireMode_GetQTaskType());
        QTask* owner = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        WeaponHandler* handler = Weapon_New(owner);
        Weapon_EnableWeaponType(handler, id.c_str(), 1);
        Weapon_Activate(handler, id.c_str(), 1);
        WeaponFireContext fire{};
        fire.ptHandler = handler;
        fire.ptOwner = owner;
        fire.ptWeaponType = w;
        fire.ptParameters = QReference_GetQTask(w->atSlot[1].ptParameters);
        fire.fCrosshairDamping = 1.0f;
        for (int32_t expected : c.modes) {
            // Held on: later ticks of the same press change nothing.
            for (int32_t held : {0, 1, 2, 40}) {
                fire.nTicksHeld = held;
                // The event goes to the FireMode type itself, with the fire context.
                QTask_QTaskTypeTriggerQTaskEvent(FireMode_GetQTaskType(), Weapon_GetFireQTaskEvent(), &fire);
            }
            EXPECT_EQ(Weapon_GetCurrentWeaponTypeItem(handler)->iFireMode, expected);
        }
        // Switching mode used no rounds and set no delay.
        EXPECT_EQ(fire.nRoundsUsed, 0);
        EXPECT_EQ(fire.nDelayTicks, 0);
        QTask_Delete(owner);
    }
    // In single player a press is fresh while the handler is ready.
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    WeaponType* w = defs_->AddWeapon("WEAPON_ID_SINGLE", "Single", 3, 0);
    WeaponDefs::SetInt(&w->tQTask, "Available FireModes", 3);
    WeaponDefs::Update(&w->tQTask);
    QTask* owner = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    WeaponHandler* handler = Weapon_New(owner);
    Weapon_EnableWeaponType(handler, "WEAPON_ID_SINGLE", 1);
    Weapon_Activate(handler, "WEAPON_ID_SINGLE", 1);
    WeaponFireContext fire{};
    fire.ptHandler = handler;
    fire.ptWeaponType = w;
    // Held for five ticks, which would not count in multiplayer.
    fire.nTicksHeld = 5;
    QTask_QTaskTypeTriggerQTaskEvent(FireMode_GetQTaskType(), Weapon_GetFireQTaskEvent(), &fire);
    EXPECT_EQ(Weapon_GetCurrentWeaponTypeItem(handler)->iFireMode, 1);
    // A non-zero status makes the handler not ready, so the second event leaves the mode at 1.
    handler->nStatus = 1;
    QTask_QTaskTypeTriggerQTaskEvent(FireMode_GetQTaskType(), Weapon_GetFireQTaskEvent(), &fire);
    EXPECT_EQ(Weapon_GetCurrentWeaponTypeItem(handler)->iFireMode, 1);
    QTask_Delete(owner);
}

TEST_F(WeaponTypeTest, SampleFileNamesTheWeaponsTheGameHandsOut) {
    // As the game loads them: the guns name their ammunition.
    QTask* ammo = AmmoType_LoadConfig();
    ASSERT_NE(ammo, nullptr);
    QTask* first = WeaponType_LoadConfig();
    ASSERT_NE(first, nullptr);
    const char* const ids[] = {"WEAPON_ID_KNIFE",   "WEAPON_ID_GLOCK",    "WEAPON_ID_MAKAROV",
                               "WEAPON_ID_C4BOMB",  "WEAPON_ID_BINOCULARS", "WEAPON_ID_GRENADE",
                               "WEAPON_ID_FLASHBANG", "WEAPON_ID_PROXIMITYMINE", "WEAPON_ID_M2HB"};
    // The ids follow the config's order, 0 for the knife up to 8 for the M2HB, and each kind lies
    // in 0 to 9.
    for (int32_t i = 0; i < int32_t(std::size(ids)); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(WeaponType_GetIDFromScriptID(ids[i]), i);
        const WeaponType* w = WeaponType_GetWeaponTypeFromID(i);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->zWeaponID, ids[i]);
        EXPECT_EQ(w->isLinkedAfterLoad, 1);
        EXPECT_GE(w->eWeaponType, 0);
        EXPECT_LE(w->eWeaponType, 9);
    }
    const WeaponType* glock = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_GLOCK");
    EXPECT_EQ(glock->eWeaponCategory, WEAPONCATEGORY_SIDEARM);
    EXPECT_EQ(glock->eWeaponType, WEAPONTYPE_PISTOL);
    EXPECT_EQ(glock->isGoodGuysCanBuy, 1);
    EXPECT_EQ(glock->isBadGuysCanBuy, 0);
    EXPECT_EQ(WeaponType_GetWeaponTypeScriptID("WEAPON_ID_C4BOMB")->eWeaponCategory, WEAPONCATEGORY_C4);
    // A pistol shoots from its magazine, not straight from the pool.
    for (const char* pistol : {"WEAPON_ID_GLOCK", "WEAPON_ID_MAKAROV"}) {
        EXPECT_EQ(WeaponType_GetWeaponTypeScriptID(pistol)->atSlot[0].isForceReload, 0) << pistol;
    }
    EXPECT_EQ(WeaponType_GetWeaponTypeScriptID("WEAPON_ID_KNIFE")->atSlot[0].isForceReload, 1);
    // A reload fills the Glock's 17-round magazine from the pool.
    const int32_t mode = GameState_GetGameMode();
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    Weapon_InitHandlers();
    QTask* owner = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    WeaponHandler* h = Weapon_New(owner);
    Weapon_EnableWeaponType(h, "WEAPON_ID_GLOCK", 0);
    WeaponItem* item = Weapon_GetCurrentWeaponTypeItem(h);
    AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(h, "AMMO_ID_9MM");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(pool, nullptr);
    // An empty magazine and 30 in the pool: the reload moves 17, leaving 30 - 17 = 13.
    item->anClip[0] = 0;
    pool->nAmmoCount = 30;
    Weapon_SetStatus(h, WEAPON_STATUS_EMPTY);
    Weapon_Reload(h);
    EXPECT_EQ(item->anClip[0], 17);
    EXPECT_EQ(pool->nAmmoCount, 13);
    QTask_Delete(owner);
    GameState_SetGameMode(mode);
    Weapon_InitHandlers();
    // Deleting the parents removes every loaded weapon type and ammunition type.
    QTask_Delete(first->ptParent);
    QTask_Delete(ammo->ptParent);
}

TEST_F(WeaponTypeTest, ScreenPositionOfFireTypesByKind) {
    const DisplayMode* mode = Display_GetActiveMode();
    // Without an active display mode there is nothing to place against.
    if (!mode) GTEST_SKIP() << "no display mode";
    // For a 640 by 480 mode: x = 640 x 0.984375 - 10 = 620, and bottom = 480 x 0.9583333 + 14 ≈
    // 474.
    const float x = float(mode->nWidth) * 0.984375f - 10.0f;
    const float bottom = float(mode->nHeight) * 0.9583333f + 4.0f + 10.0f;
    // Kind 0 places the two fire types left of x by their own widths, 5 and 7, which gives 615 and
    // 613 in the 640-wide case; the -1 fields show which outputs a call writes.
    WeaponTypeScreenPosition p{0, 5.0f, 7.0f, -1.0f, -1.0f, -1.0f};
    WeaponType_GetFireTypeScreenPosition(&p);
    EXPECT_FLOAT_EQ(p.fFirstX, x - 5.0f);
    EXPECT_FLOAT_EQ(p.fSecondX, x - 7.0f);
    EXPECT_FLOAT_EQ(p.fBottomY, bottom);
    // Kind 1 puts both fire types at x, whatever their widths.
    p = WeaponTypeScreenPosition{1, 5.0f, 7.0f, -1.0f, -1.0f, -1.0f};
    WeaponType_GetFireTypeScreenPosition(&p);
    EXPECT_FLOAT_EQ(p.fFirstX, x);
    EXPECT_FLOAT_EQ(p.fSecondX, x);
    // Kind 2 writes nothing, so the -1 values stay.
    p = WeaponTypeScreenPosition{2, 5.0f, 7.0f, -1.0f, -1.0f, -1.0f};
    WeaponType_GetFireTypeScreenPosition(&p);
    EXPECT_EQ(p.fFirstX, -1.0f);
    EXPECT_EQ(p.fBottomY, -1.0f);
}

TEST_F(WeaponTypeTest, TheHundredAndFirstTypeIsFatal) {
    // The loop makes WEAPONTYPE_MAX_TYPES + 1 types; the last one ends the process with code 1 and
    // the message, inside the death test's child process.
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i <= WEAPONTYPE_MAX_TYPES; ++i)
                QTask_NewFn(defs_->WeaponContainer(), WeaponType_GetQTaskType(), nullptr);
        },
        testing::ExitedWithCode(1), "More than 100 weapon types");
}

}  // namespace
