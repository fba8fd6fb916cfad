// The running game: the one "Game" task, its level load (creation) and unload
// (deletion). The layers below read it through level/gamestate.h, whose tables
// the module installs at open with the functions declared here; the game mode
// and mission are kept there.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "level/gamestate.h"

struct LoadingScreen;
struct Random;

constexpr int32_t GAME_WORLD_CUBE_NODES = 3500;
// The seed every level start mixes into both random states.
constexpr int32_t GAME_RANDOM_LEVEL_SEED = 0x19111911;
// Shown texts are cut to this many characters.
constexpr int32_t GAME_SHOWN_TEXT_LENGTH = 254;
// Room for what Game_GetLoadFont builds.
constexpr int32_t GAME_LOAD_FONT_NAME_SIZE = 256;

constexpr char GAME_FONTS_DIRECTORY[] = "LOCAL:common/fonts";
constexpr char GAME_FONTS_LO[] = "LOCAL:common/fonts/fonts_lo.res";
constexpr char GAME_FONTS_MED[] = "LOCAL:common/fonts/fonts_med.res";
constexpr char GAME_FONTS_HI[] = "LOCAL:common/fonts/fonts_hi.res";
constexpr char GAME_SPRITES_RESOURCE[] = "LOCAL:common/sprites/sprites.res";

// Pi as scripts see it (MATH_PI): REAL64_PI, the double with the bits
// 0x400921FB54442D1B, three units in the last place above the nearest one.
extern double Game_vMathPI;
// World units per metre.
extern double Game_vWorldMeter;

// Registers the "Level" option, sets the game mode (network when a port is
// given or the process is a server), the task type and the script symbols.
void Game_Open();
void Game_Close();

// ---- Task and state ----

// Creates the game task under the parent with the loading screen as creation
// context; the level is loaded when it returns.
QTask* Game_New(QTask* parent, LoadingScreen* loadingScreen);
QTaskType Game_GetQTaskType();
// The running game's task, or null.
QTask* Game_GetGame();
int32_t Game_IsGame();
World* Game_GetWorld();
// The logic random state every game decision draws from; the idle state of
// the level core while no game runs.
Random* Game_GetRandomState();
// The random state for visual randomness only; the idle state of the level
// core while no game runs.
Random* Game_GetDrawRandomState();
// Null when the reference is empty.
QTask* Game_GetHumanCamera();
// Slot 0..3; null when empty or out of range.
QTask* Game_GetPlayerQTask(int32_t slot);
QTask* Game_GetInGameMenu();
// 0 single player, 1 network game.
int32_t Game_GetGameMode();
void Game_SetGameMode(int32_t mode);
int32_t Game_GetGameMission();
void Game_SetGameMission(int32_t missionID);
int32_t Game_GetGameStatus();
// Ignored without a game.
void Game_SetGameStatus(int32_t status);
int32_t Game_IsPaused();
// Ignored in a network game.
void Game_SetPaused(int32_t isPaused);
int32_t Game_PlayerInvincible();
int32_t Game_GetDefaultMissionID();
// Locks the game's microphone onto the target; null unlocks.
void Game_LockMicrophone(QTask* target);
// Called by the level flow object when it is created and deleted: the random
// states restart from the level seed, the player slot, human camera and
// microphone follow the new level; the delete releases them.
void Game_RefreshAfterLevelLoad();
void Game_RefreshAfterLevelDelete();
// Whether music is wanted; never on a dedicated server.
int32_t Game_IsMusicEnabled();

// Services the network once during a long loading step.
void Game_MPRunNetwork();

// ---- Display, fonts and sounds ----

void Game_SetDisplayMode();
// Loads a font resource pack and every font its directory lists; null picks
// the pack by the display width.
void Game_LoadFontResource(const char* name);
void Game_UnloadFontResource();
// "common/fonts/loadfont" + name + the width suffix + ".fnt", cut to the buffer.
void Game_GetLoadFont(char* buffer, int32_t size, const char* name);
// The directory's subdirectory of the active language when it holds
// "sounds.res", else its "ENGLISH" one. One static buffer, overwritten by
// each call.
const char* Game_GetLocalizedSoundDir(const char* directory);
// Deletes every sound-definition task of the subtree.
void Game_KillSoundTasks(QTask* task);
// Deletes every terrain lightmap task of the subtree.
void Game_DeleteTerrainLightmaps(QTask* task);

