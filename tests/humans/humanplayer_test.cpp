// The local player: one at a time, its creation in single player and in a
// network game, spawning, the save-slot requests and battery, the delayed
// run's bookkeeping and debug toggles, and the in-play answers.
#include <gtest/gtest.h>

#include <string>

#include "common/stream_world.h"
#include "foundation/debugconsole.h"
#include "foundation/file.h"
#include "game/config.h"
#include "game/game.h"
#include "game/savegame.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/spawnpoint.h"
#include "script/script.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "common/units.h"

namespace {


// Collects every line the debug console prints during a test; SetUp clears it and the print
// callback appends to it, so a test can compare the whole sequence of messages at once.
std::string g_printed;

// Fixture for one player in a fresh world, in single-player mode with spawn points, save games and
// files open; the shared player settings and the profile difficulty are saved in SetUp and put
// back in TearDown because tests change both.
class HumanPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        world_.Open();
        SpawnPoint_Open();
        SaveGame_Open();
        // No save games: a directory nobody writes.
        File_Open();
        File_RegisterAlias("SESSION:", "LOCAL:humanplayer_test_no_saves/");
        difficulty_ = Config_GetActiveDifficultyLevel();
        // The shared settings are saved whole so that any test may change them; the next line then
        // sets vMaxDamageScale to 100 for every test.
        general_ = HumanPlayer_tGeneral;
        HumanPlayer_tGeneral.vMaxDamageScale = 100.0f;
        g_printed.clear();
        // A console of its own is pushed active and its print callback feeds g_printed; TearDown
        // removes the callback, pops the console and frees it, in the reverse order.
        console_ = DebugConsole_Alloc("player test", -1);
        DebugConsole_PushActiveConsole(console_);
        DebugConsole_RegisterPrintCallback([](const char* text, intptr_t) { g_printed += text; }, 0);
    }
    void TearDown() override {
        DebugConsole_RemovePrintCallback();
        DebugConsole_PopActiveConsole();
        DebugConsole_DeAlloc(console_);
        // Players that a test made and did not delete are removed here, before the file,
        // save-game, spawn-point and world systems they use are closed.
        QTask_DeleteChildren(world_.ptRoot);
        File_Close();
        SaveGame_Close();
        SpawnPoint_Close();
        world_.Close();
        HumanPlayer_tGeneral = general_;
        // The difficulty goes back onto the active profile, since several tests write their own
        // level there.
        Config_GetActivePlayerProfile()->eDifficulty = difficulty_;
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    }

    // Creates a player under the world root with heading 0 and a zeroed create record in which
    // only the world is set.
    QTask* NewPlayer(Real64x3 position = {}) {
        ModelObjCreateRecord record{};
        record.ptWorld = world_.ptWorld;
        return HumanPlayer_New(world_.ptRoot, &position, 0.0f, nullptr, 0, &record);
    }
    // One delayed run with the channels of this tick.
    void RunWith(QTask* player, std::initializer_list<int32_t> channels) {
        float frame[HUMAN_NUM_CHANNELS] = {};
        // Each listed channel reads fully pressed (1.0) for this frame and every other channel
        // reads 0.
        for (int32_t c : channels) frame[c] = 1.0f;
        // The update handler takes in the frame and the delayed run then acts on it; the debug
        // toggles respond only when both steps run.
        HumanPlayer_HumanUpdateHandler(player, frame);
        HumanPlayer_RunDelayedHandler(player);
    }

    vaq2test::StreamWorld world_;
    int32_t difficulty_ = 0;
    int32_t console_ = 0;
    HumanPlayerGeneral general_{};
};

// ---- Creation ----

TEST_F(HumanPlayerTest, ASecondPlayerMarksItselfForDeletionAndTheFirstStays) {
    QTask* first = NewPlayer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(HumanPlayer_GetQTask(), first);
    QTask* second = NewPlayer();
    ASSERT_NE(second, nullptr);
    // The second creation still returns a task, but that task marks itself for deletion while the
    // getter keeps answering the first.
    EXPECT_EQ(Human_Get(second)->isDelete, 1);
    EXPECT_EQ(Human_Get(first)->isDelete, 0);
    EXPECT_EQ(HumanPlayer_GetQTask(), first);
    // Its deletion leaves the first the player, with its script functions.
    QTask_Delete(second);
    EXPECT_EQ(HumanPlayer_GetQTask(), first);
    // Deleting the refused second player leaves the script function registered, because the first
    // still owns it.
    EXPECT_NE(Symbol_Find("HumanPlayer_Activate", nullptr), nullptr);
    QTask_Delete(first);
    // Once the only player is gone, the getter answers null, the game is out of play and the
    // script function is removed.
    EXPECT_EQ(HumanPlayer_GetQTask(), nullptr);
    EXPECT_EQ(HumanPlayer_isInPlay(), 0);
    EXPECT_EQ(Symbol_Find("HumanPlayer_Activate", nullptr), nullptr);
}

