// The running game's state as every layer below it reads it: the game mode and
// mission (kept here), and through three doors the running game installs when
// it opens: the game itself (task, world, random states, players, status,
// refreshes, restart, pause), its saves and its view.
#pragma once
#include <cstdint>

#include "foundation/door.h"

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

// The running game's three doors, each a table of one concern the game module
// installs when it opens and removes when it closes: the running game (its
// task, world, random states, players, status, level refreshes, restart and
// pause), its saves (slots, quick load and save, slot names and headers) and
// its view (cameras, microphone, performance level, loading font, score
// screen). Until a table is installed, and for an entry it leaves null, the
// answers are those of a game module with no game running. A table is kept,
// not copied; null restores the neutral one.
struct GameStateTable {
#define GAMESTATE_ENTRY DOOR_FIELD
#include "level/gamestate_entries.inl"
};
struct GameSaveTable {
#define GAMESAVE_ENTRY DOOR_FIELD
#include "level/gamestate_entries.inl"
};
struct GameViewTable {
#define GAMEVIEW_ENTRY DOOR_FIELD
#include "level/gamestate_entries.inl"
};
void GameState_InstallTable(const GameStateTable* table);
void GameState_InstallSaveTable(const GameSaveTable* table);
void GameState_InstallViewTable(const GameViewTable* table);
// The neutral tables: a start for a table that changes a few entries.
const GameStateTable* GameState_GetNeutralTable();
const GameSaveTable* GameState_GetNeutralSaveTable();
const GameViewTable* GameState_GetNeutralViewTable();

// Back to single player, mission 0 and a freshly seeded idle random state.
void GameState_Reset();
// The state draws come from while no game runs, so callers never meet a
// missing state.
Random* GameState_GetIdleRandomState();

// Kept here, not answered by the game: 0 single player, 1 network game.
int32_t GameState_GetGameMode();
void GameState_SetGameMode(int32_t mode);
int32_t GameState_GetGameMission();
void GameState_SetGameMission(int32_t missionID);
// 1 while a game runs.
int32_t GameState_IsGame();

// One wrapper an entry of the three tables, GameState_<name> (see
// level/gamestate_entries.inl).
#define GAMESTATE_DECLARE(ret, name, params, args, neutral) ret GameState_##name params;
#define GAMESTATE_ENTRY GAMESTATE_DECLARE
#define GAMESAVE_ENTRY GAMESTATE_DECLARE
#define GAMEVIEW_ENTRY GAMESTATE_DECLARE
#include "level/gamestate_entries.inl"
#undef GAMESTATE_DECLARE
