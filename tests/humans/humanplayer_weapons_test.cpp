// The local player's weapons: the cycle and ammunition-limit tables of the
// tuning scripts, the weapon script functions, the choice by category keys,
// cycle keys and direct request, the precision of each stance, the train test
// and the weapon pickups (taken, offered, swapped and dropped).
#include "humans/player/humanplayer_weapons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "common/weapon_defs.h"
#include "foundation/pc_appcontext.h"
#include "foundation/tasklist.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "humans/player/humanplayerconfig.h"
#include "objects/gunpickup.h"
#include "vehicles/train.h"
#include "script/script.h"
#include "script/symbol.h"
#include "foundation/qreference.h"
#include "ui/hud/actionmenuscreen.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

using vaq2test::WeaponDefs;

// Channel index set by Choose to press category key 4; the test feeds it through the held list
// like any other channel.
constexpr int32_t kCategory4 = 29;  // "WeaponCategory4"

// Filled by the script warning callback that SetUp installs, and cleared there, so each test
// counts only its own warnings.
std::vector<std::string> g_warnings;

// What the pickups of the test were asked: the take flag of each "Pickup"
// event, in order, and whether they answer as within reach.
struct PickupLog {
    // One entry per Pickup event, in the order the events reached AnswerPickup; PickupTick clears
    // it at the start of each pass.
    std::vector<std::pair<QTask*, int32_t>> asked;
    // Written back into every request; a test sets it to 0 to make every pickup answer as out of
    // reach.
    int32_t isInReach = 1;
};
// Reset in SetUp, so the reach answer goes back to 1 for each test.
PickupLog g_pickups;

// Handler linked to the Pickup event of both test pickup types: it logs the asking task with its
// take flag and answers the reach question from g_pickups.
void* AnswerPickup(QTask* task, void* context) {
    auto* request = static_cast<PickupRequest*>(context);
    g_pickups.asked.emplace_back(task, request->isTakeNow);
    request->isInReach = g_pickups.isInReach;
    return nullptr;
}

