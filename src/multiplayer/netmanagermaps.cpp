/*
 * Keeps two map lists for the multiplayer menus: every multiplayer mission sorted by id, and the
 * active cycle in play order, which the script functions and the NetManager_ calls below edit and
 * walk. NetManager_OpenMapLists fills the sorted list, seeds the shared random state and registers
 * the script functions and the globals they read. NetManager_CloseMapLists removes those symbols
 * and frees both lists, so the two calls go in pairs. The script callbacks also drive player setup
 * (name, team, model and face) through the local client record and the NetManager_ globals, and
 * they produce the sprite names the picture boxes show.
 */
#include "multiplayer/netmanagermaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/debugconsole.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/mission.h"
#include "humans/human.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "script/symbol.h"
#include "multiplayer/menulink.h"

// Each team's id matches the team index that ModelName and GetActiveFace use: 0 picks the good
// models, 1 the bad ones.
const NetManagerTeam NetManager_atTeams[NETMANAGER_NUM_TEAMS] = {{0, "VAQ"}, {1, "Vevivadora"}};
const char* const NetManager_atGoodModel[NETMANAGER_NUM_MODELS] = {"tolve", "vaqagent", "csf"};
const char* const NetManager_atBadModel[NETMANAGER_NUM_MODELS] = {"resg", "les", "chn"};

// -1 means no team is chosen yet. It is registered with the script under the same name.
int32_t NetManager_eTeam = -1;
int32_t NetManager_eRequestedTeam = -1;
int32_t NetManager_eModel = 0;
int32_t NetManager_eFace = 0;
// Nonzero while the player is still choosing a model: SetTeam sets it and SetModel clears it. It
// changes what GetActiveBody and GetActiveFace report.
int32_t NetManager_isModelSelect = 1;
// Cursors for CollectBodyPics and CollectFacePics, which advance on each call and are reset by
// SetTeam.
int32_t NetManager_nBodySprite = 0;
int32_t NetManager_nFaceSprite = 0;
// Kept non-negative by NetManager_SetRandom, and script-visible as NetManager_RandomInt.
int32_t NetManager_nRandomInt = 0;

namespace {

// A fixed seed, so every side that draws the same number of times holds the same
// NetManager_nRandomInt.
constexpr int32_t RANDOM_SEED = 0x19311911;
constexpr int32_t SET_NAME_SIZE = 256;

// Keeps the mission pointer beside its id so listing needs no lookup.
struct MapEntry {
    int32_t nMissionID;
    Mission* ptMission;
};

struct MapListState {
    // Kept sorted by NetManager_EnumMissionsCB's ordered insert.
    std::vector<MapEntry> tMapList;  // available, by ascending id
    // Holds one entry per cycle step. NetManager_SetMapActive refuses repeats, but
    // MoveItemToActiveList appends without that check.
    std::vector<MapEntry> tActiveMapList;  // the cycle, in order
    Random tRandomState{};
};

MapListState NetManager_tMaps;

// Returns the first client record flagged local, or null when there is none, for example outside a
// session.
NetworkClient* LocalClient() {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->bFlags & CLIENT_FLAG_LOCAL) return c;
    return nullptr;
}

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

// The player's new settings go out at the next periodic run.
void SetSettingsChanged() {
    if (NetManagerQTask* m = NetManager_GetManager()) m->isSettingsChanged = 1;
}

// Returns null for a model index outside 0..2 or a team other than 0 or 1, and SetFace then
// refuses the change.
const char* ModelName(int32_t team, int32_t model) {
    if (model < 0 || model >= NETMANAGER_NUM_MODELS) return nullptr;
    if (team == 0) return NetManager_atGoodModel[model];
    if (team == 1) return NetManager_atBadModel[model];
    return nullptr;
}

