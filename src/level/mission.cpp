/*
 * Builds the mission catalogue and the campaign order by running game-data scripts. Mission_Open
 * registers DefineMission and DefineMissionListItem, then walks MISSION_DIRECTORY twice. The first
 * walk recurses and runs every file named like MISSION_FILE_PATTERN, whose DefineMission calls
 * append Mission records. The second walk runs the other top-level files, whose
 * DefineMissionListItem calls append campaign entries pointing at missions already defined. Both
 * lists hold Mem_Alloc'd records cast straight from their Node, which relies on tNode being each
 * record's first field; queries walk the lists linearly, and Mission_Close frees both.
 */
#include "level/mission.h"

#include <cstring>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/wildcard.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// Empty lists from the start, so that queries before Mission_Open find nothing.
struct MissionLists {
    List tMissions;
    List tMissionList;
    MissionLists() {
        List_Init(&tMissions);
        List_Init(&tMissionList);
    }
};
MissionLists Mission_tLists;
List& Mission_tMissions = Mission_tLists.tMissions;
List& Mission_tMissionList = Mission_tLists.tMissionList;
// Number of missions defined since Mission_Open.
int32_t Mission_nMission = 0;

// The result of both script functions; every form is set, so any reading of it sees true.
ScriptValue True() {
    ScriptValue v;
    v.nInteger = 1;
    v.fReal = 1.0;
    v.zText = "";
    return v;
}

Mission* AsMission(Node* node) { return reinterpret_cast<Mission*>(node); }
MissionListItem* AsItem(Node* node) { return reinterpret_cast<MissionListItem*>(node); }

ScriptValue DefineMission(ScriptContext, ScriptArgs* args) {
    auto* m = static_cast<Mission*>(Mem_Alloc(sizeof(Mission)));
    std::memset(m, 0, sizeof *m);
    m->nID = Script_EvalArgInt(args, 0);
    // Checked before the mission is linked, so the lookup cannot find the new record itself.
    if (Mission_GetMissionFromID(m->nID)) LDebug_Fatal("Mission ID %d not unique", m->nID);
    List_AddTail(&Mission_tMissions, &m->tNode);
    // Each game-mode argument gives its first character; the first in the highest byte.
    char letter[4][2];
    // Argument 0 is the id, 1 to 4 are the game-mode letters, and 5 to 13 are the texts in field
    // order. A two-byte buffer keeps one character, so the arguments "M", "U", "L", "T" give
    // MISSION_GAMEMODE_MULT.
    for (int32_t i = 0; i < 4; ++i) Script_EvalArgString(args, 1 + i, letter[i], sizeof letter[i]);
    m->eGameMode = Mission_MakeGameMode(letter[0][0], letter[1][0], letter[2][0], letter[3][0]);
    Script_EvalArgString(args, 5, m->zName, sizeof m->zName);
    Script_EvalArgString(args, 6, m->zDescription, sizeof m->zDescription);
    Script_EvalArgString(args, 7, m->zText, sizeof m->zText);
    Script_EvalArgString(args, 8, m->zMissionDir, sizeof m->zMissionDir);
    Script_EvalArgString(args, 9, m->zLocationDir, sizeof m->zLocationDir);
    Script_EvalArgString(args, 10, m->zLevelDir, sizeof m->zLevelDir);
    Script_EvalArgString(args, 11, m->zLocationPackage, sizeof m->zLocationPackage);
    Script_EvalArgString(args, 12, m->zLevelPackage, sizeof m->zLevelPackage);
    Script_EvalArgString(args, 13, m->zPicture, sizeof m->zPicture);
    ++Mission_nMission;
    return True();
}

ScriptValue DefineMissionListItem(ScriptContext, ScriptArgs* args) {
    const int32_t id = Script_EvalArgInt(args, 0);
    // Campaign lists run after every mission is defined: an unknown id is left out.
    Mission* mission = Mission_GetMissionFromID(id);
    if (mission) {
        auto* item = static_cast<MissionListItem*>(Mem_Alloc(sizeof(MissionListItem)));
        std::memset(item, 0, sizeof *item);
        item->nMissionID = id;
        item->ptMission = mission;
        // Campaign order is call order; a mission listed twice gets two entries.
        List_AddTail(&Mission_tMissionList, &item->tNode);
    }
    return True();
}

