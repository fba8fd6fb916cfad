// The entries of the running game's doors (level/gamestate.h), one a line:
// X(answer type, name, (parameters), (arguments), neutral answer), under
// GAMESTATE_ENTRY (the running game), GAMESAVE_ENTRY (its saves) and
// GAMEVIEW_ENTRY (what its player sees and hears). Each is a field pfName of
// its table and the wrapper GameState_Name; the neutral answer (empty for none
// or zero) is a game module's with no game running. An includer defines the
// lists it wants. Included only by level/gamestate.h and level/gamestate.cpp.
#ifndef GAMESTATE_ENTRY
#define GAMESTATE_ENTRY(...)
#endif
#ifndef GAMESAVE_ENTRY
#define GAMESAVE_ENTRY(...)
#endif
#ifndef GAMEVIEW_ENTRY
#define GAMEVIEW_ENTRY(...)
#endif

// ---- The running game ----
// The running game's task, or null.
GAMESTATE_ENTRY(QTask*, GetGame, (), (), nullptr)
GAMESTATE_ENTRY(World*, GetWorld, (), (), nullptr)
// The logic random state every game decision draws from; the idle one without
// a game.
GAMESTATE_ENTRY(Random*, GetRandomState, (), (), GameState_GetIdleRandomState())
// The random state for visual randomness only (never a game decision); the
// idle one without a game.
GAMESTATE_ENTRY(Random*, GetDrawRandomState, (), (), GameState_GetIdleRandomState())
// Slot 0..3; null when empty or out of range.
GAMESTATE_ENTRY(QTask*, GetPlayerQTask, (int32_t slot), (slot), nullptr)
GAMESTATE_ENTRY(void, SetGameStatus, (int32_t status), (status), )
// Called by the level flow object when it is created and deleted.
GAMESTATE_ENTRY(void, RefreshAfterLevelLoad, (), (), )
GAMESTATE_ENTRY(void, RefreshAfterLevelDelete, (), (), )
// Restarts the level in place: the level objects are loaded again, or in
// single player the save slot chosen in a menu is loaded instead.
GAMESTATE_ENTRY(void, Restart, (), (), )
// Gives every client the weapons carried over a restart or map change.
GAMESTATE_ENTRY(void, LoadCarryOverMP, (int32_t missionID), (missionID), )
// The running game's pause, as the menus set it: 0 without a game; a network
// game never pauses.
GAMESTATE_ENTRY(int32_t, IsPaused, (), (), )
GAMESTATE_ENTRY(void, SetPaused, (int32_t isPaused), (isPaused), )

// ---- Saves of the running single-player game ----
GAMESAVE_ENTRY(void, SaveToSlot, (int32_t slot), (slot), )
// 1 when the slot's save was loaded.
GAMESAVE_ENTRY(int32_t, LoadFromSlot, (int32_t slot), (slot), )
// Loads the slot when "QuickLoad" was pressed on port 0 in this tick.
GAMESAVE_ENTRY(int32_t, CheckQuickLoad, (int32_t slot), (slot), )
GAMESAVE_ENTRY(int32_t, CheckQuickSave, (), (), )
// 1 and the newest slot with a valid save, else 0.
GAMESAVE_ENTRY(int32_t, FindNewestSaveGame, (int32_t* slot), (slot), )
// A save slot's file name of the active profile and mission ("" without a game
// module).
GAMESAVE_ENTRY(void, CreateSaveFilenameForSlot, (char* buffer, int32_t size, int32_t slot), (buffer, size, slot),
               Door_Clear(buffer, size))
// 1 with the save's date line "(dd.mm.yyyy hh:mm:ss)" and its info string when
// the file holds a valid save; else 0 and both empty.
GAMESAVE_ENTRY(int32_t, GetSaveSlotStrings, (const char* name, char* date, int32_t dateSize, char* info, int32_t infoSize),
               (name, date, dateSize, info, infoSize), Door_Clear(date, dateSize) + Door_Clear(info, infoSize))

// ---- The view: cameras, listener, display and the screens between levels ----
GAMEVIEW_ENTRY(QTask*, GetHumanCamera, (), (), nullptr)
// The camera record the game's viewport looks through; null without a game.
GAMEVIEW_ENTRY(QCamera*, GetQCamera, (), (), nullptr)
// The running game's microphone; none without a game or a viewport to listen
// from.
GAMEVIEW_ENTRY(QTask*, GetMicrophone, (), (), nullptr)
// Locks the game's listener onto the target; null unlocks.
GAMEVIEW_ENTRY(void, LockMicrophone, (QTask* target), (target), )
// The active profile's graphics options applied to the game.
GAMEVIEW_ENTRY(void, ApplyPerformanceLevel, (), (), )
// The loading font of the name for the display's width, as a path under
// "LOCAL:"; empty without a game module.
GAMEVIEW_ENTRY(void, GetLoadFont, (char* buffer, int32_t size, const char* name), (buffer, size, name),
               Door_Clear(buffer, size))
// The mission score screen shown while the next level loads, or null.
GAMEVIEW_ENTRY(QTask*, GetMissionScoreScreen, (), (), nullptr)
// Makes the mission score screen of the last completed single-player level.
GAMEVIEW_ENTRY(void, CreateMissionScoreScreen, (), (), )

#undef GAMESTATE_ENTRY
#undef GAMESAVE_ENTRY
#undef GAMEVIEW_ENTRY