// Cut to the field, always terminated.
void CopyText(char* field, size_t size, const char* text) {
    // strnlen stops at size - 1, leaving room for the terminator. A 300-character text in a
    // 64-byte field keeps its first 63 characters. size must be at least 1.
    const size_t n = strnlen(text, size - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

int32_t ArgInt(ScriptArgs* args, int32_t index) { return Script_EvalArgInt(args, index); }

// Each row shows the mission's name and carries its id as the item value, which the move callbacks
// later get back as their argument.
void ListMaps(const std::vector<MapEntry>& list) {
    for (const MapEntry& e : list) ScrollListBox_AddItemEx(e.ptMission->zName, e.nMissionID, 0);
}

// ---- Script functions ----

ScriptValue ListAvailableItems(ScriptContext, ScriptArgs*) {
    ListMaps(NetManager_tMaps.tMapList);
    return ScriptValue_Int(1);
}

ScriptValue ListActiveItems(ScriptContext, ScriptArgs*) {
    ListMaps(NetManager_tMaps.tActiveMapList);
    return ScriptValue_Int(1);
}

ScriptValue GetActiveMapCount(ScriptContext, ScriptArgs*) { return ScriptValue_Int(NetManager_GetActiveMapCount()); }

// Unlike NetManager_SetMapActive, this appends even when the id is already in the cycle.
ScriptValue MoveItemToActiveList(ScriptContext, ScriptArgs* args) {
    const int32_t id = ArgInt(args, 1);
    // An id naming no mission would leave an entry without a map to list or load.
    if (Mission* m = Mission_GetMissionFromID(id)) NetManager_tMaps.tActiveMapList.push_back({id, m});
    return ScriptValue_Int(2);
}

ScriptValue MoveItemToAvailableList(ScriptContext, ScriptArgs* args) {
    const int32_t id = ArgInt(args, 1);
    // Removes every entry with this id, not only the first.
    std::erase_if(NetManager_tMaps.tActiveMapList, [id](const MapEntry& e) { return e.nMissionID == id; });
    return ScriptValue_Int(2);
}

ScriptValue ClearActiveList(ScriptContext, ScriptArgs*) {
    NetManager_ClearActiveMaps();
    return ScriptValue_Int(1);
}

ScriptValue MoveActiveListItemUp(ScriptContext, ScriptArgs* args) {
    const int32_t id = ArgInt(args, 1);
    auto& list = NetManager_tMaps.tActiveMapList;
    // Each matching entry trades places with its predecessor and is then passed over, so it rises
    // by one place. A first entry stays put. For example, [A, X, B] with id X gives [X, A, B].
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].nMissionID == id) std::swap(list[i - 1], list[i]);
    return ScriptValue_Int(2);
}

// Each matching entry goes below its successor and is met again there, so it
// sinks to the end.
ScriptValue MoveActiveListItemDown(ScriptContext, ScriptArgs* args) {
    const int32_t id = ArgInt(args, 1);
    auto& list = NetManager_tMaps.tActiveMapList;
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i].nMissionID == id) std::swap(list[i], list[i + 1]);
    return ScriptValue_Int(2);
}

// The console path: it needs exactly one argument, and a command evaluated for a remote member is
// refused. The result text goes back as the evaluation response.
ScriptValue SetMapActiveCB(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 1) {
        DebugConsole_printf("NetManager_SetMapActiveCB: Invalid parameters\n");
        return ScriptValue_Int(0);
    }
    if (NetworkCommand_isRemoteEval()) {
        NetworkCommand_SetEvalResponse("Available to local only");
        return ScriptValue_Int(0);
    }
    NetworkCommand_SetEvalResponse(NetManager_SetMapActive(ArgInt(args, 0)) ? "Map added to list"
                                                                            : "Map already active or does not exist");
    return ScriptValue_Int(0);
}

ScriptValue SetMapInActiveCB(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 1) {
        DebugConsole_printf("NetManager_SetMapInActiveCB: Invalid parameters\n");
        return ScriptValue_Int(0);
    }
    if (NetworkCommand_isRemoteEval()) {
        NetworkCommand_SetEvalResponse("Available to local only");
        return ScriptValue_Int(0);
    }
    NetworkCommand_SetEvalResponse(NetManager_SetMapInactive(ArgInt(args, 0)) ? "Map removed from list"
                                                                              : "Map already inactive");
    return ScriptValue_Int(0);
}