// Saves the global cycle and ammo-limit tables for restoring, then builds a parentless root task
// with an action menu screen child and two pickup types whose Pickup event lands in AnswerPickup.
class PlayerWeaponsTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // Set in both SetUp and TearDown because one test switches to multiplayer, and whether a
        // swap drops the weapon in hand depends on the mode.
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        g_warnings.clear();
        g_pickups = PickupLog{};
        Script_SetWarningCallback([](const char* text, void*) { g_warnings.emplace_back(text); }, nullptr);
        // Copies of the global tables, which both the tests and the tuning scripts overwrite;
        // TearDown writes them back.
        cycle_ = HumanPlayer_tWeaponCycle;
        limits_ = HumanPlayer_tAmmoLimit;
        defs_ = std::make_unique<WeaponDefs>();
        // Every task the tests make hangs under root_, so the single delete in TearDown removes
        // them all.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // The action list that IsOffered reads and PickupTick updates.
        list_ = QTask_NewFn(root_, ActionMenuScreen_GetQTaskType(), nullptr);
        // Derived from the GunPickup type and sized as a GunPickup, so GunPickup_Get can set its
        // weapon id; the ammo type is a bare base task that carries no weapon id.
        gunPickup_ = QTask_NewQTaskType("TestGunPickup", sizeof(GunPickup), GunPickup_GetQTaskType(), 0);
        ammoPickup_ = QTask_NewQTaskType("TestAmmoPickup", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        for (QTaskType t : {gunPickup_, ammoPickup_})
            QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetPickupQTaskEvent(), AnswerPickup);
    }
    void TearDown() override {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        // Registered pickups are taken off the global pickup list before root_ deletes them, so
        // the list keeps no pointer to a deleted task.
        QTaskList* list = GameFunctions_GetPickupQTaskList();
        for (QTask* pickup : pickups_) QTaskList_RemoveSafe(list, pickup);
        QTask_Delete(root_);
        // The types are deleted only after the tasks of those types are gone.
        QTask_DeleteQTaskType(gunPickup_);
        QTask_DeleteQTaskType(ammoPickup_);
        defs_.reset();
        HumanPlayer_tWeaponCycle = cycle_;
        HumanPlayer_tAmmoLimit = limits_;
        // Cleared so later tests do not write into this file's g_warnings.
        Script_SetWarningCallback(nullptr, nullptr);
        ChainFixture::TearDown();
    }

    // A weapon the player may hold without ammunition.
    WeaponType* Weapon(const char* id, int32_t category) {
        // The id string serves as both arguments; the category decides which key selects the
        // weapon and which pickup place it fills.
        WeaponType* w = defs_->AddWeapon(id, id, category, WEAPONTYPE_GUN);
        WeaponDefs::SetFlag(&w->tQTask, "Selectable When Empty", true);
        WeaponDefs::Update(&w->tQTask);
        return w;
    }
    // The player, made once every weapon of the test is defined.
    void MakePlayer() {
        // Made under root_; the script test checks that it takes level id 0.
        player_ = HumanPlayer_New(root_, nullptr, 0.0f, "", 0, nullptr);
        ASSERT_NE(player_, nullptr);
        p_ = HumanPlayer_Get(player_);
        h_ = &p_->tHuman;
        // Kept in w_ so that NoHandlerNoChoice can null the human's handler and put it back.
        w_ = h_->ptWeapon;
        ASSERT_NE(w_, nullptr);
        // Starts the cycle at its first entry; tests that need an unset position write -1
        // themselves.
        p_->nWeaponCycle = 0;
        // One empty frame, so the first Choose sees released last channels and counts any key it
        // holds as a fresh press.
        Frame({});
    }
    void Give(std::initializer_list<const WeaponType*> weapons) {
        for (const WeaponType* t : weapons) Weapon_EnableWeaponType(w_, t->zWeaponID, 0);
    }
    // The tests treat the weapon shown on the status display, together with the activated one, as
    // the weapon in hand.
    void Show(const WeaponType* t) { Weapon_SetStatusDisplayWeaponType(w_, t->zWeaponID); }
    void Hold(const WeaponType* t) {
        Weapon_Activate(w_, t->zWeaponID, 1);
        Show(t);
    }
    void Cycle(std::initializer_list<const WeaponType*> weapons) {
        // Replaces the global cycle table, which TearDown restores; the ids go in the given order
        // with no bound check.
        HumanPlayer_tWeaponCycle.nCount = 0;
        for (const WeaponType* t : weapons)
            HumanPlayer_tWeaponCycle.anWeaponID[HumanPlayer_tWeaponCycle.nCount++] = t->iWeaponID;
    }
    // The next tick's channels: these held, the last ones kept, no weapon asked for.
    void Frame(std::initializer_list<int32_t> held) {
        // The previous channels are copied first, so a key held in two frames in a row counts as
        // held, not pressed again.
        std::memcpy(h_->avLastChannel, h_->avChannel, sizeof h_->avChannel);
        std::memset(h_->avChannel, 0, sizeof h_->avChannel);
        for (int32_t c : held) h_->avChannel[c] = 1.0f;
        // -1 on the select channel means no direct request; a channel value of -1 maps to weapon
        // id -1.
        h_->avChannel[HUMAN_CHANNEL_SELECT_WEAPON] = -1.0f;
    }
    // One tick of the choice with these keys; the weapon to change to (-1 none).
    int32_t Choose(std::initializer_list<int32_t> held, int32_t force = 0) {
        // Cleared so the return shows only this tick's choice.
        p_->nChangeWeaponID = -1;
        Frame(held);
        // The category keys run before the cycle and direct-request step; a force of 1 takes a
        // forward step even with no key held.
        HumanPlayer_SelectWeaponFromCategory(player_);
        HumanPlayer_SelectWeapon(player_, force);
        return p_->nChangeWeaponID;
    }
    QTask* Pickup(QTaskType type, const WeaponType* weapon) {
        // For the ammo type, weapon is null and no GunPickup data is written.
        QTask* task = QTask_NewFn(root_, type, nullptr);
        if (weapon) GunPickup_Get(task)->iWeaponID = weapon->iWeaponID;
        // Put on the pickup list that HumanPlayer_Pickup walks, and kept in pickups_ so TearDown
        // can take it off again.
        QTaskList_Register(GameFunctions_GetPickupQTaskList(), task);
        pickups_.push_back(task);
        return task;
    }
    // One pass over the pickups with these keys held, closed by the action
    // list's update as the player's run closes it.
    void PickupTick(std::initializer_list<int32_t> held) {
        // Cleared so that -1 from AskedWith means the pickup was not asked during this pass.
        g_pickups.asked.clear();
        Frame(held);
        HumanPlayer_Pickup(player_);
        // Closes the tick; an offer shown in one tick becomes the selected item by the next, which
        // is why the swap tests run an empty tick before activating.
        ActionMenuScreen_Update(list_);
    }
    // In the action list's order of this tick.
    bool IsOffered(QTask* pickup, const WeaponType* key) const {
        // list_ was created with the action menu type, so the cast reads its items; anOrder holds
        // nOrder indices into atItem.
        const auto* m = reinterpret_cast<const ActionMenuScreen*>(list_);
        for (int32_t i = 0; i < m->nOrder; ++i) {
            const ActionItem& item = m->atItem[m->anOrder[i]];
            // The owner is a reference to the pickup; the key the tests look for is the weapon in
            // hand of the pickup's category, which the swap would give up.
            if (QReference_GetQTask(item.ptOwner) == pickup && item.pKey == key) return true;
        }
        return false;
    }

    // Tables as they were before the test, put back by TearDown.
    HumanPlayerWeaponCycle cycle_{};
    HumanPlayerAmmoLimit limits_{};
    std::unique_ptr<WeaponDefs> defs_;
    QTask* root_ = nullptr;
    QTask* list_ = nullptr;
    QTaskType gunPickup_ = QTASK_TYPE_UNDEFINED;
    QTaskType ammoPickup_ = QTASK_TYPE_UNDEFINED;
    // Every pickup that was registered, so TearDown can take each one off the global list.
    std::vector<QTask*> pickups_;
    QTask* player_ = nullptr;
    HumanPlayer* p_ = nullptr;
    Human* h_ = nullptr;
    WeaponHandler* w_ = nullptr;
};

// Runs the script function and returns its string result, which must fit the 64-character buffer.
std::string PrimaryID() {
    char text[64] = {};
    Script_ParseLineString(text, sizeof text, "HumanPlayer_GetPrimaryWeaponID()");
    return text;
}

// Comma-separated run of n ids counting up from first, e.g. Numbers(3, 100) gives "100, 101, 102".
std::string Numbers(int32_t n, int32_t first) {
    std::string text;
    for (int32_t i = 0; i < n; ++i) text += (i ? ", " : "") + std::to_string(first + i);
    return text;
}

// ---- The tuning's tables ----