// ---- Level change, restart, carry-over and save slots ----

struct SaveGameInfo;

constexpr int32_t GAME_NUM_SAVE_SLOTS = 6;  // 0..4 ordinary, 5 the quick save
constexpr int32_t GAME_QUICKSAVE_SLOT = 5;
// No slot: the restart entry of the load list, and no newest save.
constexpr int32_t GAME_NO_SAVE_SLOT = 12345678;
// The input button of the action "QuickLoad".
constexpr int32_t GAME_QUICKLOAD_BUTTON = 42;
// Room for every file name and text the functions below build.
constexpr int32_t GAME_SAVE_NAME_SIZE = 256;
constexpr char GAME_CONFIG_FILE[] = "SESSION:config.qsc";

// Multiplayer map change: saves the options and the network configuration,
// asks the flow for the next game and deletes this one.
void Game_MPChangeMap(QTask* game);
// Restarts the level in place: the level objects are loaded again, or in
// single player the save slot chosen in a menu is loaded instead.
void Game_Restart();

// Carry-over of the player's weapons into the next mission (single player)
// and of every client's weapons over a restart or map change (multiplayer).
// A multiplayer file is named by the client's network id and removed once read.
void Game_SaveCarryover(int32_t missionID);
void Game_LoadCarryOver(int32_t missionID);
void Game_SaveCarryoverMP(int32_t missionID);
// Gives every client the weapons carried over a restart or map change.
void Game_LoadCarryOverMP(int32_t missionID);
// Names are cut to nothing when they do not fit the buffer.
void Game_GetCarryoverFilename(char* buffer, int32_t size, int32_t missionID);
void Game_GetCarryoverFilenameMP(char* buffer, int32_t size, int32_t missionID, int32_t networkID);

// Makes the mission score screen of the last completed single-player level.
void Game_CreateMissionScoreScreen();
QTask* Game_GetMissionScoreScreen();

// Save slots.
void Game_CreateSaveFilenameForSlotEx(char* buffer, int32_t size, int32_t slot, int32_t profile, int32_t missionID);
// With the active profile and the current mission.
void Game_CreateSaveFilenameForSlot(char* buffer, int32_t size, int32_t slot);
// Reads "%d-%d-%d-%d" from the start of name: 1 and the outputs that are not
// null when all four numbers were read, else 0.
int32_t Game_ParseSaveGameFilename(int32_t* profile, int32_t* difficulty, int32_t* missionID, int32_t* slot,
                                   const char* name);
int32_t Game_GetAvailableSaveGameSlots();
void Game_SaveToSlot(int32_t slot);
// 1 when the slot's save was loaded.
int32_t Game_LoadFromSlot(int32_t slot);
// Loads the slot when "QuickLoad" was pressed on port 0 in this tick.
int32_t Game_CheckQuickLoad(int32_t slot);
// No quick save is taken: 0.
int32_t Game_CheckQuickSave();
// 1 and the newest slot with a valid save (active profile, current mission), else 0.
int32_t Game_FindNewestSaveGame(int32_t* slot);
// On a valid save: its file time as "(dd.mm.yyyy hh:mm:ss)" and 1; else "" and 0.
int32_t Game_GetSaveGameTimeDateString(SaveGameInfo* header, char* text, int32_t size, const char* name);
// "h:mm:ss" of ticks at 30 a second.
void Game_GetTimeStringFromGameTicks(char* text, int32_t size, int32_t ticks);
void Game_GetSaveGameInfoString(char* text, int32_t size, const SaveGameInfo* header);
void Game_SetLoadFromSlot(int32_t slot);
int32_t Game_GetLoadFromSlot();