TEST_F(HumanPlayerTest, TheMaximumDamageFollowsTheDifficultyInSinglePlayerOnly) {
    struct Case {
        int32_t mode, difficulty;
        float maximum;
        const HumanDamagePartData* table;
    };
    // Difficulty 0, 1 and 2 give a maximum of 100, 70 and 40 in single player; in multiplayer,
    // even at difficulty 2, the maximum is 100 and the multiplayer part table is used.
    const Case cases[] = {
        {GAME_GAMEMODE_SINGLEPLAYER, 0, 100.0f, HumanPlayer_atDamagePartData},
        {GAME_GAMEMODE_SINGLEPLAYER, 1, 70.0f, HumanPlayer_atDamagePartData},
        {GAME_GAMEMODE_SINGLEPLAYER, 2, 40.0f, HumanPlayer_atDamagePartData},
        {GAME_GAMEMODE_MULTIPLAYER, 2, 100.0f, HumanPlayer_atDamagePartDataMultiplayer},
    };
    for (const Case& c : cases) {
        GameState_SetGameMode(c.mode);
        Config_GetActivePlayerProfile()->eDifficulty = c.difficulty;
        QTask* player = NewPlayer();
        const Human* h = Human_Get(player);
        EXPECT_FLOAT_EQ(h->Damage.vMaxDamage, c.maximum) << c.mode << "/" << c.difficulty;
        EXPECT_EQ(h->Damage.ptDamagePartData, c.table) << c.mode << "/" << c.difficulty;
        QTask_Delete(player);
    }
}

TEST_F(HumanPlayerTest, ANetworkPlayerWaitsDeadOutOfPlayWithTheKnife) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    QTask* player = NewPlayer();
    const HumanPlayer* p = HumanPlayer_Get(player);
    // A network player is created waiting, dead, not displayed and not registered as a cube object
    // until a spawn brings it in.
    EXPECT_EQ(p->tHuman.tState.nStateState, HUMANPLAYER_STATE_NETWORK_WAIT);
    EXPECT_EQ(p->tHuman.isDead, 1);
    EXPECT_EQ(p->isDisplayPlayer, 0);
    EXPECT_FALSE(DynCubeObj_IsRegistered(player));
    EXPECT_EQ(p->nRotationSampleTime, -1);
    EXPECT_EQ(p->Action.nStateState, HUMANPLAYER_ACTION_IDLE);
    EXPECT_EQ(p->nChangeWeaponID, -1);
    EXPECT_FLOAT_EQ(p->vCrossHairDamping, 1.0f);
    const WeaponType* knife = WeaponType_GetWeaponTypeFromID(WeaponType_GetIDFromScriptID("WEAPON_ID_KNIFE"));
    // The knife is checked only if its script id resolves to a weapon type.
    if (knife) {
        EXPECT_TRUE(Weapon_IsWeaponSelectable(p->tHuman.ptWeapon, knife));
    }
    EXPECT_EQ(HumanPlayer_isInPlay(), 0);
    // The script answer reports a dead player as 1, matching isDead.
    ScriptValue dead = HumanPlayer_isDeadCB(0, nullptr);
    EXPECT_EQ(dead.nInteger, 1);

    // Single player: alive, in play, registered, standing.
    QTask_Delete(player);
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    player = NewPlayer(Real64x3{M, 2 * M, 0});
    EXPECT_EQ(Human_GetState(player), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(Human_IsDead(player), 0);
    EXPECT_TRUE(DynCubeObj_IsRegistered(player));
    EXPECT_EQ(HumanPlayer_isInPlay(), 1);
    EXPECT_EQ(HumanPlayer_isInPlayCB(0, nullptr).nInteger, 1);
    EXPECT_EQ(HumanPlayer_isDeadCB(0, nullptr).nInteger, 0);
    // The y position is compared exactly: the creation position reaches the body unchanged.
    EXPECT_EQ(Human_GetPos(player)->y, 2 * M);
}

