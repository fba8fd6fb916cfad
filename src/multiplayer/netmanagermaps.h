// Map lists (the available multiplayer maps and the active map cycle), the
// player-setup selections and the shared random number of the network manager.
#pragma once
#include <cstdint>

struct File;
struct Mission;

constexpr int32_t NETMANAGER_NUM_TEAMS = 2;
constexpr int32_t NETMANAGER_NUM_MODELS = 3;

struct NetManagerTeam {
    int32_t nID;
    const char* zName;
};

// The teams' tags and the three character models of each side.
extern const NetManagerTeam NetManager_atTeams[NETMANAGER_NUM_TEAMS];
extern const char* const NetManager_atGoodModel[NETMANAGER_NUM_MODELS];
extern const char* const NetManager_atBadModel[NETMANAGER_NUM_MODELS];

// Player-setup selections; they persist between sessions.
extern int32_t NetManager_eTeam;  // script-visible, -1 none
extern int32_t NetManager_eRequestedTeam;  // -1 none pending
extern int32_t NetManager_eModel;
extern int32_t NetManager_eFace;
extern int32_t NetManager_isModelSelect;
extern int32_t NetManager_nBodySprite;
extern int32_t NetManager_nFaceSprite;
// The shared random number: every side that drew alike holds the same.
extern int32_t NetManager_nRandomInt;

// Collects the multiplayer maps, seeds the random state and registers the
// script functions; closing frees both lists and withdraws them.
void NetManager_OpenMapLists();
void NetManager_CloseMapLists();

void NetManager_EnumMissionsCB(Mission* mission);
int32_t NetManager_isMapActive(int32_t missionID);
// 1 when appended; 0 when already active or no such mission.
int32_t NetManager_SetMapActive(int32_t missionID);
// The mission (when it exists) becomes the first entry, once.
void NetManager_SetFirstActiveMap(int32_t missionID);
// 1 when its first entry was removed; 0 when not active.
int32_t NetManager_SetMapInactive(int32_t missionID);
int32_t NetManager_GetCurrentMap();
// The map after the current one in the cycle, wrapping to the first; with an
// empty cycle the current map (the round restarts).
int32_t NetManager_GetNextMap();
// An empty map list: -1.
int32_t NetManager_GetFirstActiveMap();
int32_t NetManager_GetActiveMapCount();
// The active map ids in cycle order (at most max); returns how many there are.
int32_t NetManager_GetActiveMaps(int32_t* ids, int32_t max);
int32_t NetManager_GetAvailableMaps(int32_t* ids, int32_t max);
void NetManager_ClearActiveMaps();
// One line "lo <key> <id>" (CR LF) per active map.
void NetManager_WriteActiveMaps(File* file, const char* key);
// One comment line "// <id> - <name>" for each multiplayer map the server has.
void NetManager_WriteMapNames(File* file);
// Draws the next shared random number.
void NetManager_SetRandom();
// Stops the program with "Session lost".
void NetManager_SessionLostCB();
