// The local player's multiplayer mode and team, the per-tick multiplayer keys,
// spawn choice, spectating, player settings, and the server's weapon drops and
// equipment hand-outs.
#pragma once
#include <cstdint>

#include "foundation/real.h"
#include "level/netgame.h"

struct NetworkClient;
struct NetManagerQTask;
struct QTask;

// The local modes (NETMANAGER_MODE_*) live with the game-message door.

// Menu ids of the in-game menus the modes open.
constexpr int32_t NETMANAGER_MENU_SHOP = 907;
constexpr int32_t NETMANAGER_MENU_RADIO = 908;
constexpr int32_t NETMANAGER_MENU_SPECTATE = 984;
constexpr int32_t NETMANAGER_MENU_TEAM = 995;
constexpr int32_t NETMANAGER_MENU_MODEL = 996;

// Message sizes (code and time stamp included).
constexpr int32_t NETMANAGER_KILL_SIZE = 32;
constexpr int32_t NETMANAGER_RQSW_SIZE = 16;
constexpr int32_t NETMANAGER_SPEC_SIZE = 16;
constexpr int32_t NETMANAGER_SETT_SIZE = 88;
constexpr int32_t NETMANAGER_DROPMSG_SIZE = 72;
constexpr int32_t NETMANAGER_EQUI_SIZE = 24;

// The spawn camera's offsets stay within this many radians either way.
constexpr float NETMANAGER_SPAWN_CAM_LIMIT = 0.9424779f;

// The team and model tables and the local player's choices live with the
// player-setup functions.
#include "multiplayer/netmanagermaps.h"

// Registers the script functions and constants; closing withdraws them and
// resets the mode to 0.
void NetManager_OpenModes();
void NetManager_CloseModes();

// ---- Modes and teams ----

void NetManager_SetMode(int32_t mode);
int32_t NetManager_GetMode();
void NetManager_SetTeam(int32_t team);
// 1 when it carried out a pending forced team change.
int32_t NetManager_ForceChangeTeam();
// KILL to the server naming the id as killer and victim.
void NetManager_KillClient(int32_t networkID);
// The name of team 0 or 1, else null.
const char* NetManager_GetTeamName(int32_t team);
// "%s%d_1" from the side's model table; a side other than 0 or 1, or a model
// index outside the table, leaves the buffer as it is.
void NetManager_GetTeamModelName(char* buffer, int32_t size, int32_t side, int32_t model, int32_t variant);
NetworkClient* NetManager_GetAnyClientOnTeam(int32_t team);
void NetManager_SetDeathTimer(NetworkClient* client);
void NetManager_ResurrectHumans();
void NetManager_FillScoreboard();

// ---- Keys, spawn choice, spectating, settings ----

void NetManager_KeyPressedHandler(uint32_t low, uint32_t high);
void NetManager_UpdateSpawn(NetManagerQTask* manager, uint32_t low, uint32_t high);
void NetManager_UpdateSpawnCamera();
QTask* NetManager_GetNextObjectiveSpawn(NetManagerQTask* manager, NetworkClient* local, int32_t objective,
                                        int32_t backwards);
void NetManager_DrawInterpolateHandler();
// Pushes the spawn camera's offsets by the look axes (radians), each kept
// within NETMANAGER_SPAWN_CAM_LIMIT.
void NetManager_MoveSpawnCamera(float pitch, float yaw);
float NetManager_GetSpawnCamOffsetAlpha();
float NetManager_GetSpawnCamOffsetGamma();
void NetManager_UpdateSpectating(NetManagerQTask* manager, uint32_t low, uint32_t high);
// The next (previous) living player after start that the spectate mode
// allows, wrapping; start itself when none qualifies.
NetworkClient* NetManager_FindNextSpectateClientTarget(NetworkClient* start, int32_t backwards);
void NetManager_UpdateSettings(NetManagerQTask* manager);
void NetManager_ForceSpawnMode();
int32_t NetManager_GetSpawnTimeToFree();
int32_t NetManager_GetSpawnMaxCost();

// ---- Weapon drop and equipment ----

// What a DROP carries besides its code and time.
struct NetManagerWeaponDrop {
    Real64x3 vPosition;
    float afAngles[3];
    float fYaw;
    int32_t nWeaponID;
    int32_t nGameItemID;
    int32_t nClip;
    int32_t anAmmo[2];
    int32_t nNetworkID;
};
// Writes the 72-byte DROP little-endian.
void NetManager_WriteDrop(uint8_t* out, int32_t timeStamp, const NetManagerWeaponDrop* drop);
// Pitch, roll and yaw of an orientation whose columns are the body's axes.
void NetManager_AnglesOf(const Real32x9* orientation, float* angles);
// The pickup's yaw from the dropper's yaw and a random value in [0, 1).
float NetManager_DropYaw(float yaw, float random);
void NetManager_RequestDropWeapon();
void NetManager_DropWeapon(int32_t networkID, int32_t weaponID);
void NetManager_AddEquipment(int32_t networkID, int32_t itemID);
// Writes the 24-byte EQUI little-endian.
void NetManager_WriteEquip(uint8_t* out, int32_t timeStamp, int32_t kind, int32_t id, int32_t amount,
                           int32_t networkID);