TEST_F(HumanPlayerTest, VisibilityMaximumBelowTheMinimumIsRaisedAndResetRestoresAll) {
    QTask* player = NewPlayer();
    HumanPlayer* p = HumanPlayer_Get(player);
    EXPECT_FLOAT_EQ(p->vVisibilityGamma, 0.5f);
    p->vVisibilityMinimum = 0.6f;
    p->vVisibilityMaximum = 0.2f;
    // A maximum of 0.2 under a minimum of 0.6 is raised to the minimum; the bounds are not
    // swapped.
    HumanPlayer_UpdateInternalDataHandler(player, nullptr);
    EXPECT_FLOAT_EQ(p->vVisibilityMaximum, 0.6f);
    p->isResetVisibility = 1;
    // A reset request puts gamma, minimum and maximum back to 0.5, 0.01 and 1 in one update.
    HumanPlayer_UpdateInternalDataHandler(player, nullptr);
    EXPECT_FLOAT_EQ(p->vVisibilityGamma, 0.5f);
    EXPECT_FLOAT_EQ(p->vVisibilityMinimum, 0.01f);
    EXPECT_FLOAT_EQ(p->vVisibilityMaximum, 1.0f);
}

// ---- Spawning ----

TEST_F(HumanPlayerTest, SpawningClearsOnlyTheDeadAndFireBitsAndPutsThePlayerAtItsPoint) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    QTask* player = NewPlayer();
    HumanPlayer* p = HumanPlayer_Get(player);
    QTask* point = QTask_NewFn(world_.ptRoot, SpawnPoint_GetQTaskType(), nullptr);
    reinterpret_cast<SpawnPoint*>(point)->vPosition = Real64x3{3 * M, -M, 0};
    reinterpret_cast<SpawnPoint*>(point)->fGamma = 1.25f;
    // Every bit is set so that the check after the spawn shows exactly which bits the spawn
    // clears.
    p->tHuman.tState.bStateSignal = 0xFFFFFFFFu;
    p->tHuman.tSpeed = Real32x3{1, 2, 3};
    p->tHuman.isBodyAtRest = 1;
    p->nWeaponCycle = 3;
    p->eWeaponStatus = 1;
    // The spawn is done in the net manager's spawn mode, and the spawn moves it on to play.
    NetManager_SetMode(NETMANAGER_MODE_SPAWN);

    HumanPlayer_Spawn(player, SpawnPoint_GetID(point));
    // All bits stay set except the two that the spawn clears.
    EXPECT_EQ(p->tHuman.tState.bStateSignal, ~(0x20000u | 0x200u));
    EXPECT_EQ(Human_GetPos(player)->x, 3 * M);
    EXPECT_EQ(Human_GetPos(player)->y, -M);
    EXPECT_FLOAT_EQ(p->tHuman.vIdealGamma, 1.25f);
    EXPECT_EQ(p->tHuman.tSpeed.x, 0.0f);
    EXPECT_EQ(p->tHuman.isBodyAtRest, 0);
    EXPECT_EQ(p->nWeaponCycle, 0);
    EXPECT_EQ(p->nChangeWeaponID, -1);
    EXPECT_EQ(p->eWeaponStatus, HUMANPLAYER_WEAPON_STATUS_FINISHED);
    EXPECT_EQ(Human_GetState(player), HUMANPLAYER_STATE_STAND);
    // The spawn leaves the player standing and records network wait as the state it left.
    EXPECT_EQ(p->tHuman.tState.nStatePreviousState, HUMANPLAYER_STATE_NETWORK_WAIT);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_PLAY);
}

// ---- Save slots and battery ----