ScriptValue IsSessionSelected(ScriptContext, ScriptArgs*) { return ScriptValue_Int(NetManager_isSessionSelected()); }

ScriptValue FillTeams(ScriptContext, ScriptArgs*) {
    for (const NetManagerTeam& t : NetManager_atTeams) ListBox_AddItem(t.zName, t.nID);
    return ScriptValue_Int(1);
}

// The name is cut to the 256-byte buffer, then again to each target field. The live client record
// changes only in a session, but the stored player name always changes.
ScriptValue SetName(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 1) return ScriptValue_Int(0);
    char name[SET_NAME_SIZE];
    Script_EvalArgString(args, 0, name, sizeof name);
    if (NetworkClient* local = LocalClient()) {
        CopyText(local->zName, sizeof local->zName, name);
        SetSettingsChanged();
    }
    CopyText(ClientConfig_tClientConfig.zPlayerName, sizeof ClientConfig_tClientConfig.zPlayerName, name);
    return ScriptValue_Int(1);
}

ScriptValue GetName(ScriptContext, ScriptArgs*) {
    InputBox_SetString(ClientConfig_tClientConfig.zPlayerName);
    return ScriptValue_Int(1);
}

// -1 (no team) is accepted along with the two team ids. The request is only recorded here, for
// other code to act on.
ScriptValue RequestTeamChange(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 1 || !IsNetworkGame()) return ScriptValue_Int(0);
    const int32_t team = ArgInt(args, 0);
    if (team < -1 || team > 1) return ScriptValue_Int(0);
    char line[96];
    std::snprintf(line, sizeof line, "NetManager_RequestTeamChangedCB: Called with valid arg=%d\n", team);
    NetManager_LogMessage(line);
    NetManager_eRequestedTeam = team;
    return ScriptValue_Int(0);
}

// The sprite cursors reset even when the call is refused, so the next picture collection starts
// from the first model.
ScriptValue SetTeam(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) == 1 && IsNetworkGame()) {
        NetManager_SetTeam(ArgInt(args, 0));
        NetManager_isModelSelect = 1;
    }
    NetManager_nBodySprite = 0;
    NetManager_nFaceSprite = 0;
    return ScriptValue_Int(1);
}

ScriptValue GetTeam(ScriptContext, ScriptArgs*) { return ScriptValue_Int(NetManager_eTeam); }

ScriptValue SetModel(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 1 || !IsNetworkGame()) return ScriptValue_Int(0);
    NetworkClient* local = LocalClient();
    if (!local) return ScriptValue_Int(0);
    const int32_t model = ArgInt(args, 0);
    // The index picks from the three-entry model tables.
    if (model < 0 || model >= NETMANAGER_NUM_MODELS) return ScriptValue_Int(0);
    local->nModel = model;
    NetManager_eModel = model;
    NetManager_isModelSelect = 0;
    return ScriptValue_Int(1);
}

ScriptValue SetFace(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 1 || !IsNetworkGame()) return ScriptValue_Int(0);
    NetworkClient* local = LocalClient();
    if (!local) return ScriptValue_Int(0);
    // The model comes from the local client's team and the last model chosen through SetModel.
    const char* model = ModelName(local->nTeam, NetManager_eModel);
    if (!model) return ScriptValue_Int(0);
    const int32_t face = ArgInt(args, 0);
    local->nFace = face;
    NetManager_eFace = face;
    // For example, team 0, model 1 and face 2 give "vaqagent2_1". The human body takes this name
    // at once, and the settings go out at the next run.
    std::snprintf(local->zModelName, sizeof local->zModelName, "%s%d_1", model, face);
    if (QTask* human = QReference_GetQTask(local->ptHuman)) Human_SetTeam(human, local->nTeam, local->zModelName);
    SetSettingsChanged();
    return ScriptValue_Int(1);
}

