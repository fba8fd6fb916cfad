// Mission catalogue: every mission the game data defines and the order of the
// single-player campaign, read at start-up from the scripts under
// "LOCAL:missions".
#pragma once
#include <cstdint>

#include "foundation/node.h"

// Field sizes, terminator included; longer texts are cut to the size less one.
constexpr int32_t MISSION_NAME_SIZE = 32;
constexpr int32_t MISSION_DESCRIPTION_SIZE = 1024;
constexpr int32_t MISSION_TEXT_SIZE = 32;
constexpr int32_t MISSION_DIR_SIZE = 256;
constexpr int32_t MISSION_PACKAGE_SIZE = 32;
constexpr int32_t MISSION_PICTURE_SIZE = 32;

constexpr char MISSION_DIRECTORY[] = "LOCAL:missions";
constexpr char MISSION_FILE_PATTERN[] = "mission.*";

// Game-mode code of four characters, the first in the highest byte.
constexpr int32_t Mission_MakeGameMode(char a, char b, char c, char d) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 |
                                static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}
// Multiplayer missions.
constexpr int32_t MISSION_GAMEMODE_MULT = Mission_MakeGameMode('M', 'U', 'L', 'T');

// One "DefineMission" call, fields in argument order.
struct Mission {
    Node tNode;  // in the mission list, in definition order
    int32_t nID;
    int32_t eGameMode;
    char zName[MISSION_NAME_SIZE];  // a localisation key; also the map name browsers see
    char zDescription[MISSION_DESCRIPTION_SIZE];
    char zText[MISSION_TEXT_SIZE];
    char zMissionDir[MISSION_DIR_SIZE];   // under "LOCAL:"; the mission's "MISSION:" root
    char zLocationDir[MISSION_DIR_SIZE];  // under "LOCAL:"; the location's models and sounds
    char zLevelDir[MISSION_DIR_SIZE];     // under "LOCAL:"; the level's models
    char zLocationPackage[MISSION_PACKAGE_SIZE];
    char zLevelPackage[MISSION_PACKAGE_SIZE];
    char zPicture[MISSION_PICTURE_SIZE];
};

// One campaign entry ("DefineMissionListItem"), in campaign order.
struct MissionListItem {
    Node tNode;
    int32_t nMissionID;
    Mission* ptMission;
};

using Mission_EnumerateFn = void (*)(Mission* mission);

// Registers "DefineMission" and "DefineMissionListItem", then runs every
// "mission.*" script of the "LOCAL:missions" tree and after them the campaign
// lists directly in that directory. A script that cannot be loaded and a
// duplicate id are fatal.
void Mission_Open();
// Frees every mission and campaign entry and withdraws the script functions.
void Mission_Close();

Mission* Mission_GetMissionFromID(int32_t id);
int32_t Mission_GetNumberOfMissions();
// Calls fn with each mission of that game mode, in definition order.
void Mission_EnumerateGameModeMissions(int32_t gameMode, Mission_EnumerateFn fn);

// Campaign entries, counted from 0; null past the end.
MissionListItem* Mission_GetMissionListItemFromIndex(int32_t index);
// The first campaign entry of that mission, or null.
MissionListItem* Mission_GetMissionListItemFromID(int32_t id);
// Index counted from 0, or -1 for an entry that is not in the campaign.
int32_t Mission_GetIndexFromMissionListItem(const MissionListItem* item);
// The entry after this one, or null after the last.
MissionListItem* Mission_GetNextMissionList(const MissionListItem* item);