TEST_F(HumanPlayerTest, SaveSlotRequestsAndQuickLoadSlot) {
    QTask* player = NewPlayer();
    HumanPlayer* p = HumanPlayer_Get(player);
    int32_t slot = -1;
    // With nQuickLoadSlot at 0 there is no quick-load slot, so the call answers 0 and leaves slot
    // unchanged.
    p->nQuickLoadSlot = 0;
    EXPECT_EQ(HumanPlayer_GetQuickLoadSlot(player, &slot), 0);
    HumanPlayer_BeginSaveToSlot(player, 2);
    // A request is stored as the slot plus one, so slot 2 reads 3 and 0 can mean no request; the
    // save is counted when it begins.
    EXPECT_EQ(p->nBeginSaveSlot, 3);
    EXPECT_EQ(p->nSavesUsed, 1);
    HumanPlayer_FinishSaveToSlot(player, 2);
    EXPECT_EQ(p->nSaveSlot, 3);
    ASSERT_EQ(HumanPlayer_GetQuickLoadSlot(player, &slot), 1);
    // The quick-load slot is read back zero-based: the stored 3 answers 2.
    EXPECT_EQ(slot, 2);
    HumanPlayer_LoadFromSlot(player, 4);
    EXPECT_EQ(p->nLoadSlot, 5);
    // A load request also becomes the quick-load slot, in the same plus-one form (4 becomes 5).
    EXPECT_EQ(p->nQuickLoadSlot, 5);
    HumanPlayer_QuitComputer(player);
    EXPECT_EQ(p->isQuitComputer, 1);

    // A failed load leaves the loads counted unchanged and clears the request.
    p->nLoadSlot = 7;
    p->nQuickLoadSlot = 0;
    const int32_t loads = p->tHuman.tMissionStats.nGameLoads;
    // Slot 7 has no save in the empty directory, so the delayed run clears the request and
    // nGameLoads stays the same.
    HumanPlayer_RunDelayedHandler(player);
    EXPECT_EQ(p->nLoadSlot, 0);
    EXPECT_EQ(p->tHuman.tMissionStats.nGameLoads, loads);

    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    HumanPlayer_SetQuickLoadSlot(player, 3);
    // In multiplayer the quick-load slot is not set: it stays 0.
    EXPECT_EQ(p->nQuickLoadSlot, 0);
}

TEST_F(HumanPlayerTest, SavingIsAllowedInSinglePlayerWhileNothingIsLocked) {
    QTask* player = NewPlayer();
    HumanPlayer* p = HumanPlayer_Get(player);
    EXPECT_EQ(HumanPlayer_IsSaveAllowed(player), 1);
    p->isLockAction = 1;
    EXPECT_EQ(HumanPlayer_IsSaveAllowed(player), 0);
    p->isLockAction = 0;
    p->isPlayerActivateLocked = 1;
    EXPECT_EQ(HumanPlayer_IsSaveAllowed(player), 0);
    p->isPlayerActivateLocked = 0;
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // Multiplayer forbids saving even with no lock held.
    EXPECT_EQ(HumanPlayer_IsSaveAllowed(player), 0);
}

TEST_F(HumanPlayerTest, TheBatteryFollowsTheSavesLeftAtTheDifficulty) {
    QTask* player = NewPlayer();
    struct Case {
        int32_t difficulty, saves;
        float level;
    };
    // At difficulty 0 the cases fit five saves: 2 used leaves 3/5 = 0.6, and 6 used goes down to 0
    // and no lower; at difficulty 1, 1 of 3 leaves 2/3; difficulty 2 gives 0.
    const Case cases[] = {{0, 0, 1.0f}, {0, 2, 0.6f}, {0, 6, 0.0f}, {1, 1, 2.0f / 3.0f}, {2, 0, 0.0f}, {2, 5, 0.0f}};
    for (const Case& c : cases) {
        Config_GetActivePlayerProfile()->eDifficulty = c.difficulty;
        HumanPlayer_Get(player)->nSavesUsed = c.saves;
        EXPECT_FLOAT_EQ(HumanPlayer_GetBatteryLevel(player), c.level) << c.difficulty << "/" << c.saves;
    }
}

// ---- The delayed run ----

TEST_F(HumanPlayerTest, HealthIsTheShareOfDamageLeftHeldToZero) {
    QTask* player = NewPlayer();
    Human* h = Human_Get(player);
    struct Case {
        float damage;
        int32_t health;
    };
    // Health is the remaining share rounded up and held at zero: 25 gives 75, 99.5 left gives 100,
    // 0.1 left gives 1, and 250 gives 0.
    for (const Case& c : {Case{25.0f, 75}, Case{0.5f, 100}, Case{99.9f, 1}, Case{250.0f, 0}}) {
        h->Damage.vDamage = c.damage;
        HumanPlayer_RunDelayedHandler(player);
        EXPECT_EQ(h->tMissionStats.nHealth, c.health) << c.damage;
    }
}