bool IsMissionFile(const char* path) {
    char name[FILE_MAX_PATH];
    File_GetFilenameNoPath(name, sizeof name, path);
    // Only the file name is matched, so a directory named like the pattern does not make its files
    // mission scripts.
    return Wildcard_MatchSimple(nullptr, nullptr, MISSION_FILE_PATTERN, name, 1) != 0;
}

void RunScript(const char* path) {
    Script* script = Script_New(path);
    if (!script) LDebug_Fatal("Mission_Open(): Couldn't load script: %s", path);
    Script_Execute(script);
    Script_Delete(script);
}

// First pass: the mission definitions of the whole tree.
void DefineMissions(FileDirEntry* entry, void*) {
    if (entry->isDirectory) {
        // Directories recurse, so missions are found at any depth.
        Script_DirList(entry->zName, DefineMissions, nullptr);
        return;
    }
    if (IsMissionFile(entry->zName)) RunScript(entry->zName);
}

// Second pass: the campaign lists directly in the directory. Mission files
// placed there were run by the first pass already; running them again would
// define their ids twice.
void DefineCampaign(FileDirEntry* entry, void*) {
    if (entry->isDirectory || IsMissionFile(entry->zName)) return;
    RunScript(entry->zName);
}

}  // namespace

void Mission_Open() {
    List_Init(&Mission_tMissions);
    List_Init(&Mission_tMissionList);
    Mission_nMission = 0;
    Script_RegisterFunction("DefineMission", DefineMission, 0, -1);
    Script_RegisterFunction("DefineMissionListItem", DefineMissionListItem, 0, -1);
    // Every mission must exist before the campaign pass, since DefineMissionListItem looks each id
    // up.
    Script_DirList(MISSION_DIRECTORY, DefineMissions, nullptr);
    Script_DirList(MISSION_DIRECTORY, DefineCampaign, nullptr);
}

// Campaign entries are freed first; each holds a pointer into the mission list.
void Mission_Close() {
    while (Node* n = List_RemHead(&Mission_tMissionList)) Mem_DeAlloc(n);
    while (Node* n = List_RemHead(&Mission_tMissions)) Mem_DeAlloc(n);
    Mission_nMission = 0;
    Script_RemoveSymbol("DefineMission");
    Script_RemoveSymbol("DefineMissionListItem");
}

Mission* Mission_GetMissionFromID(int32_t id) {
    for (Node* n = List_First(&Mission_tMissions); n; n = Node_Next(n))
        if (AsMission(n)->nID == id) return AsMission(n);
    return nullptr;
}

int32_t Mission_GetNumberOfMissions() { return Mission_nMission; }

void Mission_EnumerateGameModeMissions(int32_t gameMode, Mission_EnumerateFn fn) {
    if (!fn) return;
    // Exact match on the packed four-character code.
    for (Node* n = List_First(&Mission_tMissions); n; n = Node_Next(n))
        if (AsMission(n)->eGameMode == gameMode) fn(AsMission(n));
}

MissionListItem* Mission_GetMissionListItemFromIndex(int32_t index) {
    if (index < 0) return nullptr;
    Node* n = List_First(&Mission_tMissionList);
    // Index 2 steps twice and yields the third entry; running off the end yields null.
    for (; n && index > 0; --index) n = Node_Next(n);
    return n ? AsItem(n) : nullptr;
}

// A mission listed more than once is found at its earliest entry.
MissionListItem* Mission_GetMissionListItemFromID(int32_t id) {
    for (Node* n = List_First(&Mission_tMissionList); n; n = Node_Next(n))
        if (AsItem(n)->nMissionID == id) return AsItem(n);
    return nullptr;
}

int32_t Mission_GetIndexFromMissionListItem(const MissionListItem* item) {
    int32_t index = 0;
    for (Node* n = List_First(&Mission_tMissionList); n; n = Node_Next(n), ++index)
        if (AsItem(n) == item) return index;
    // Also reached for a null item.
    return -1;
}

MissionListItem* Mission_GetNextMissionList(const MissionListItem* item) {
    if (!item) return nullptr;
    Node* next = Node_Next(&item->tNode);
    return next ? AsItem(next) : nullptr;
}
