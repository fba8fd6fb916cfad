#include "level/gamestate.h"

#include "foundation/random.h"

namespace {

struct GameStateModule {
    int32_t eGameMode = GAME_GAMEMODE_SINGLEPLAYER;
    int32_t iMissionID = 0;
    Random tIdleRandomState{RANDOM_SEED0, RANDOM_SEED1, RANDOM_SEED2};
};

GameStateModule GameState_t;

QTask* NoTask() { return nullptr; }
World* NoWorld() { return nullptr; }
QTask* NoPlayer(int32_t) { return nullptr; }
void NoStatus(int32_t) {}
void NoLock(QTask*) {}
void Nothing() {}
void NoMission(int32_t) {}
void NoSlot(int32_t) {}
int32_t NoLoad(int32_t) { return 0; }
int32_t NoSave() { return 0; }
int32_t NoNewest(int32_t*) { return 0; }
int32_t NotPaused() { return 0; }
void NoPause(int32_t) {}
QCamera* NoCamera() { return nullptr; }
void NoFont(char* buffer, int32_t size, const char*) {
    if (buffer && size > 0) buffer[0] = '\0';
}

constexpr GameStateTable kNeutralTable = {
    .pfGetGame = NoTask,
    .pfGetWorld = NoWorld,
    .pfGetRandomState = GameState_GetIdleRandomState,
    .pfGetHumanCamera = NoTask,
    .pfGetMicrophone = NoTask,
    .pfGetPlayerQTask = NoPlayer,
    .pfSetGameStatus = NoStatus,
    .pfLockMicrophone = NoLock,
    .pfRefreshAfterLevelLoad = Nothing,
    .pfRefreshAfterLevelDelete = Nothing,
    .pfCreateMissionScoreScreen = Nothing,
    .pfRestart = Nothing,
    .pfLoadCarryOverMP = NoMission,
    .pfSaveToSlot = NoSlot,
    .pfLoadFromSlot = NoLoad,
    .pfCheckQuickLoad = NoLoad,
    .pfCheckQuickSave = NoSave,
    .pfFindNewestSaveGame = NoNewest,
    .pfIsPaused = NotPaused,
    .pfSetPaused = NoPause,
    .pfApplyPerformanceLevel = Nothing,
    .pfGetQCamera = NoCamera,
    .pfGetLoadFont = NoFont,
    .pfGetMissionScoreScreen = NoTask,
    .pfGetDrawRandomState = GameState_GetIdleRandomState,
    .pfCreateSaveFilenameForSlot = nullptr,
    .pfGetSaveSlotStrings = nullptr,
};
const GameStateTable* GameState_ptTable = &kNeutralTable;

}  // namespace

void GameState_InstallTable(const GameStateTable* table) { GameState_ptTable = table ? table : &kNeutralTable; }
const GameStateTable* GameState_GetNeutralTable() { return &kNeutralTable; }

void GameState_Reset() { GameState_t = GameStateModule{}; }
Random* GameState_GetIdleRandomState() { return &GameState_t.tIdleRandomState; }

int32_t GameState_GetGameMode() { return GameState_t.eGameMode; }
void GameState_SetGameMode(int32_t mode) { GameState_t.eGameMode = mode; }
int32_t GameState_GetGameMission() { return GameState_t.iMissionID; }
void GameState_SetGameMission(int32_t missionID) { GameState_t.iMissionID = missionID; }

QTask* GameState_GetGame() { return GameState_ptTable->pfGetGame(); }
int32_t GameState_IsGame() { return GameState_ptTable->pfGetGame() ? 1 : 0; }
World* GameState_GetWorld() { return GameState_ptTable->pfGetWorld(); }
Random* GameState_GetRandomState() { return GameState_ptTable->pfGetRandomState(); }
QTask* GameState_GetHumanCamera() { return GameState_ptTable->pfGetHumanCamera(); }
// A table built before this entry existed leaves it unset.
QCamera* GameState_GetQCamera() { return GameState_ptTable->pfGetQCamera ? GameState_ptTable->pfGetQCamera() : nullptr; }
Random* GameState_GetDrawRandomState() {
    return GameState_ptTable->pfGetDrawRandomState ? GameState_ptTable->pfGetDrawRandomState()
                                                   : GameState_GetIdleRandomState();
}
void GameState_GetLoadFont(char* buffer, int32_t size, const char* name) {
    if (GameState_ptTable->pfGetLoadFont)
        GameState_ptTable->pfGetLoadFont(buffer, size, name);
    else
        NoFont(buffer, size, name);
}
QTask* GameState_GetMissionScoreScreen() {
    return GameState_ptTable->pfGetMissionScoreScreen ? GameState_ptTable->pfGetMissionScoreScreen() : nullptr;
}
void GameState_CreateSaveFilenameForSlot(char* buffer, int32_t size, int32_t slot) {
    if (GameState_ptTable->pfCreateSaveFilenameForSlot)
        GameState_ptTable->pfCreateSaveFilenameForSlot(buffer, size, slot);
    else
        NoFont(buffer, size, nullptr);
}
int32_t GameState_GetSaveSlotStrings(const char* name, char* date, int32_t dateSize, char* info, int32_t infoSize) {
    if (GameState_ptTable->pfGetSaveSlotStrings)
        return GameState_ptTable->pfGetSaveSlotStrings(name, date, dateSize, info, infoSize);
    NoFont(date, dateSize, nullptr);
    NoFont(info, infoSize, nullptr);
    return 0;
}
QTask* GameState_GetMicrophone() { return GameState_ptTable->pfGetMicrophone(); }
QTask* GameState_GetPlayerQTask(int32_t slot) { return GameState_ptTable->pfGetPlayerQTask(slot); }
void GameState_SetGameStatus(int32_t status) { GameState_ptTable->pfSetGameStatus(status); }
void GameState_LockMicrophone(QTask* target) { GameState_ptTable->pfLockMicrophone(target); }
void GameState_RefreshAfterLevelLoad() { GameState_ptTable->pfRefreshAfterLevelLoad(); }
void GameState_RefreshAfterLevelDelete() { GameState_ptTable->pfRefreshAfterLevelDelete(); }
void GameState_CreateMissionScoreScreen() { GameState_ptTable->pfCreateMissionScoreScreen(); }
void GameState_Restart() { GameState_ptTable->pfRestart(); }
void GameState_LoadCarryOverMP(int32_t missionID) { GameState_ptTable->pfLoadCarryOverMP(missionID); }
void GameState_SaveToSlot(int32_t slot) { GameState_ptTable->pfSaveToSlot(slot); }
int32_t GameState_LoadFromSlot(int32_t slot) { return GameState_ptTable->pfLoadFromSlot(slot); }
int32_t GameState_CheckQuickLoad(int32_t slot) { return GameState_ptTable->pfCheckQuickLoad(slot); }
int32_t GameState_CheckQuickSave() { return GameState_ptTable->pfCheckQuickSave(); }
int32_t GameState_FindNewestSaveGame(int32_t* slot) { return GameState_ptTable->pfFindNewestSaveGame(slot); }
int32_t GameState_IsPaused() { return GameState_ptTable->pfIsPaused(); }
void GameState_SetPaused(int32_t isPaused) { GameState_ptTable->pfSetPaused(isPaused); }
void GameState_ApplyPerformanceLevel() { GameState_ptTable->pfApplyPerformanceLevel(); }