TEST_F(HumanPlayerTest, DebugChannelsToggleAndReport) {
    QTask* player = NewPlayer();
    const HumanPlayer* p = HumanPlayer_Get(player);
    // Two runs with the channel held toggle it twice, on then off, and each run prints its own
    // line.
    RunWith(player, {HUMANPLAYER_CHANNEL_INVINCIBLE});
    RunWith(player, {HUMANPLAYER_CHANNEL_INVINCIBLE});
    EXPECT_EQ(g_printed, "HumanPlayer invincible.\nHumanPlayer not invincible.\n");
    EXPECT_EQ(p->isInvincible, 0);
    g_printed.clear();
    RunWith(player, {HUMANPLAYER_CHANNEL_INVISIBLE, HUMANPLAYER_CHANNEL_UNLIMITED_AMMO});
    EXPECT_EQ(g_printed, "HumanPlayer invisible.\nHumanPlayer unlimited ammo.\n");
    EXPECT_EQ(p->isInvisible, 1);
    EXPECT_EQ(p->isUnlimitedAmmo, 1);
    // The flags on the player change, but the game-wide answers stay 0.
    EXPECT_EQ(HumanPlayer_IsInvincible(), 0) << "the toggles never reach the game's answers";
    EXPECT_EQ(HumanPlayer_IsInvisible(), 0);

    // The inventory flips on the press only, not while held.
    const int32_t hidden = Config_GetActivePlayerProfile()->isHideInventory;
    RunWith(player, {HUMANPLAYER_CHANNEL_INVENTORY});
    // The second run has the channel still held from the first, so only the first run counts as a
    // press; the profile setting is restored afterwards.
    RunWith(player, {HUMANPLAYER_CHANNEL_INVENTORY});
    EXPECT_NE(Config_GetActivePlayerProfile()->isHideInventory, hidden);
    Config_HideInventory(hidden);

    g_printed.clear();
    RunWith(player, {HUMANPLAYER_CHANNEL_SUICIDE});
    EXPECT_EQ(g_printed, "HumanPlayer committed suicide.\n");
    EXPECT_NE(p->tHuman.tState.bStateSignal & HUMANPLAYER_SIGNAL_DEAD, 0u);
    // Suicide raises the dead signal and records part 16 as the last part hit.
    EXPECT_EQ(p->tHuman.Damage.nLastPart, 16);
}

TEST_F(HumanPlayerTest, LockedChannelsStillRunTheUpdateWithoutTakingTheFrame) {
    QTask* player = NewPlayer();
    Human* h = Human_Get(player);
    float frame[HUMAN_NUM_CHANNELS] = {};
    frame[4] = 1.0f;
    HumanPlayer_HumanUpdateHandler(player, frame);
    // An unlocked update copies the frame into avChannel.
    EXPECT_EQ(h->avChannel[4], 1.0f);
    frame[4] = 0.0f;
    frame[5] = 1.0f;
    HumanPlayer_HumanUpdateHandler(player, frame);
    // The next update moves the earlier frame into avLastChannel, which is what press detection
    // compares against.
    EXPECT_EQ(h->avLastChannel[4], 1.0f);
    EXPECT_EQ(h->avChannel[5], 1.0f);
    Human_LockChannel(player);
    frame[6] = 1.0f;
    HumanPlayer_HumanUpdateHandler(player, frame);
    // Once the channels are locked, the update still runs but the new press never reaches
    // avChannel.
    EXPECT_EQ(h->avChannel[6], 0.0f);
}

// ---- Script answers ----

TEST_F(HumanPlayerTest, UpdateStatsAnswersZerosWithoutAPlayer) {
    NetworkCommand_SetEvalResponse("");
    HumanPlayer_PrintUpdateStatsCB(0, nullptr);
    // With no player the statistics answer reports zero for both send counts, and the dead answer
    // is 1.
    EXPECT_STREQ(NetworkCommand_GetEvalResponse(), "#time-sends=0, #diff-sends=0");
    EXPECT_EQ(HumanPlayer_isDeadCB(0, nullptr).nInteger, 1);
    EXPECT_EQ(HumanPlayer_isInPlayOutsideSpawnArea(), 0);
}

TEST_F(HumanPlayerTest, SpottingCountsUnlessTheExpressionSaysNo) {
    QTask* player = NewPlayer();
    HumanPlayer_IncreaseSpottedCount(player);
    // One call on a new player counts one sighting.
    EXPECT_EQ(Human_Get(player)->tMissionStats.nSpotted, 1);
}

}  // namespace