ScriptValue CollectBodyPics(ScriptContext, ScriptArgs*) {
    if (!LocalClient()) return ScriptValue_Int(0);
    // Wraps after three calls, so each round of calls lists the three model pairs again and also
    // restarts the face cursor.
    if (NetManager_nBodySprite >= NETMANAGER_NUM_MODELS) {
        NetManager_nBodySprite = 0;
        NetManager_nFaceSprite = 0;
    }
    const int32_t n = NetManager_nBodySprite++;
    char picture[64];
    // For cursor 0 this adds "tolve1_1body.spr" as item 0 and "resg1_1body.spr" as item 1, one
    // picture per side.
    std::snprintf(picture, sizeof picture, "%s1_1%s", NetManager_atGoodModel[n], "body.spr");
    PictureBox_AddItem(picture, 0);
    std::snprintf(picture, sizeof picture, "%s1_1%s", NetManager_atBadModel[n], "body.spr");
    PictureBox_AddItem(picture, 1);
    return ScriptValue_Int(1);
}

ScriptValue CollectFacePics(ScriptContext, ScriptArgs*) {
    const int32_t n = NetManager_nFaceSprite;
    // The cap keeps the counter from overflowing when the script calls this without end.
    if (NetManager_nFaceSprite < INT32_MAX) ++NetManager_nFaceSprite;
    char picture[64];
    for (int32_t i = 0; i < NETMANAGER_NUM_MODELS; ++i) {
        // Face numbers start at 01: the first call lists "tolve1_1face01.spr" and the other good
        // models as items 0..2, then the bad models as items 3..5.
        std::snprintf(picture, sizeof picture, "%s1_1%s%02d%s", NetManager_atGoodModel[i], "face", n + 1, ".spr");
        PictureBox_AddItem(picture, i);
    }
    for (int32_t i = 0; i < NETMANAGER_NUM_MODELS; ++i) {
        std::snprintf(picture, sizeof picture, "%s1_1%s%02d%s", NetManager_atBadModel[i], "face", n + 1, ".spr");
        PictureBox_AddItem(picture, NETMANAGER_NUM_MODELS + i);
    }
    return ScriptValue_Int(1);
}

ScriptValue GetActiveBody(ScriptContext, ScriptArgs* args) {
    const NetworkClient* local = LocalClient();
    if (!local) {
        NetManager_LogMessage("NetManager_GetActiveBody called with no local client.\n");
        return ScriptValue_Int(-1);
    }
    const int32_t model = Script_GetNumArguments(args) >= 1 ? ArgInt(args, 0) : -1;
    // While still choosing, or for the chosen model's index, this reports the local team, which
    // picks the side. Otherwise it reports -1.
    return ScriptValue_Int(NetManager_isModelSelect || model == NetManager_eModel ? local->nTeam : -1);
}

ScriptValue GetActiveFace(ScriptContext, ScriptArgs*) {
    const NetworkClient* local = LocalClient();
    if (!local) {
        NetManager_LogMessage("NetManager_GetActiveBody called with no local client.\n");
        return ScriptValue_Int(-1);
    }
    if (NetManager_isModelSelect) return ScriptValue_Int(-1);
    // Matches CollectFacePics' item numbers: model 2 on team 1 gives item 5.
    return ScriptValue_Int(NetManager_eModel + (local->nTeam == 1 ? NETMANAGER_NUM_MODELS : 0));
}

ScriptValue IsModelSelect(ScriptContext, ScriptArgs*) { return ScriptValue_Int(NetManager_isModelSelect); }

ScriptValue GetRandom(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) < 1) return ScriptValue_Int(0);
    const int32_t n = ArgInt(args, 0);
    if (n <= 0) return ScriptValue_Int(-1);
    if (n == 1) return ScriptValue_Int(1);
    // NetManager_nRandomInt is never negative, so the result lies in 1..n. For example, 17 with n
    // = 5 gives 17 % 5 + 1 = 3.
    return ScriptValue_Int(NetManager_nRandomInt % n + 1);
}

