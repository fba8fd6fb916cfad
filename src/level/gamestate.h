// The running game's state as every layer below it reads it: the game mode and
// mission (kept here), and the running game's task, world, random state,
// camera, microphone and players together with the actions placed objects ask
// of it (restart, save slots, refreshes), answered by the table the running
// game installs when it opens.
#pragma once
#include <cstdint>

struct QCamera;
struct QTask;
struct Random;
struct World;

// Game modes.
constexpr int32_t GAME_GAMEMODE_SINGLEPLAYER = 0;
constexpr int32_t GAME_GAMEMODE_MULTIPLAYER = 1;

// Game status.
constexpr int32_t GAME_STATUS_RUNNING = 0;
constexpr int32_t GAME_STATUS_LEVEL_COMPLETE = 1;
constexpr int32_t GAME_STATUS_LEVEL_FAILED = 2;

constexpr int32_t GAME_FREQUENCY = 30;  // logic ticks per second of a game
constexpr int32_t GAME_NUM_PLAYER_SLOTS = 4;

// What the running game answers. Every entry must be set; until a table is
// installed the answers are those of a game module with no game running.
struct GameStateTable {
    // The running game's task, or null.
    QTask* (*pfGetGame)();
    World* (*pfGetWorld)();
    // The logic random state; the idle one below while no game runs.
    Random* (*pfGetRandomState)();
    QTask* (*pfGetHumanCamera)();
    QTask* (*pfGetMicrophone)();
    // Slot 0..3; null when empty or out of range.
    QTask* (*pfGetPlayerQTask)(int32_t slot);
    void (*pfSetGameStatus)(int32_t status);
    void (*pfLockMicrophone)(QTask* target);
    void (*pfRefreshAfterLevelLoad)();
    void (*pfRefreshAfterLevelDelete)();
    void (*pfCreateMissionScoreScreen)();
    void (*pfRestart)();
    void (*pfLoadCarryOverMP)(int32_t missionID);
    void (*pfSaveToSlot)(int32_t slot);
    int32_t (*pfLoadFromSlot)(int32_t slot);
    int32_t (*pfCheckQuickLoad)(int32_t slot);
    int32_t (*pfCheckQuickSave)();
    int32_t (*pfFindNewestSaveGame)(int32_t* slot);
    // The paused flag of a single-player game: 0 without a game; a network
    // game never pauses.
    int32_t (*pfIsPaused)();
    void (*pfSetPaused)(int32_t isPaused);
    // Applies the active profile's graphics options to the game.
    void (*pfApplyPerformanceLevel)();
    // The camera record the game's viewport looks through; null without a game.
    QCamera* (*pfGetQCamera)();
    // The loading font of the name for the display's width, as a path under "LOCAL:".
    void (*pfGetLoadFont)(char* buffer, int32_t size, const char* name);
    // The mission score screen shown while the next level loads, or null.
    QTask* (*pfGetMissionScoreScreen)();
    // The random state for visual randomness only; the idle one without a game.
    Random* (*pfGetDrawRandomState)();
    // The save file name of a slot of the active profile and mission.
    void (*pfCreateSaveFilenameForSlot)(char* buffer, int32_t size, int32_t slot);
    // 1 with the date line and the info string of a valid save's header; else 0.
    int32_t (*pfGetSaveSlotStrings)(const char* name, char* date, int32_t dateSize, char* info, int32_t infoSize);
};
// Null restores the neutral table. The table is kept, not copied.
void GameState_InstallTable(const GameStateTable* table);
// The table that answers while no game is installed: a start for a table that
// changes a few entries.
const GameStateTable* GameState_GetNeutralTable();

// Back to single player, mission 0 and a freshly seeded idle random state.
void GameState_Reset();
// The state draws come from while no game runs, so callers never meet a
// missing state.
Random* GameState_GetIdleRandomState();

// 0 single player, 1 network game.
int32_t GameState_GetGameMode();
void GameState_SetGameMode(int32_t mode);
int32_t GameState_GetGameMission();
void GameState_SetGameMission(int32_t missionID);

// The running game, or null.
QTask* GameState_GetGame();
int32_t GameState_IsGame();
World* GameState_GetWorld();
// The logic random state that every game decision draws from.
Random* GameState_GetRandomState();
QTask* GameState_GetHumanCamera();
// The running game's camera record, or null.
QCamera* GameState_GetQCamera();
// The running game's random state for visual randomness only (never a game
// decision); the idle state without a game.
Random* GameState_GetDrawRandomState();
// An empty name without a game module.
void GameState_GetLoadFont(char* buffer, int32_t size, const char* name);
QTask* GameState_GetMissionScoreScreen();
// A save slot's file name ("" without a game module).
void GameState_CreateSaveFilenameForSlot(char* buffer, int32_t size, int32_t slot);
// 1 with the save's date line "(dd.mm.yyyy hh:mm:ss)" and its info string when
// the file holds a valid save; else 0 and both empty.
int32_t GameState_GetSaveSlotStrings(const char* name, char* date, int32_t dateSize, char* info, int32_t infoSize);
// The running game's microphone; none without a game or a viewport to listen from.
QTask* GameState_GetMicrophone();
// Slot 0..3; null when empty or out of range.
QTask* GameState_GetPlayerQTask(int32_t slot);
void GameState_SetGameStatus(int32_t status);
// Locks the game's listener onto the target; null unlocks.
void GameState_LockMicrophone(QTask* target);

// Called by the level flow object when it is created and deleted.
void GameState_RefreshAfterLevelLoad();
void GameState_RefreshAfterLevelDelete();
// The mission score screen of the last completed single-player level.
void GameState_CreateMissionScoreScreen();

// Restarts the level in place: the level objects are loaded again, or in
// single player the save slot chosen in a menu is loaded instead.
void GameState_Restart();
// Gives every client the weapons carried over a restart or map change.
void GameState_LoadCarryOverMP(int32_t missionID);

// Save slots of the running single-player game.
void GameState_SaveToSlot(int32_t slot);
// 1 when the slot's save was loaded.
int32_t GameState_LoadFromSlot(int32_t slot);
// Loads the slot when "QuickLoad" was pressed on port 0 in this tick.
int32_t GameState_CheckQuickLoad(int32_t slot);
int32_t GameState_CheckQuickSave();
// 1 and the newest slot with a valid save, else 0.
int32_t GameState_FindNewestSaveGame(int32_t* slot);

// The running game's pause, as the menus set it: 0 without a game; a network
// game never pauses.
int32_t GameState_IsPaused();
void GameState_SetPaused(int32_t isPaused);
// The active profile's graphics options applied to the game.
void GameState_ApplyPerformanceLevel();