TEST_F(PlayerWeaponsTest, TheCycleDefinitionReplacesTheTableAndKeepsTheFirst64) {
    // The call returns 1 and replaces the table with the ids in the order given.
    EXPECT_EQ(Script_ParseLineInt32("DefineHumanPlayerWeaponCycle(7, 3, 5)"), 1);
    ASSERT_EQ(HumanPlayer_tWeaponCycle.nCount, 3);
    EXPECT_EQ(HumanPlayer_tWeaponCycle.anWeaponID[0], 7);
    EXPECT_EQ(HumanPlayer_tWeaponCycle.anWeaponID[2], 5);
    EXPECT_TRUE(g_warnings.empty());

    // 65 ids, 100 to 164: the first 64 are kept, so entry 63 is 163, and the dropped id raises one
    // warning.
    Script_ParseLineInt32(("DefineHumanPlayerWeaponCycle(" + Numbers(65, 100) + ")").c_str());
    ASSERT_EQ(HumanPlayer_tWeaponCycle.nCount, 64);
    EXPECT_EQ(HumanPlayer_tWeaponCycle.anWeaponID[63], 163);
    EXPECT_EQ(g_warnings.size(), 1u);

    // With no arguments the table ends up empty.
    Script_ParseLineInt32("DefineHumanPlayerWeaponCycle()");
    EXPECT_EQ(HumanPlayer_tWeaponCycle.nCount, 0);
}