// Maps each script name to its callback and argument count. GetActiveMapCount and
// SetMapActiveCB/SetMapInActiveCB each appear under two names.
constexpr ScriptExport kFunctions[] = {
    {"NetManager_ListAvailableItems", ListAvailableItems, 1},
    {"NetManager_ListActiveItems", ListActiveItems, 1},
    {"NetManager_GetActiveMapCount", GetActiveMapCount, 0},
    {"NetManager_MoveItemToActiveList", MoveItemToActiveList, 2},
    {"NetManager_MoveItemToAvailableList", MoveItemToAvailableList, 2},
    {"NetManager_ClearActiveList", ClearActiveList, 1},
    {"NetManager_MoveActiveListItemUp", MoveActiveListItemUp, 2},
    {"NetManager_MoveActiveListItemDown", MoveActiveListItemDown, 2},
    {"NetManager_GetNumberOfMissionsInActiveList", GetActiveMapCount, 1},
    {"NetManager_isSessionSelected", IsSessionSelected, 1},
    {"NetManager_SetName", SetName, 1},
    {"NetManager_GetName", GetName, 0},
    {"NetManager_FillTeams", FillTeams, 0},
    {"NetManager_SetTeam", SetTeam, 1},
    {"NetManager_GetTeam", GetTeam, 0},
    {"NetManager_RequestTeamChange", RequestTeamChange, 1},
    {"NetManager_SetModel", SetModel, 1},
    {"NetManager_SetFace", SetFace, 1},
    {"NetManager_IsModelSelect", IsModelSelect, 0},
    {"NetManager_CollectBodyPics", CollectBodyPics, 1},
    {"NetManager_CollectFacePics", CollectFacePics, 1},
    {"NetManager_GetActiveBody", GetActiveBody, 1},
    {"NetManager_GetActiveFace", GetActiveFace, 1},
    {"NetManager_SetMapActive", SetMapActiveCB, 1},
    {"activatemap", SetMapActiveCB, 1},
    {"NetManager_SetMapInActive", SetMapInActiveCB, 1},
    {"deactivatemap", SetMapInActiveCB, 1},
    {"NetManager_GetRandom", GetRandom, 1},
};

}  // namespace

// Both lists are emptied first, so the enumeration starts from nothing. The random state is
// reseeded before the first draw so all sides start the same sequence.
void NetManager_OpenMapLists() {
    NetManager_tMaps.tMapList.clear();
    NetManager_tMaps.tActiveMapList.clear();
    Mission_EnumerateGameModeMissions(MISSION_GAMEMODE_MULT, NetManager_EnumMissionsCB);
    Random_RandomizeState(&NetManager_tMaps.tRandomState, RANDOM_SEED);
    NetManager_SetRandom();
    Script_RegisterInt("NetManager_eTeam", &NetManager_eTeam);
    for (const ScriptExport& f : kFunctions) Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
    Script_RegisterInt("NetManager_RandomInt", &NetManager_nRandomInt);
}

// Withdraws the symbols before the lists are freed. shrink_to_fit gives back the memory that clear
// keeps.
void NetManager_CloseMapLists() {
    Script_RemoveSymbol("NetManager_RandomInt");
    for (const ScriptExport& f : kFunctions) Script_RemoveSymbol(f.zName);
    Script_RemoveSymbol("NetManager_eTeam");
    NetManager_tMaps.tMapList.clear();
    NetManager_tMaps.tMapList.shrink_to_fit();
    NetManager_tMaps.tActiveMapList.clear();
    NetManager_tMaps.tActiveMapList.shrink_to_fit();
}

void NetManager_EnumMissionsCB(Mission* mission) {
    if (!mission) return;
    auto& list = NetManager_tMaps.tMapList;
    // upper_bound keeps the ids ascending and puts an equal id after the existing ones. Inserting
    // 5 into [3, 7] gives [3, 5, 7].
    const auto at = std::upper_bound(list.begin(), list.end(), mission->nID,
                                     [](int32_t id, const MapEntry& e) { return id < e.nMissionID; });
    list.insert(at, MapEntry{mission->nID, mission});
}

int32_t NetManager_isMapActive(int32_t missionID) {
    for (const MapEntry& e : NetManager_tMaps.tActiveMapList)
        if (e.nMissionID == missionID) return 1;
    return 0;
}

int32_t NetManager_SetMapActive(int32_t missionID) {
    // The duplicate check runs before the lookup, so an active id never gets a second entry here.
    if (NetManager_isMapActive(missionID)) return 0;
    Mission* mission = Mission_GetMissionFromID(missionID);
    if (!mission) return 0;
    NetManager_tMaps.tActiveMapList.push_back({missionID, mission});
    return 1;
}

