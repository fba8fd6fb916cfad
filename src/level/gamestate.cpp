/*
 * Holds the game mode, mission and an idle random state, and routes every GameState_<name> wrapper
 * through one of three installed tables, falling back to a neutral table. The entry list in
 * level/gamestate_entries.inl is expanded several times with the entry macros bound to different
 * door macros: first through DOOR_NEUTRAL, then into the three neutral tables, and last into the
 * wrappers. An installed table is used by pointer, so it must outlive its installation.
 */
#include "level/gamestate.h"

#include "foundation/random.h"

namespace {

struct GameStateModule {
    int32_t eGameMode = GAME_GAMEMODE_SINGLEPLAYER;
    int32_t iMissionID = 0;
    // Seeded with the fixed RANDOM_SEED0..2, so draws made before any game are the same on every
    // run.
    Random tIdleRandomState{RANDOM_SEED0, RANDOM_SEED1, RANDOM_SEED2};
};

GameStateModule GameState_t;

// First expansion of the entry list, through DOOR_NEUTRAL; the tables below are built from
// DOOR_NEUTRAL_ENTRY.
#define GAMESTATE_ENTRY DOOR_NEUTRAL
#define GAMESAVE_ENTRY DOOR_NEUTRAL
#define GAMEVIEW_ENTRY DOOR_NEUTRAL
#include "level/gamestate_entries.inl"

constexpr GameStateTable kNeutralTable = {
#define GAMESTATE_ENTRY DOOR_NEUTRAL_ENTRY
#include "level/gamestate_entries.inl"
};
constexpr GameSaveTable kNeutralSaveTable = {
#define GAMESAVE_ENTRY DOOR_NEUTRAL_ENTRY
#include "level/gamestate_entries.inl"
};
constexpr GameViewTable kNeutralViewTable = {
#define GAMEVIEW_ENTRY DOOR_NEUTRAL_ENTRY
#include "level/gamestate_entries.inl"
};

// These start at the neutral tables, so wrappers answer before any game installs its own tables.
const GameStateTable* GameState_ptTable = &kNeutralTable;
const GameSaveTable* GameState_ptSaveTable = &kNeutralSaveTable;
const GameViewTable* GameState_ptViewTable = &kNeutralViewTable;

}  // namespace

// Null restores the neutral table; a table that is passed in is stored by address and never
// copied.
void GameState_InstallTable(const GameStateTable* table) { GameState_ptTable = table ? table : &kNeutralTable; }
void GameState_InstallSaveTable(const GameSaveTable* table) {
    GameState_ptSaveTable = table ? table : &kNeutralSaveTable;
}
void GameState_InstallViewTable(const GameViewTable* table) {
    GameState_ptViewTable = table ? table : &kNeutralViewTable;
}
const GameStateTable* GameState_GetNeutralTable() { return &kNeutralTable; }
const GameSaveTable* GameState_GetNeutralSaveTable() { return &kNeutralSaveTable; }
const GameViewTable* GameState_GetNeutralViewTable() { return &kNeutralViewTable; }

// Replaces the whole module with its defaults, reseeding the idle random state; the installed
// tables are not touched.
void GameState_Reset() { GameState_t = GameStateModule{}; }
Random* GameState_GetIdleRandomState() { return &GameState_t.tIdleRandomState; }

int32_t GameState_GetGameMode() { return GameState_t.eGameMode; }
void GameState_SetGameMode(int32_t mode) { GameState_t.eGameMode = mode; }
int32_t GameState_GetGameMission() { return GameState_t.iMissionID; }
void GameState_SetGameMission(int32_t missionID) { GameState_t.iMissionID = missionID; }
// Any non-null result of the generated GameState_GetGame wrapper counts as a running game.
int32_t GameState_IsGame() { return GameState_GetGame() ? 1 : 0; }

// Each wrapper calls the entry through DOOR_CALL on the installed table, with the matching neutral
// table as the fallback for an entry the installed table leaves null.
#define GAMESTATE_ENTRY(ret, name, params, args, neutral) \
    ret GameState_##name params { return DOOR_CALL(GameState_ptTable, kNeutralTable, name) args; }
#define GAMESAVE_ENTRY(ret, name, params, args, neutral) \
    ret GameState_##name params { return DOOR_CALL(GameState_ptSaveTable, kNeutralSaveTable, name) args; }
#define GAMEVIEW_ENTRY(ret, name, params, args, neutral) \
    ret GameState_##name params { return DOOR_CALL(GameState_ptViewTable, kNeutralViewTable, name) args; }
#include "level/gamestate_entries.inl"