// Numbers(130, 0) forms 65 pairs, (0, 1) through (128, 129); 64 are kept, ending at (126, 127).
// Adding a 131st number brings a second warning for the odd one.
TEST_F(PlayerWeaponsTest, TheAmmoLimitDefinitionTakesPairsAndWarnsOfWhatItDrops) {
    const struct {
        std::string args;
        int32_t count, lastID, lastMax;
        size_t warnings;
    } cases[] = {
        {"1, 30, 2, 90", 2, 2, 90, 0},
        {"1, 30, 2", 1, 1, 30, 1},  // an odd count drops the last
        {Numbers(130, 0), 64, 126, 127, 1},  // 65 pairs keep 64
        {Numbers(131, 0), 64, 126, 127, 2},
        {"", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        g_warnings.clear();
        EXPECT_EQ(Script_ParseLineInt32(("DefineHumanPlayerAmmoLimit(" + c.args + ")").c_str()), 1) << c.args;
        ASSERT_EQ(HumanPlayer_GetNumberOfAmmoLimits(), c.count) << c.args;
        // Only a non-empty table has a last pair to check.
        if (c.count) {
            EXPECT_EQ(HumanPlayer_GetAmmoLimitID(c.count - 1), c.lastID) << c.args;
            EXPECT_EQ(HumanPlayer_GetMaxAmmoLimit(c.count - 1), c.lastMax) << c.args;
        }
        EXPECT_EQ(g_warnings.size(), c.warnings) << c.args;
        // Indices past the end or below zero read as 0.
        EXPECT_EQ(HumanPlayer_GetMaxAmmoLimit(c.count), 0) << "past the table";
        EXPECT_EQ(HumanPlayer_GetAmmoLimitID(-1), 0);
    }
}

TEST_F(PlayerWeaponsTest, TheTuningFileFillsBothTables) {
    std::filesystem::create_directories(dir_.file("humanplayer"));
    // The compiled file is removed so the load reads the script text written next.
    std::filesystem::remove(dir_.file("humanplayer/humanplayer.qvm"));
    vaq2test::WriteFile(dir_.file("humanplayer/humanplayer.qsc"),
                        "Task_DeclareParameters(\"HumanPlayerConfigItem\", \"Define weapon cycle script\", "
                        "\"VarString\", \"Define ammo limit script\", \"VarString\");\n"
                        "Task_New(-1, \"HumanPlayerConfigItem\", \"\", \"DefineHumanPlayerWeaponCycle(4, 2)\", "
                        "\"DefineHumanPlayerAmmoLimit(9, 120, 8)\");\n");
    // The item also rewrites the tuning record and the damage rows: kept for the tests after.
    const HumanPlayerGeneral general = HumanPlayer_tGeneral;
    // Single-player rows, then multiplayer rows, in one vector; they are split back at
    // HUMANDAMAGE_NUM_PARTS after the load.
    std::vector<HumanDamagePartData> rows(std::begin(HumanPlayer_atDamagePartData),
                                          std::end(HumanPlayer_atDamagePartData));
    rows.insert(rows.end(), std::begin(HumanPlayer_atDamagePartDataMultiplayer),
                std::end(HumanPlayer_atDamagePartDataMultiplayer));
    QTask* holder = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    // The QVM setting is turned off only for the load and then restored, so later tests see the
    // setting they had.
    const int32_t qvm = AppContext_IsQVMUsed();
    AppContext_SetUseQVMState(0);
    // Runs the item's two scripts: the cycle becomes (4, 2), and the odd ammo-limit list (9, 120,
    // 8) keeps one pair and warns once.
    HumanPlayerConfig_LoadSettings(holder);
    AppContext_SetUseQVMState(qvm);
    // Restored straight after the load, before any ASSERT can return early and leave the record
    // and rows changed.
    HumanPlayer_tGeneral = general;
    std::copy(rows.begin(), rows.begin() + HUMANDAMAGE_NUM_PARTS, HumanPlayer_atDamagePartData);
    std::copy(rows.begin() + HUMANDAMAGE_NUM_PARTS, rows.end(), HumanPlayer_atDamagePartDataMultiplayer);
    ASSERT_EQ(HumanPlayer_tWeaponCycle.nCount, 2);
    EXPECT_EQ(HumanPlayer_tWeaponCycle.anWeaponID[1], 2);
    ASSERT_EQ(HumanPlayer_GetNumberOfAmmoLimits(), 1);
    EXPECT_EQ(HumanPlayer_GetMaxAmmoLimit(0), 120);
    EXPECT_EQ(g_warnings.size(), 1u) << "the odd argument";
}

// ---- Weapon script functions ----

TEST_F(PlayerWeaponsTest, ScriptsGiveAndTakeTheWeaponsOfThePlayerAtLevelIdZeroOnly) {
    WeaponType* rifle = Weapon("WEAPON_ID_TEST_RIFLE", WEAPONCATEGORY_PRIMARY);
    WeaponType* pistol = Weapon("WEAPON_ID_TEST_PISTOL", WEAPONCATEGORY_SIDEARM);
    WeaponType* knife = Weapon("WEAPON_ID_KNIFE", WEAPONCATEGORY_KNIFE);
    MakePlayer();
    // The weapon scripts act on the task at level id 0, which here is the player.
    ASSERT_EQ(Level_GetQTaskFromLevelQTaskID(0), player_);

    EXPECT_EQ(PrimaryID(), "WEAPON_ID_KNIFE") << "no primary";
    Script_ParseLineInt32("HumanPlayer_EnableWeapon(\"WEAPON_ID_TEST_RIFLE\")");
    Script_ParseLineInt32("HumanPlayer_EnableWeapon(\"WEAPON_ID_TEST_PISTOL\")");
    EXPECT_TRUE(Weapon_IsWeaponTypeEnabled(w_, rifle->zWeaponID));
    EXPECT_EQ(PrimaryID(), "WEAPON_ID_TEST_RIFLE");
    EXPECT_EQ(HumanPlayer_GetPrimaryWeaponType(), rifle);
    // Set after the rifle is enabled; the model script reads it from the primary weapon's type.
    WeaponDefs::SetText(&rifle->tQTask, "Fixed Model (Used by GunPickup)", "rifle_model");
    char model[64] = {};
    EXPECT_STREQ(Script_ParseLineString(model, sizeof model, "HumanPlayer_GetPrimaryWeaponModel()"), "rifle_model");

    // A non-zero upper-body state makes the reset done by DisableAllWeapons visible.
    p_->eCurrentUpperBody = 3;
    // Disabling everything still leaves the knife enabled and current.
    Script_ParseLineInt32("HumanPlayer_DisableAllWeapons()");
    EXPECT_FALSE(Weapon_IsWeaponTypeEnabled(w_, rifle->zWeaponID));
    EXPECT_FALSE(Weapon_IsWeaponTypeEnabled(w_, pistol->zWeaponID));
    EXPECT_TRUE(Weapon_IsWeaponTypeEnabled(w_, "WEAPON_ID_KNIFE"));
    ASSERT_NE(Weapon_GetCurrentWeaponType(w_), nullptr);
    EXPECT_STREQ(Weapon_GetCurrentWeaponType(w_)->zWeaponID, "WEAPON_ID_KNIFE");
    EXPECT_EQ(p_->eCurrentUpperBody, 0);

    // Level id 0 held by another task: the scripts leave the player alone.
    QTask* other = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    // Level id 0 is handed to a plain task, so the same scripts no longer reach the player.
    Level_ClearQTaskID(0);
    Level_DefineQTaskID(0, other);
    Script_ParseLineInt32("HumanPlayer_EnableWeapon(\"WEAPON_ID_TEST_RIFLE\")");
    EXPECT_FALSE(Weapon_IsWeaponTypeEnabled(w_, rifle->zWeaponID));
    p_->eCurrentUpperBody = 3;
    Script_ParseLineInt32("HumanPlayer_DisableAllWeapons()");
    EXPECT_EQ(p_->eCurrentUpperBody, 3);
    EXPECT_EQ(PrimaryID(), "WEAPON_ID_KNIFE");
    // With no human at level id 0, the primary type falls back to the knife.
    EXPECT_EQ(HumanPlayer_GetPrimaryWeaponType(), knife) << "level id 0 is no human";
}

// ---- Cycle and direct requests ----

TEST_F(PlayerWeaponsTest, NextWeaponSkipsWhatCannotBeSelectedAndWrapsToTheSameWeapon) {
    WeaponType* a = Weapon("WEAPON_ID_TEST_A", WEAPONCATEGORY_PRIMARY);
    WeaponType* b = Weapon("WEAPON_ID_TEST_B", WEAPONCATEGORY_SIDEARM);
    WeaponType* c = Weapon("WEAPON_ID_TEST_C", WEAPONCATEGORY_KNIFE);
    MakePlayer();
    // MakePlayer left the position at 0 (a). Next passes b, which is not carried, and lands on c
    // at position 2.
    Cycle({a, b, c});
    Give({c});  // a and b are not carried
    w_->ptHudItem = nullptr;  // nothing shown yet
    EXPECT_EQ(Choose({HUMANPLAYER_CHANNEL_NEXT_WEAPON}), c->iWeaponID);
    EXPECT_EQ(p_->nWeaponCycle, 2);
    Hold(c);
    // Releases the key, so the next press is a new edge.
    Choose({});
    // From position 2 the walk wraps through a and b back to c, which is already in hand, so
    // nothing is chosen and the position stays.
    EXPECT_EQ(Choose({HUMANPLAYER_CHANNEL_NEXT_WEAPON}), -1) << "wrapped round to the weapon in hand";
    EXPECT_EQ(p_->nWeaponCycle, 2);
    EXPECT_EQ(Choose({HUMANPLAYER_CHANNEL_NEXT_WEAPON}), -1) << "held, not pressed again";
}

TEST_F(PlayerWeaponsTest, NextAndPrevInOneTickCancelUnlessThePositionIsUnsetOrTheStepForced) {
    WeaponType* a = Weapon("WEAPON_ID_TEST_A", WEAPONCATEGORY_PRIMARY);
    WeaponType* b = Weapon("WEAPON_ID_TEST_B", WEAPONCATEGORY_SIDEARM);
    WeaponType* c = Weapon("WEAPON_ID_TEST_C", WEAPONCATEGORY_KNIFE);
    MakePlayer();
    Cycle({a, b, c});
    Give({a, b, c});
    // With b in hand at entry 1, next gives c and previous gives a. Both keys together cancel at
    // position 0, but with the position unset (-1) or with a force they step forward to c. A force
    // with no key also steps forward.
    const struct {
        int32_t position, force;
        std::initializer_list<int32_t> keys;
        int32_t expected;
    } cases[] = {
        {0, 0, {HUMANPLAYER_CHANNEL_NEXT_WEAPON, HUMANPLAYER_CHANNEL_PREV_WEAPON}, -1},
        {-1, 0, {HUMANPLAYER_CHANNEL_NEXT_WEAPON, HUMANPLAYER_CHANNEL_PREV_WEAPON}, c->iWeaponID},
        {0, 1, {HUMANPLAYER_CHANNEL_NEXT_WEAPON, HUMANPLAYER_CHANNEL_PREV_WEAPON}, c->iWeaponID},
        {0, 0, {HUMANPLAYER_CHANNEL_NEXT_WEAPON}, c->iWeaponID},
        {0, 0, {HUMANPLAYER_CHANNEL_PREV_WEAPON}, a->iWeaponID},
        {0, 1, {}, c->iWeaponID},
        {0, 0, {}, -1},
    };
    Hold(b);  // position 1 of the cycle
    for (const auto& k : cases) {
        // An empty frame before each case releases every key, so each case's keys count as fresh
        // presses.
        Frame({});
        p_->nWeaponCycle = k.position;
        EXPECT_EQ(Choose(k.keys, k.force), k.expected) << k.position << " force " << k.force;
    }
}

TEST_F(PlayerWeaponsTest, AWeaponOutsideTheCycleRestartsItAtTheFirstOrLastEntry) {
    WeaponType* a = Weapon("WEAPON_ID_TEST_A", WEAPONCATEGORY_PRIMARY);
    WeaponType* b = Weapon("WEAPON_ID_TEST_B", WEAPONCATEGORY_SIDEARM);
    WeaponType* c = Weapon("WEAPON_ID_TEST_C", WEAPONCATEGORY_KNIFE);
    WeaponType* outside = Weapon("WEAPON_ID_TEST_OUTSIDE", WEAPONCATEGORY_MEDIPACK);
    MakePlayer();
    Cycle({a, b, c});
    Give({a, b, c, outside});
    // The weapon in hand is not in the cycle, so next restarts at the first entry and previous at
    // the last.
    Hold(outside);
    EXPECT_EQ(Choose({HUMANPLAYER_CHANNEL_NEXT_WEAPON}), a->iWeaponID);
    Choose({});
    EXPECT_EQ(Choose({HUMANPLAYER_CHANNEL_PREV_WEAPON}), c->iWeaponID);
    // An empty cycle selects nothing.
    Cycle({});
    Choose({});
    EXPECT_EQ(Choose({HUMANPLAYER_CHANNEL_NEXT_WEAPON}), -1);
}

TEST_F(PlayerWeaponsTest, ADirectRequestSelectsASelectableWeaponAndMovesTheCyclePosition) {
    WeaponType* a = Weapon("WEAPON_ID_TEST_A", WEAPONCATEGORY_PRIMARY);
    WeaponType* b = Weapon("WEAPON_ID_TEST_B", WEAPONCATEGORY_SIDEARM);
    WeaponType* unowned = Weapon("WEAPON_ID_TEST_UNOWNED", WEAPONCATEGORY_SIDEARM);
    MakePlayer();
    // b appears twice, so a request for b moves the position to its last entry, 2.
    Cycle({b, a, b});
    Give({a, b});
    Hold(a);
    // The scope status is set so the test can check that the change turns it off.
    Weapon_SetOverlayStatus(w_, 2);
    const struct {
        float channel;
        // b + 0.75 truncates to b's id. Requests for the weapon in hand, for an unowned weapon,
        // for an out-of-range id, for NaN, for infinity or for -3e9 choose nothing and leave the
        // position at 1.
        int32_t expected, position;
    } cases[] = {
        {float(b->iWeaponID) + 0.75f, b->iWeaponID, 2},  // the last entry of the id
        {float(a->iWeaponID), -1, 1},                    // already in hand
        {float(unowned->iWeaponID), -1, 1},              // not selectable: no step either
        {float(WEAPONTYPE_MAX_TYPES + 5), -1, 1},        // names no weapon
        {std::numeric_limits<float>::quiet_NaN(), -1, 1},
        {std::numeric_limits<float>::infinity(), -1, 1},
        {-3.0e9f, -1, 1},
    };
    for (const auto& c : cases) {
        p_->nChangeWeaponID = -1;
        // The position is reset to 1 in each case, so the expected value shows whether the request
        // moved it.
        p_->nWeaponCycle = 1;
        Frame({});
        // Frame wrote -1 (no request); the case's value replaces it.
        h_->avChannel[HUMAN_CHANNEL_SELECT_WEAPON] = c.channel;
        HumanPlayer_SelectWeapon(player_, 0);
        EXPECT_EQ(p_->nChangeWeaponID, c.expected) << c.channel;
        EXPECT_EQ(p_->nWeaponCycle, c.position) << c.channel;
    }
    EXPECT_EQ(Weapon_GetOverlayStatus(w_), 0) << "the scope goes off with a change";
}

TEST_F(PlayerWeaponsTest, AChannelValueBecomesAWeaponIdOnlyWhenItFits) {
    const struct {
        float value;
        int32_t id;
    } cases[] = {
        {3.9f, 3}, {-1.0f, -1}, {-0.5f, 0}, {2.0e9f, 2000000000}, {3.0e9f, -1}, {-3.0e9f, -1},
        {std::numeric_limits<float>::quiet_NaN(), -1}, {-std::numeric_limits<float>::infinity(), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(HumanPlayer_GetRequestedWeaponID(c.value), c.id) << c.value;
}

TEST_F(PlayerWeaponsTest, AStepReturnsToTheWeaponKeptForAfterSwimmingAndForgetsIt) {
    WeaponType* a = Weapon("WEAPON_ID_TEST_A", WEAPONCATEGORY_PRIMARY);
    WeaponType* b = Weapon("WEAPON_ID_TEST_B", WEAPONCATEGORY_SIDEARM);
    MakePlayer();
    Cycle({a, b});
    Give({a, b});
    Hold(a);
    // b is kept for the return after swimming; only a step picks it up.
    p_->ptRestoreWeaponType = b;
    EXPECT_EQ(Choose({}), -1) << "no step, the kept weapon waits";
    EXPECT_EQ(p_->ptRestoreWeaponType, b);
    // A forced step returns to b and clears the kept weapon.
    EXPECT_EQ(Choose({}, 1), b->iWeaponID);
    EXPECT_EQ(p_->ptRestoreWeaponType, nullptr);
}

TEST_F(PlayerWeaponsTest, NoHandlerNoChoice) {
    MakePlayer();
    h_->ptWeapon = nullptr;
    p_->nWeaponCycle = -1;
    // Without a weapon handler, neither the category key, the next key nor the force chooses
    // anything.
    EXPECT_EQ(Choose({kCategory4, HUMANPLAYER_CHANNEL_NEXT_WEAPON}, 1), -1);
    // Put back before the test ends, so the player has its handler again for teardown.
    h_->ptWeapon = w_;
}

// ---- Category keys ----

TEST_F(PlayerWeaponsTest, CategoryFourWalksTheGrenadeRingToTheFirstCategoryOwned) {
    WeaponType* grenade = Weapon("WEAPON_ID_TEST_GRENADE", WEAPONCATEGORY_GRENADE);
    WeaponType* flash = Weapon("WEAPON_ID_TEST_FLASH", WEAPONCATEGORY_FLASHBANG);
    WeaponType* smoke = Weapon("WEAPON_ID_TEST_SMOKE", WEAPONCATEGORY_SMOKEGRENADE);
    WeaponType* rifle = Weapon("WEAPON_ID_TEST_RIFLE", WEAPONCATEGORY_PRIMARY);
    MakePlayer();
    Give({grenade, flash, smoke, rifle});
    Hold(flash);
    // The flash-bang stays in hand but is no longer owned; the walk still starts from its category
    // and goes on to smoke.
    Weapon_DisableWeaponType(w_, flash->zWeaponID, 0);  // the last flash-bang is in hand
    EXPECT_EQ(Choose({kCategory4}), smoke->iWeaponID);
    Hold(smoke);
    // From smoke the ring comes round to the grenade.
    EXPECT_EQ(Choose({kCategory4}), grenade->iWeaponID);
    // Only grenades left: from a grenade the ring comes back to them.
    Weapon_DisableWeaponType(w_, smoke->zWeaponID, 0);
    Hold(grenade);
    EXPECT_EQ(Choose({kCategory4}), -1) << "the only grenade is in hand";
    Hold(rifle);
    EXPECT_EQ(Choose({kCategory4}), grenade->iWeaponID) << "from outside the ring: grenades";
}

TEST_F(PlayerWeaponsTest, ACategoryKeyStepsThroughItsWeaponsAndTheLaterKeyWins) {
    WeaponType* first = Weapon("WEAPON_ID_TEST_FIRST", WEAPONCATEGORY_PRIMARY);
    WeaponType* pistol = Weapon("WEAPON_ID_TEST_PISTOL", WEAPONCATEGORY_SIDEARM);
    WeaponType* second = Weapon("WEAPON_ID_TEST_SECOND", WEAPONCATEGORY_PRIMARY);
    WeaponType* medipack = Weapon("WEAPON_ID_TEST_MEDIPACK", WEAPONCATEGORY_MEDIPACK);
    MakePlayer();
    Give({first, pistol, second, medipack});
    Hold(pistol);
    // Channel indices of category keys 2, 3 and 9.
    const int32_t category2 = 27, category3 = 28, category9 = 34;
    EXPECT_EQ(Choose({category3}), first->iWeaponID);
    Hold(first);
    EXPECT_EQ(Choose({category3}), second->iWeaponID);
    Hold(second);
    // second is still in hand here, since Hold is not called again; key 3 keeps wrapping to first.
    EXPECT_EQ(Choose({category3}), first->iWeaponID) << "after the last, the first again";
    EXPECT_EQ(Choose({category3, category2}), first->iWeaponID) << "key 3 comes after key 2 and wins";
    EXPECT_EQ(Choose({category9}), medipack->iWeaponID) << "key 9 is the medipack";
    EXPECT_EQ(Choose({33}), -1) << "channel 33 has no category";
}

// ---- Precision ----

TEST_F(PlayerWeaponsTest, PrecisionOfEachKindWithTheTurningTerm) {
    WeaponType* rifle = Weapon("WEAPON_ID_TEST_RIFLE", WEAPONCATEGORY_PRIMARY);
    for (int32_t i = 0; i < 7; ++i) rifle->afPrecision[i] = float(1 << i);  // 1, 2, 4 ... 64
    rifle->fJumpingPrecisionModifier = 100.0f;
    rifle->fTurningPrecisionModifier = 5.0f;
    MakePlayer();
    // Before the rifle is given, nothing is in hand: the kind and the precision both stay 0.
    HumanPlayer_SetWeaponPrecision(player_, 3);
    EXPECT_EQ(p_->ePrecisionType, 0) << "nothing in hand";
    EXPECT_EQ(p_->vIdealModifiedPrecision, 0.0f);
    Give({rifle});
    Hold(rifle);
    // Kinds 0 to 6 read the table directly. Kinds 7 and 8 give 102 and 118 with the jumping and
    // turning modifiers set above.
    const float expected[] = {1, 2, 4, 8, 16, 32, 64, 102, 118};
    for (int32_t kind = 0; kind <= 8; ++kind) {
        HumanPlayer_SetWeaponPrecision(player_, kind);
        EXPECT_EQ(p_->ePrecisionType, kind);
        EXPECT_FLOAT_EQ(p_->vIdealModifiedPrecision, expected[kind]) << kind;
    }
    HumanPlayer_SetWeaponPrecision(player_, 42);
    EXPECT_EQ(p_->ePrecisionType, 42);
    EXPECT_FLOAT_EQ(p_->vIdealModifiedPrecision, 1.0f) << "any other kind stands";
    // The turn is negative, yet the turning term still raises kind 0's value from 1 to 2.5.
    h_->vTurn = -0.1f;
    HumanPlayer_SetWeaponPrecision(player_, 0);
    EXPECT_NEAR(p_->vIdealModifiedPrecision, 2.5f, 1e-5f) << "a turn of 0.1 rad with modifier 5 adds 1.5";
}

// ---- Train ----

TEST_F(PlayerWeaponsTest, OnlyATrainItselfCountsAsATrain) {
    MakePlayer();
    ASSERT_NE(Train_GetQTaskType(), QTASK_TYPE_UNDEFINED);
    // A type derived from the train type, to show that derivation alone does not count.
    const QTaskType car = QTask_NewQTaskType("TestTrainCar", sizeof(QTask), Train_GetQTaskType(), 0);
    // A bare task wearing each type: only the test's type is read.
    QTask* ground = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    // Kept so the task's own type can be restored before it is deleted.
    const QTaskType bare = ground->nType;
    EXPECT_EQ(HumanPlayer_IsOnTrain(player_), 0) << "no ground";
    Human_SetGroundTask(player_, ground);
    EXPECT_EQ(HumanPlayer_IsOnTrain(player_), 0);
    // The ground task's type is swapped in place; only the test's type field is read, not the
    // task's contents.
    ground->nType = Train_GetQTaskType();
    EXPECT_EQ(HumanPlayer_IsOnTrain(player_), 1);
    ground->nType = car;
    EXPECT_EQ(HumanPlayer_IsOnTrain(player_), 0) << "a derived type is not a train";
    // The type is restored and the ground cleared before deletion, so the task is deleted as the
    // type it was made with and the player keeps no pointer to it.
    ground->nType = bare;
    Human_SetGroundTask(player_, nullptr);
    QTask_Delete(ground);
    QTask_DeleteQTaskType(car);
}

// ---- Pickups ----

class PlayerPickupTest : public PlayerWeaponsTest {
protected:
    void SetUp() override {
        PlayerWeaponsTest::SetUp();
        rifle_ = Weapon("WEAPON_ID_TEST_RIFLE", WEAPONCATEGORY_PRIMARY);
        carbine_ = Weapon("WEAPON_ID_TEST_CARBINE", WEAPONCATEGORY_PRIMARY);
        pistol_ = Weapon("WEAPON_ID_TEST_PISTOL", WEAPONCATEGORY_SIDEARM);
        MakePlayer();
    }
    // The take flag of this pass's event for the pickup, or -1 when it was not asked.
    int32_t AskedWith(QTask* pickup) const {
        for (const auto& [task, take] : g_pickups.asked)
            if (task == pickup) return take;
        return -1;
    }

    WeaponType* rifle_ = nullptr;
    WeaponType* carbine_ = nullptr;
    WeaponType* pistol_ = nullptr;
};

TEST_F(PlayerPickupTest, AnOwnedWeaponGivesAmmunitionAndAFreeCategoryIsTakenAtOnce) {
    Give({rifle_});
    Hold(rifle_);
    QTask* ammo = Pickup(ammoPickup_, nullptr);
    // A second pickup of the rifle that is already carried; it is taken for its ammunition and not
    // offered.
    QTask* same = Pickup(gunPickup_, rifle_);
    QTask* pistol = Pickup(gunPickup_, pistol_);
    PickupTick({});
    EXPECT_EQ(AskedWith(ammo), 1);
    EXPECT_EQ(AskedWith(same), 1) << "an owned weapon hands over its ammunition";
    EXPECT_EQ(AskedWith(pistol), 1) << "the sidearm place is free";
    EXPECT_FALSE(IsOffered(same, rifle_));
    EXPECT_TRUE(Weapon_IsWeaponTypeEnabled(w_, rifle_->zWeaponID));
    EXPECT_EQ(p_->nChangeWeaponID, -1);
}

TEST_F(PlayerPickupTest, AnOccupiedCategoryIsOfferedAndSwappedByActivateDroppingTheWeaponInHand) {
    Give({rifle_, pistol_});
    Hold(rifle_);
    // The primary place is held by the rifle, so the carbine is only offered; the ammo pickup
    // registered after it is still taken in the same pass.
    QTask* carbine = Pickup(gunPickup_, carbine_);
    QTask* later = Pickup(ammoPickup_, nullptr);
    PickupTick({});
    EXPECT_EQ(AskedWith(carbine), 0) << "only asked whether it is within reach";
    EXPECT_TRUE(IsOffered(carbine, rifle_));
    EXPECT_TRUE(Weapon_IsWeaponTypeEnabled(w_, rifle_->zWeaponID));
    EXPECT_EQ(AskedWith(later), 1);

    PickupTick({});  // shown a tick before it is the selected item
    // Activate in the tick after the offer became the selected item takes the carbine with flag 1.
    PickupTick({HUMANPLAYER_CHANNEL_ACTIVATE});
    EXPECT_EQ(AskedWith(carbine), 1);
    EXPECT_FALSE(Weapon_IsWeaponTypeEnabled(w_, rifle_->zWeaponID)) << "dropped in single player";
    EXPECT_TRUE(Weapon_IsWeaponTypeEnabled(w_, pistol_->zWeaponID));
    EXPECT_EQ(p_->nChangeWeaponID, carbine_->iWeaponID) << "the weapon in hand was given up";
    // After the swap, the pickups later in the list are not asked at all.
    EXPECT_EQ(AskedWith(later), -1) << "the swap ends the pass";
}

TEST_F(PlayerPickupTest, InANetworkGameTheSwapDropsNothingButStillChangesTheWeapon) {
    Give({rifle_});
    Hold(rifle_);
    QTask* carbine = Pickup(gunPickup_, carbine_);
    PickupTick({});
    PickupTick({});
    // Switched to multiplayer only for the activating tick; TearDown switches back.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    PickupTick({HUMANPLAYER_CHANNEL_ACTIVATE});
    EXPECT_EQ(AskedWith(carbine), 1);
    EXPECT_TRUE(Weapon_IsWeaponTypeEnabled(w_, rifle_->zWeaponID));
    EXPECT_EQ(p_->nChangeWeaponID, carbine_->iWeaponID);
}

TEST_F(PlayerPickupTest, NoOfferOutOfReachOrBesideAnotherActivationAndNoSwapUnlessItIsTheSelectedItem) {
    Give({rifle_});
    Hold(rifle_);
    QTask* carbine = Pickup(gunPickup_, carbine_);
    // Out of reach, so no offer is made.
    g_pickups.isInReach = 0;
    PickupTick({});
    EXPECT_FALSE(IsOffered(carbine, rifle_));
    g_pickups.isInReach = 1;
    QTask* door = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    // Another activation target is pending, so the pickup is not offered even within reach.
    Human_SetEvaluateActivateTask(player_, door);
    PickupTick({});
    EXPECT_FALSE(IsOffered(carbine, rifle_));
    // Activate is held, but the carbine is not the menu's selected item, so it is asked with 0 and
    // the rifle stays.
    PickupTick({HUMANPLAYER_CHANNEL_ACTIVATE});
    EXPECT_EQ(AskedWith(carbine), 0) << "not the menu's selected item";
    EXPECT_TRUE(Weapon_IsWeaponTypeEnabled(w_, rifle_->zWeaponID));
    Human_SetEvaluateActivateTask(player_, nullptr);
    // Two pickups of one weapon are offered once.
    QTask* twin = Pickup(gunPickup_, carbine_);
    PickupTick({});
    EXPECT_TRUE(IsOffered(carbine, rifle_));
    EXPECT_FALSE(IsOffered(twin, rifle_));
}

TEST_F(PlayerPickupTest, GunPickupsWaitForAWeaponChangeAndADeadPlayerTakesNothing) {
    Give({rifle_});
    Hold(rifle_);
    QTask* ammo = Pickup(ammoPickup_, nullptr);
    QTask* carbine = Pickup(gunPickup_, carbine_);
    // During a weapon change, gun pickups are not asked, while ammo pickups still are.
    p_->Action.nStateState = HUMANPLAYER_ACTION_CHANGE_WEAPON;
    PickupTick({});
    EXPECT_EQ(AskedWith(carbine), -1);
    EXPECT_EQ(AskedWith(ammo), 1);
    p_->Action.nStateState = HUMANPLAYER_ACTION_IDLE;
    // A weapon kept for restoring also holds gun pickups back.
    p_->ptRestoreWeaponType = pistol_;
    PickupTick({});
    EXPECT_EQ(AskedWith(carbine), -1);
    p_->ptRestoreWeaponType = nullptr;
    // A dead player asks no pickup at all.
    h_->isDead = 1;
    PickupTick({});
    EXPECT_TRUE(g_pickups.asked.empty());
}

}  // namespace