void NetManager_SetFirstActiveMap(int32_t missionID) {
    Mission* mission = Mission_GetMissionFromID(missionID);
    if (!mission) return;
    // Removes the id's first existing entry before inserting at the front. An id entered twice
    // through MoveItemToActiveList keeps its later entry.
    NetManager_SetMapInactive(missionID);
    auto& list = NetManager_tMaps.tActiveMapList;
    list.insert(list.begin(), MapEntry{missionID, mission});
}

int32_t NetManager_SetMapInactive(int32_t missionID) {
    auto& list = NetManager_tMaps.tActiveMapList;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->nMissionID == missionID) {
            list.erase(it);
            return 1;
        }
    return 0;
}

int32_t NetManager_GetCurrentMap() { return GameState_GetGameMission(); }

int32_t NetManager_GetNextMap() {
    const auto& list = NetManager_tMaps.tActiveMapList;
    const int32_t current = NetManager_GetCurrentMap();
    if (list.empty()) return current;
    // The last entry matching the current map wins. With the cycle [4, 9, 2], a current 9 gives 2,
    // a current 2 runs past the end and gives 4, and a map not in the cycle leaves next at 0 and
    // gives 4.
    size_t next = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].nMissionID == current) next = i + 1;
    return next < list.size() ? list[next].nMissionID : list.front().nMissionID;
}

int32_t NetManager_GetFirstActiveMap() {
    const auto& list = NetManager_tMaps.tActiveMapList;
    return list.empty() ? -1 : list.front().nMissionID;
}

int32_t NetManager_GetActiveMapCount() { return static_cast<int32_t>(NetManager_tMaps.tActiveMapList.size()); }

namespace {
// Copies at most max ids, and none when ids is null, but always returns the full count, so a
// caller can ask for the size first and then fill.
int32_t CopyIds(const std::vector<MapEntry>& list, int32_t* ids, int32_t max) {
    const int32_t n = static_cast<int32_t>(list.size());
    for (int32_t i = 0; ids && i < n && i < max; ++i) ids[i] = list[static_cast<size_t>(i)].nMissionID;
    return n;
}
}  // namespace

int32_t NetManager_GetActiveMaps(int32_t* ids, int32_t max) {
    return CopyIds(NetManager_tMaps.tActiveMapList, ids, max);
}

int32_t NetManager_GetAvailableMaps(int32_t* ids, int32_t max) { return CopyIds(NetManager_tMaps.tMapList, ids, max); }

void NetManager_ClearActiveMaps() { NetManager_tMaps.tActiveMapList.clear(); }

void NetManager_WriteActiveMaps(File* file, const char* key) {
    if (!file || !key) return;
    // Writes one line per cycle entry in order, duplicates included.
    for (const MapEntry& e : NetManager_tMaps.tActiveMapList) File_printf(file, "lo %s %d\r\n", key, e.nMissionID);
}

void NetManager_WriteMapNames(File* file) {
    if (!file) return;
    for (const MapEntry& e : NetManager_tMaps.tMapList) {
        const Mission* mission = Mission_GetMissionFromID(e.nMissionID);
        // A name from a mission script must not end the comment line: what
        // follows a line break would be read back as a setting.
        char name[MISSION_NAME_SIZE];
        // snprintf cuts an over-long name to the buffer and ends it. A missing mission gets an
        // empty name.
        std::snprintf(name, sizeof name, "%s", mission ? mission->zName : "");
        for (char& c : name)
            if (c && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)) c = ' ';
        File_printf(file, "// %d - %s\r\n", e.nMissionID, name);
    }
}

void NetManager_SetRandom() {
    const auto value = static_cast<int32_t>(Random_GetRandomNumber(&NetManager_tMaps.tRandomState));
    // The one value without a positive counterpart stays the largest.
    NetManager_nRandomInt = value == INT32_MIN ? INT32_MAX : (value < 0 ? -value : value);
}

void NetManager_SessionLostCB() { LDebug_Fatal("Session lost"); }
