#include "game/game.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/humansoldier.h"
#include "environment/terrainlightmap.h"
#include "foundation/app.h"
#include "foundation/debugconsole.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/resource.h"
#include "foundation/tasklist.h"
#include "foundation/timer.h"
#include "foundation/warninglog.h"
#include "game/config.h"
#include "game/flow.h"
#include "game/gamefunctions.h"
#include "game/gamematerial.h"
#include "game/inputport.h"
#include "game/level.h"
#include "game/mission.h"
#include "game/missionscoresettings.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/player/humanplayer.h"
#include "models/animcontroller.h"
#include "models/cutscene.h"
#include "models/mtp.h"
#include "multiplayer/netmanager.h"
#include "presentation/debugtext.h"
#include "presentation/display.h"
#include "presentation/effects/environmentsound.h"
#include "presentation/filter.h"
#include "presentation/fontmanager.h"
#include "presentation/lighting/lensflareqtask.h"
#include "presentation/lighting/lightmapinfo.h"
#include "presentation/lighting/lodsettings.h"
#include "presentation/microphone.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"
#include "presentation/sounddefbase.h"
#include "presentation/soundsys.h"
#include "presentation/viewportqtask.h"
#include "script/symbol.h"
#include "ui/computer/computermenu.h"
#include "ui/debug/debugconsoletask.h"
#include "ui/hud/statusmessagescreen.h"
#include "ui/hud/statusscreen.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/loadingscreen.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qcamera.h"
#include "world/splinepathdyncubeobj.h"
#include "world/world.h"

double Game_vMathPI = std::bit_cast<double>(0x400921FB54442D1Bull);
double Game_vWorldMeter = 4096.0;

namespace {

constexpr int32_t GAME_MUSIC_REQUEST_FLAGS = 48;
constexpr char GAME_MISSION_ALIAS[] = "MISSION:";
constexpr char GAME_PACKAGE_ROOT[] = "LOCAL:common/";
constexpr char GAME_HEIGHTMAPS_RESOURCE[] = "MISSION:heightmaps/heightmaps.res";
constexpr char GAME_COMMON_SOUNDS[] = "LOCAL:common/sounds";
constexpr char GAME_MISSION_SOUNDS[] = "MISSION:sounds";
constexpr char GAME_NO_MODEL[] = "none";
// Limit, step and return rate of each axis of the player's port in a game:
// 0.1, 0.036666665 and 0.036666665 as single-precision bit patterns.
const float GAME_AXIS_LIMIT = std::bit_cast<float>(0x3DCCCCCDu);
const float GAME_AXIS_RATE = std::bit_cast<float>(0x3D162FC9u);

struct GameQTask {
    QTask tQTask;
    int32_t eStatus;
    Mission* ptMission;
    World* ptWorld;
    MTP* ptCommonMTP;
    MTP* ptNewMTP;
    MTP* ptLocationMTP;
    Random tRandomState;
    Random tDrawRandomState;
    QTask* ptGameScreen;
    QTask* ptLevel;
    QReference* ptMicrophone;
    QReference* ptHumanCamera;
    QCamera tCamera;
    QReference* aptPlayer[GAME_NUM_PLAYER_SLOTS];
    uint8_t isPaused;
    void* pSpriteResource;
    SoundRequest tMusicRequest;
    int32_t nLastNetworkTime;
    int32_t isSkipStatistics;
};

struct GameState {
    GameQTask* ptGame = nullptr;  // Game_ptGame
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    int32_t eGameMode = GAME_GAMEMODE_SINGLEPLAYER;
    int32_t iMissionID = 0;
    uint8_t isMusicEnabled = 0;
    int32_t nMenuLoadFromSlot = -1;
    const char* pzFontResource = nullptr;
    char zFontResource[FILE_MAX_PATH] = "";
    QReference* ptMissionScoreScreenQTaskRef = nullptr;
    char zLocalizedSoundDir[FILE_MAX_PATH] = "";
    Random tIdleRandomState{RANDOM_SEED0, RANDOM_SEED1, RANDOM_SEED2};
};

GameState Game_t;

inline GameQTask* AsGame(QTask* task) { return reinterpret_cast<GameQTask*>(task); }

bool Game_IsDedicated() { return AppContext_GetServerDedicatedState() != 0; }

// The keep-alive before each long loading step.
void Net() { App_RunNetworkInterruptWhileLoading("Game"); }

void Show(LoadingScreen* screen, const char* text) { LoadingScreen_UpdateText(screen, text); }
void Progress(LoadingScreen* screen) { LoadingScreen_UpdateProgress(screen, 1); }

// "LOCAL:<directory>/" into the buffer; a directory that does not fit gives
// an empty text, which names no file.
void LocalDirectory(char* buffer, size_t size, const char* directory) {
    if (std::snprintf(buffer, size, "LOCAL:%s/", directory) >= static_cast<int>(size)) buffer[0] = 0;
}

void DeleteQTaskRef(QReference** reference) {
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

// ---- Sounds (never on a dedicated server) ----

void Game_ScanSoundResources(const char* directory, bool isAdd) {
    auto scan = isAdd ? SoundSys_ScanDirectoryForSoundResourcesToAdd : SoundSys_ScanDirectoryForSoundResourcesToRemove;
    scan(directory);
    scan(Game_GetLocalizedSoundDir(directory));
}

void Game_LocationSoundDir(char* buffer, size_t size, const Mission* mission) {
    if (std::snprintf(buffer, size, "LOCAL:%s/sounds", mission->zLocationDir) >= static_cast<int>(size)) buffer[0] = 0;
}

// ---- Creation road ----

void Game_PickMission(GameQTask* g, LoadingScreen* screen) {
    Show(screen, "Finding mission...");
    if (Game_t.eGameMode == GAME_GAMEMODE_MULTIPLAYER && Game_t.iMissionID == 0) {
        const int32_t first = NetManager_GetFirstActiveMap();
        if (first == -1 || first == 0)
            LDebug_Fatal("No map found on command line and no map found in config file.");
        Game_t.iMissionID = first;
        char line[256];
        std::snprintf(line, sizeof line, "Launching map [%d] found in configuration.\n", first);
        NetManager_LogMessage(line);
    }
    g->ptMission = Mission_GetMissionFromID(Game_t.iMissionID);
    if (!g->ptMission) LDebug_Fatal("The mission ID %d does not exist.", Game_t.iMissionID);
}

void* Game_CreateHandler(QTask* task, void* context) {
    GameQTask* g = AsGame(task);
    auto* screen = static_cast<LoadingScreen*>(context);
    const bool isDedicated = Game_IsDedicated();
    char path[FILE_MAX_PATH];

    // 1
    Game_t.ptGame = g;
    g->isSkipStatistics = 0;
    Show(screen, "Setting 3D Sound provider...");
    Flow_SetFrequency(GAME_FREQUENCY);
    Show(screen, "Suspending timing...");
    Flow_SuspendTiming();
    if (Game_t.eGameMode == GAME_GAMEMODE_MULTIPLAYER) g->nLastNetworkTime = Timer_Read();
    // 2, 3
    Game_PickMission(g, screen);
    const Mission* mission = g->ptMission;
    // 4
    char missionDirectory[FILE_MAX_PATH];
    LocalDirectory(missionDirectory, sizeof missionDirectory, mission->zMissionDir);
    File_RegisterAlias(GAME_MISSION_ALIAS, missionDirectory);
    MTP_SetRootDir(GAME_PACKAGE_ROOT);
    g->eStatus = GAME_STATUS_RUNNING;
    // 5
    Show(screen, "Initiating camera...");
    QCamera_Init(&g->tCamera);
    Config_SetGameToCurrentPerformanceLevel();
    Show(screen, "Initiating weapon handlers...");
    Weapon_InitHandlers();
    // 6
    Show(screen, "Creating new world...");
    g->ptWorld = World_New(GAME_WORLD_CUBE_NODES);
    Show(screen, "Registering game materials...");
    GameMaterial_RegisterParameters(g->ptWorld);
    World_ptActiveWorld = g->ptWorld;
    SoundSys_SetActiveWorld(g->ptWorld);
    // 7
    Show(screen, "Initiating LOD Virtual Model System...");
    MTP_InitLODVirModelSystem();
    // 8
    Net();
    Show(screen, "Loading common resource archive...");
    g->ptCommonMTP = MTP_Load("common");
    Net();
    Show(screen, "Loading new resource archive...");
    g->ptNewMTP = MTP_Load("new");
    Progress(screen);
    // 9
    Net();
    Show(screen, "Loading location resources...");
    LocalDirectory(path, sizeof path, mission->zLocationDir);
    MTP_SetRootDir(path);
    g->ptLocationMTP = MTP_Load(mission->zLocationPackage);
    Progress(screen);
    // 10
    Net();
    Show(screen, "Loading level resources...");
    LocalDirectory(path, sizeof path, mission->zLevelDir);
    MTP_SetRootDir(path);
    Level_SetMTP(MTP_Load(mission->zLevelPackage));
    Progress(screen);
    // 11
    const int32_t initModels = MTP_GetInitModelsRenderModeMethod();
    if (initModels >= 0 && initModels < RENDERMODE_MAX_METHODS && RenderMode_tActiveRenderMode[initModels])
        RenderMode_tActiveRenderMode[initModels](nullptr);
    // 12
    if (!isDedicated) {
        Net();
        Show(screen, "Loading common sounds...");
        Game_ScanSoundResources(GAME_COMMON_SOUNDS, true);
        Net();
        Show(screen, "Loading location sounds...");
        Game_LocationSoundDir(path, sizeof path, mission);
        SoundSys_ScanDirectoryForSoundResourcesToAdd(path);
        Net();
        Show(screen, "Loading mission sounds...");
        SoundSys_ScanDirectoryForSoundResourcesToAdd(GAME_MISSION_SOUNDS);
    }
    Progress(screen);
    // 13
    Net();
    Show(screen, "Loading game sprites...");
    g->pSpriteResource = Resource_Load(GAME_SPRITES_RESOURCE, nullptr);
    GameFunctions_LoadGameSprites();
    Progress(screen);
    // 14
    Net();
    Show(screen, "Loading fonts...");
    Game_LoadFontResource(nullptr);
    Net();
    Show(screen, "Loading computer menu resource...");
    ComputerMenu_LoadComputerMenuResource();
    Progress(screen);
    Progress(screen);
    // 15
    Net();
    Show(screen, "Starting game screen task...");
    g->ptGameScreen = GameScreen_New(Flow_GetScreenQTask());
    Net();
    Show(screen, "Starting level task...");
    g->ptLevel = Level_New(task);
    WeaponType_MakeWeaponTypeAnimTables();
    Progress(screen);
    // 16
    if (!isDedicated) {
        Net();
        Show(screen, "Starting sound system...");
        SoundSys_EditorEnabled(0);
        Net();
        Show(screen, "Generic game sounddefs...");
        SoundSys_NewSoundDefParentQTask(task, "LOCAL:common/sounds/");
        Net();
        Show(screen, "Location specific sounddefs...");
        Game_LocationSoundDir(path, sizeof path, mission);
        SoundSys_NewSoundDefParentQTask(task, path);
        Net();
        Show(screen, "Level specific sounddefs...");
        SoundSys_NewSoundDefParentQTask(task, "MISSION:sounds/");
    }
    // 17
    Show(screen, "Lightmaps...");
    LightmapInfo_LoadResource();
    if (Resource_Exists(GAME_HEIGHTMAPS_RESOURCE)) Resource_Load(GAME_HEIGHTMAPS_RESOURCE, nullptr);
    // 18
    AnimController_SetFPS(GAME_FREQUENCY);
    if (Keyboard_tKeyboard.isPresent) {
        PlayerProfile* profile = Config_GetActivePlayerProfile();
        InputPort_Init(0, profile->nRemapButtons, profile->atRemapButton,
                       Mouse_tMouse.isPresent ? INPUTPORT_DEVICE_MOUSE : 0, GAME_AXIS_LIMIT, GAME_AXIS_RATE,
                       GAME_AXIS_RATE, GAME_AXIS_LIMIT, GAME_AXIS_RATE, GAME_AXIS_RATE, GAME_AXIS_LIMIT,
                       GAME_AXIS_RATE, GAME_AXIS_RATE, GAME_AXIS_LIMIT, GAME_AXIS_RATE, GAME_AXIS_RATE);
        InputPort_atInputPort[0].isInUse = 1;
    }
    // 19
    EnvironmentSound_SetCamera(&g->tCamera);
    Net();
    Show(screen, "Updating LOD settings...");
    LODSettings_Update();
    CutScene_SetDefaultQCamera(&g->tCamera);
    CutScene_SetFrequency(GAME_FREQUENCY);
    CutScene_SetDefaultQViewportQTask(GameScreen_GetViewportQTask(g->ptGameScreen));
    HumanSoldier_InitDamagePartTable();
    // 20: the file of the mission directory named in step 4.
    Net();
    Show(screen, "Loading objects...");
    LocalDirectory(path, sizeof path, mission->zMissionDir);
    if (const size_t n = std::strlen(path); n > 0) path[n - 1] = 0;  // Level_LoadObjects adds the separator
    Level_LoadObjects(path, GAME_FREQUENCY);
    // 21
    Net();
    Show(screen, "Loading carry over...");
    Game_LoadCarryOver(Game_t.iMissionID);
    QTask_TriggerQTaskEventRecursivelyNoContext(task, Human_GetUpdateAfterCarryOverQTaskEvent());
    Progress(screen);
    // 22
    if (!isDedicated) {
        Net();
        Show(screen, "Setting up music...");
        g->tMusicRequest.ptSound = nullptr;
        g->tMusicRequest.nID = 0;
        g->tMusicRequest.nFlags = GAME_MUSIC_REQUEST_FLAGS;
    }
    // 23
    Net();
    Show(screen, "Loading debugconsole task...");
    DebugConsoleTask_LoadQTask(Flow_GetScreenQTask());
    // 24
    QTask_DeleteQTaskAndQTaskRefSafe(&Game_t.ptMissionScoreScreenQTaskRef);
    // 25
    if (Game_t.nMenuLoadFromSlot >= 0) {
        Show(screen, "Loading savegame...");
        Game_LoadFromSlot(Game_t.nMenuLoadFromSlot);
        Game_t.nMenuLoadFromSlot = -1;
    }
    // 26
    Show(screen, "Unloading Font Resource...");
    Game_UnloadFontResource();
    // 27
    if (Game_t.eGameMode == GAME_GAMEMODE_SINGLEPLAYER) {
        QTask* player = Level_GetQTaskFromLevelQTaskID(0);
        if (player && QTask_IsQTaskTypeDerived(player->nType, Human_GetQTaskType())) {
            if (MissionStats* stats = Human_GetMissionStats(player)) MissionScoreSettings_UpdateMissionStats(stats);
        }
    }
    // 28
    Flow_ResumeTiming();
    Show(screen, "Game has been created...");
    return nullptr;
}

// ---- Run ----

void Game_RunDebugFunctions(GameQTask* g) {
    uint32_t flowCalls = 0;
    uint32_t flowTime = 0;
    uint32_t drawCalls = 0;
    uint32_t drawTime = 0;
    QTask_GetProfileData(Flow_GetQTaskType(), QTASK_EVENT_RUN, &flowCalls, &flowTime);
    QTask_GetProfileData(Screen_GetQTaskType(), Screen_GetDrawQTaskEvent(), &drawCalls, &drawTime);
    if (flowCalls && flowTime)
        DebugText_printf("Time spent redrawing: %.2f%%\n",
                         static_cast<double>(drawTime) / static_cast<double>(flowTime) * 100.0);
    // The single-player debug key: ends the level without statistics.
    if (Game_t.eGameMode == GAME_GAMEMODE_SINGLEPLAYER && (Keyboard_tKeyboard.abyKey[1] & KEYBOARD_KEY_DOWN) &&
        !(Keyboard_tKeyboard.abyKey[KEYBOARD_NUM_KEY_CODES - 1] & KEYBOARD_KEY_DOWN)) {
        g->eStatus = GAME_STATUS_LEVEL_COMPLETE;
        g->isSkipStatistics = 1;
    }
}

// STAND-IN: the level-change road replaces this; until then a completed level
// keeps its game, which runs nothing more.
void Game_LevelComplete(GameQTask* /*g*/) {}

void* Game_RunHandler(QTask* task) {
    GameQTask* g = AsGame(task);
    Game_RunDebugFunctions(g);
    if (g->eStatus == GAME_STATUS_LEVEL_COMPLETE) {
        Game_LevelComplete(g);
        return nullptr;
    }
    if (!g->isPaused) QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    if (Game_t.isMusicEnabled)
        SoundSys_RequestSoundFn(&g->tMusicRequest);
    else
        g->tMusicRequest.nID = 0;
    return nullptr;
}

// ---- Deletion road ----

void* Game_DeleteHandler(QTask* task) {
    GameQTask* g = AsGame(task);
    const bool isMultiplayer = Game_t.eGameMode == GAME_GAMEMODE_MULTIPLAYER;
    char path[FILE_MAX_PATH];
    // 1
    if (isMultiplayer) {
        g->nLastNetworkTime = Timer_Read();
        NetManager_PushBufferingState(1, "Game_DeleteHandler");
    }
    // 2
    Net();
    DebugConsoleTask_Unload();
    Net();
    SoundSys_ClearPlayList();
    Net();
    Level_FreeObjects();
    // 3
    Resource_Unload(GAME_HEIGHTMAPS_RESOURCE);
    Net();
    LightmapInfo_FreeResource();
    // 4
    Net();
    if (g->ptGameScreen) QTask_Delete(g->ptGameScreen);
    g->ptGameScreen = nullptr;
    Net();
    LensflareItemQTask_DeinitResources();
    // 5
    Net();
    GameFunctions_FreeGameSprites();
    if (g->pSpriteResource) Resource_Flush(g->pSpriteResource);
    g->pSpriteResource = nullptr;
    Net();
    GameFunctions_FreeGameTextures();
    Net();
    // 6
    Net();
    ComputerMenu_FreeComputerMenuResource();
    StatusMessageScreen_FreeResource();
    const int32_t deinitModels = MTP_GetDeinitModelsRenderModeMethod();
    if (deinitModels >= 0 && deinitModels < RENDERMODE_MAX_METHODS && RenderMode_tActiveRenderMode[deinitModels])
        RenderMode_tActiveRenderMode[deinitModels](nullptr);
    // 7
    Net();
    Level_FreeMTP();
    // 8: a dedicated server added no sound packs, so it has none to remove.
    if (!Game_IsDedicated()) {
        Net();
        Game_ScanSoundResources(GAME_MISSION_SOUNDS, false);
        Net();
        if (g->ptMission) {
            Game_LocationSoundDir(path, sizeof path, g->ptMission);
            Game_ScanSoundResources(path, false);
        }
        Net();
        Game_ScanSoundResources(GAME_COMMON_SOUNDS, false);
    }
    // 9
    Net();
    MTP_Free(g->ptLocationMTP);
    Net();
    MTP_Free(g->ptNewMTP);
    Net();
    MTP_Free(g->ptCommonMTP);
    g->ptLocationMTP = g->ptNewMTP = g->ptCommonMTP = nullptr;
    // 10
    Net();
    if (World_ptActiveWorld == g->ptWorld) World_ptActiveWorld = nullptr;
    if (g->ptWorld) World_Delete(g->ptWorld);
    g->ptWorld = nullptr;
    SoundSys_SetActiveWorld(nullptr);
    File_RemoveAlias(GAME_MISSION_ALIAS);
    // The references a level flow object would have freed at its deletion.
    DeleteQTaskRef(&g->ptHumanCamera);
    DeleteQTaskRef(&g->ptMicrophone);
    for (QReference*& player : g->aptPlayer) DeleteQTaskRef(&player);
    Game_t.ptGame = nullptr;
    // 11
    if (isMultiplayer) NetManager_PopBufferingState("Game_DeleteHandler");
    return nullptr;
}

// ---- Fonts ----

void Game_LoadFontFn(FileDirEntry* entry, void*) { FontManager_LoadFont(entry->zName); }
void Game_DeleteFontFn(FileDirEntry* entry, void*) { FontManager_DeleteFontByName(entry->zName); }

// ---- Subtree walks ----

// Depth first, each child's subtree before the child; the next sibling is
// taken before a task may go.
void Game_KillSoundTasksIn(QTask* task, QTaskType type) {
    QTask* child = QTask_GetFirstChild(task);
    while (child) {
        QTask* next = QTask_GetNextSibling(child);
        Game_KillSoundTasksIn(child, type);
        if (QTask_IsQTaskTypeDerived(child->nType, type)) QTask_Delete(child);
        child = next;
    }
}

void Game_DeleteTerrainLightmapsIn(QTask* task, QTaskType type) {
    QTask* child = QTask_GetFirstChild(task);
    while (child) {
        QTask* next = QTask_GetNextSibling(child);
        if (child->nType == type)
            QTask_Delete(child);
        else
            Game_DeleteTerrainLightmapsIn(child, type);
        child = next;
    }
}

// ---- Script functions ----

ScriptValue One() { return ScriptValue_Int(1); }

ScriptValue Game_SetGameModeScript(ScriptContext, ScriptArgs* args) {
    Game_t.eGameMode = Script_EvalArgInt(args, 0);
    return One();
}

ScriptValue Game_GetGameModeScript(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Game_t.eGameMode); }

// An id naming no mission is refused: the next game start would stop the
// program with it (a remote console can call this on a running server).
ScriptValue Game_SetMissionScript(ScriptContext, ScriptArgs* args) {
    const int32_t id = Script_EvalArgInt(args, 0);
    if (!Mission_GetMissionFromID(id)) {
        WarningLog_Warning("Game_SetMission: the mission ID %d does not exist; the mission stays %d.", id,
                       Game_t.iMissionID);
        return ScriptValue_Int(0);
    }
    Game_t.iMissionID = id;
    return One();
}

ScriptValue Game_UpdateVolumeScript(ScriptContext, ScriptArgs*) { return One(); }

void Game_ForEachPlayer(void (*fn)(QTask*)) {
    if (!Game_t.ptGame) return;
    for (QReference* player : Game_t.ptGame->aptPlayer)
        if (QTask* task = QReference_GetQTask(player)) fn(task);
}

ScriptValue Game_DisablePlayerInputScript(ScriptContext, ScriptArgs*) {
    Game_ForEachPlayer(Human_LockChannel);
    return One();
}

ScriptValue Game_EnablePlayerInputScript(ScriptContext, ScriptArgs*) {
    Game_ForEachPlayer(Human_UnlockChannel);
    return One();
}

ScriptValue Game_SetVolumeScript(ScriptContext, ScriptArgs* args) {
    Script_EvalArgFloat(args, 0);
    return One();
}

ScriptValue Game_EnableMusicScript(ScriptContext, ScriptArgs*) {
    if (!Game_IsDedicated()) Game_t.isMusicEnabled = 1;
    return One();
}

ScriptValue Game_DisableMusicScript(ScriptContext, ScriptArgs*) {
    Game_t.isMusicEnabled = 0;
    return One();
}

ScriptValue Game_CutsceneDeleteScript(ScriptContext, ScriptArgs*) {
    QTaskList* list = GameFunctions_GetCutsceneDeleteQTaskList();
    // Each task leaves the list before it goes, so the loop ends even when a
    // deleted task does not take itself out.
    while (list && QTaskList_GetCount(list)) {
        QTask* task = QTaskList_Get(list, 0);
        QTaskList_Remove(list, task);
        QTask_Delete(task);
    }
    return One();
}

struct GameConstant {
    const char* zName;
    int32_t nValue;
};

constexpr GameConstant kGameConstants[] = {
    {"GAME_FREQUENCY", GAME_FREQUENCY},
    {"GAME_GAMEMODE_SINGLEPLAYER", GAME_GAMEMODE_SINGLEPLAYER},
    {"GAME_GAMEMODE_MULTIPLAYER", GAME_GAMEMODE_MULTIPLAYER},
};

struct GameFunction {
    const char* zName;
    ScriptFn pfFunction;
    int32_t nArgs;
};

constexpr GameFunction kGameFunctions[] = {
    {"Game_SetGameMode", Game_SetGameModeScript, 1},
    {"Game_GetGameMode", Game_GetGameModeScript, 0},
    {"Game_SetMission", Game_SetMissionScript, 1},
    {"Game_UpdateVolume", Game_UpdateVolumeScript, 0},
    {"Game_DisablePlayerInput", Game_DisablePlayerInputScript, 0},
    {"Game_EnablePlayerInput", Game_EnablePlayerInputScript, 0},
    {"Game_SetMusicVolume", Game_SetVolumeScript, 1},
    {"Game_SetSFXVolume", Game_SetVolumeScript, 1},
    {"Game_EnableMusic", Game_EnableMusicScript, 0},
    {"Game_DisableMusic", Game_DisableMusicScript, 0},
    {"Game_CutsceneDelete", Game_CutsceneDeleteScript, 1},
};

constexpr const char* kGameLiveReals[] = {"WORLD_METER", "MATH_PI"};

// "Level": the mission id to host, and no main menu.
void Game_LevelOption(const char* value) {
    Game_t.iMissionID = AppMain_ReadDecimal(value);
    AppContext_SetMainMenuState(0);
}

}  // namespace

void Game_Open() {
    Game_t = GameState{};
    AppMain_ParseCmdLineArgs("Level", Game_LevelOption);
    if (AppContext_GetPort() > 0 || AppContext_GetServerDedicatedState() || AppContext_GetServerState()) {
        Game_t.eGameMode = GAME_GAMEMODE_MULTIPLAYER;
        AppContext_SetMainMenuState(0);
    } else {
        Game_t.eGameMode = GAME_GAMEMODE_SINGLEPLAYER;
    }
    Game_t.eType = QTask_NewQTaskType("Game", sizeof(GameQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Game_t.eType, QTASK_EVENT_CREATE, Game_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Game_t.eType, QTASK_EVENT_RUN, Game_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Game_t.eType, QTASK_EVENT_DELETE, Game_DeleteHandler);
    for (const GameConstant& c : kGameConstants) Script_RegisterConst(c.zName, c.nValue);
    Script_RegisterFloat("WORLD_METER", &Game_vWorldMeter);
    Script_RegisterFloat("MATH_PI", &Game_vMathPI);
    for (const GameFunction& f : kGameFunctions) Script_RegisterFunction(f.zName, f.pfFunction, 0, f.nArgs);
    HandiCamFilter_SetCounterFont("LOCAL:common/fonts/font3.fnt", 117.0f, 20.0f, 0.0f, 0.0f);
    HandiCamFilter_SetBatterySprite("LOCAL:common/sprites/battery.spr", 4.0f, 2.0f, 0.0f, 0.0f);
    BandFilter_SetCameraFont("LOCAL:common/fonts/font3.fnt", 0.9f, 0.2f, -50.0f, 0.0f);
    SplinePath_SetFlowFrequency(static_cast<double>(GAME_FREQUENCY));
}

void Game_Close() {
    for (const GameFunction& f : kGameFunctions) Script_RemoveSymbol(f.zName);
    for (const char* name : kGameLiveReals) Script_RemoveSymbol(name);
    for (const GameConstant& c : kGameConstants) Script_RemoveSymbol(c.zName);
    DeleteQTaskRef(&Game_t.ptMissionScoreScreenQTaskRef);
    if (Game_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Game_t.eType);
    Game_t.eType = QTASK_TYPE_UNDEFINED;
}

// ---- Task and state ----

QTask* Game_New(QTask* parent, LoadingScreen* loadingScreen) {
    return QTask_NewFn(parent, Game_t.eType, loadingScreen);
}

QTask* Game_GetGame() { return Game_t.ptGame ? &Game_t.ptGame->tQTask : nullptr; }
int32_t Game_IsGame() { return Game_t.ptGame ? 1 : 0; }
QTaskType Game_GetQTaskType() { return Game_t.eType; }
World* Game_GetWorld() { return Game_t.ptGame ? Game_t.ptGame->ptWorld : nullptr; }
// Without a game the draws come from a state of the module, so callers never
// meet a missing state.
Random* Game_GetRandomState() { return Game_t.ptGame ? &Game_t.ptGame->tRandomState : &Game_t.tIdleRandomState; }
Random* Game_GetDrawRandomState() {
    return Game_t.ptGame ? &Game_t.ptGame->tDrawRandomState : &Game_t.tIdleRandomState;
}
QTask* Game_GetHumanCamera() { return Game_t.ptGame ? QReference_GetQTask(Game_t.ptGame->ptHumanCamera) : nullptr; }

QTask* Game_GetPlayerQTask(int32_t slot) {
    if (!Game_t.ptGame || slot < 0 || slot >= GAME_NUM_PLAYER_SLOTS) return nullptr;
    return QReference_GetQTask(Game_t.ptGame->aptPlayer[slot]);
}

QTask* Game_GetInGameMenu() {
    return Game_t.ptGame ? GameScreen_GetInGameMenu(Game_t.ptGame->ptGameScreen) : nullptr;
}

int32_t Game_GetGameMode() { return Game_t.eGameMode; }
void Game_SetGameMode(int32_t mode) { Game_t.eGameMode = mode; }
int32_t Game_GetGameMission() { return Game_t.iMissionID; }
void Game_SetGameMission(int32_t missionID) { Game_t.iMissionID = missionID; }
int32_t Game_GetGameStatus() { return Game_t.ptGame ? Game_t.ptGame->eStatus : GAME_STATUS_RUNNING; }

void Game_SetGameStatus(int32_t status) {
    if (Game_t.ptGame) Game_t.ptGame->eStatus = status;
}

int32_t Game_IsPaused() { return Game_t.ptGame ? Game_t.ptGame->isPaused : 0; }

void Game_SetPaused(int32_t isPaused) {
    if (Game_t.eGameMode == GAME_GAMEMODE_MULTIPLAYER || !Game_t.ptGame) return;
    Game_t.ptGame->isPaused = static_cast<uint8_t>(isPaused);
}

int32_t Game_PlayerInvincible() { return HumanPlayer_IsInvincible(); }

void Game_LockMicrophone(QTask* target) {
    if (!Game_t.ptGame) return;
    if (QTask* microphone = QReference_GetQTask(Game_t.ptGame->ptMicrophone)) Microphone_Lock(microphone, target);
}

int32_t Game_GetDefaultMissionID() { return 0; }
int32_t Game_IsMusicEnabled() { return Game_t.isMusicEnabled; }

void Game_RefreshAfterLevelLoad() {
    GameQTask* g = Game_t.ptGame;
    if (!g) return;
    // 1
    if (LODVirModel* none = MTP_GetLODVirModelExists(GAME_NO_MODEL)) none->nLevels = 0;
    // 2
    for (Random* state : {&g->tRandomState, &g->tDrawRandomState}) {
        Random_InitState(state);
        Random_RandomizeState(state, GAME_RANDOM_LEVEL_SEED);
    }
    // 3
    g->isPaused = 0;
    for (QReference*& player : g->aptPlayer) DeleteQTaskRef(&player);
    g->aptPlayer[0] = QTask_NewQTaskRef(Level_GetQTaskFromLevelQTaskID(0));
    // 4
    DeleteQTaskRef(&g->ptHumanCamera);
    QTask* camera = HumanCamera_New(&g->tQTask, &g->tCamera);
    g->ptHumanCamera = QTask_NewQTaskRef(camera);
    if (QTask* player = QReference_GetQTask(g->aptPlayer[0])) HumanCamera_SetHumanQTask(camera, player);
    // 5
    DeleteQTaskRef(&g->ptMicrophone);
    g->ptMicrophone = QTask_NewQTaskRef(
        ViewportQTask_AttachMicrophone(&g->tQTask, GameScreen_GetViewportQTask(g->ptGameScreen), g->ptWorld));
    // 6
    if (!AppContext_IsTerrainLightmapsUsed()) Game_DeleteTerrainLightmaps(Level_GetStaticQTask());
}

void Game_RefreshAfterLevelDelete() {
    GameQTask* g = Game_t.ptGame;
    if (!g) return;
    if (QTask* status = StatusScreen_GetStatusScreen()) StatusMessageScreen_RemoveAllMessages(status);
    QTask_DeleteQTaskAndQTaskRefSafe(&g->ptHumanCamera);
    QTask_DeleteQTaskAndQTaskRefSafe(&g->ptMicrophone);
    for (QReference*& player : g->aptPlayer) DeleteQTaskRef(&player);
}

void Game_MPRunNetwork() {
    GameQTask* g = Game_t.ptGame;
    if (Game_t.eGameMode != GAME_GAMEMODE_MULTIPLAYER || !g) return;
    // A host that is not a dedicated server has nobody to keep connected until a client came.
    if (!Game_IsDedicated() && AppContext_GetServerState() && !NetManager_GetNextClient(nullptr)) return;
    g->nLastNetworkTime = Timer_Read();
    Flow_RunNetwork();
}

// ---- Display, fonts and sounds ----

void Game_SetDisplayMode() {
    const ConfigGraphicOptions& graphics = Config_GetActivePlayerProfile()->tGraphics;
    DisplayMode mode{};
    mode.nWidth = graphics.nDisplayWidth;
    mode.nHeight = graphics.nDisplayHeight;
    mode.nBitsPerPixel = graphics.nDisplayDepth;
    mode.nRenderMode = Direct3D_GetRenderMode();
    // The display keeps the name cut to its field.
    const size_t n = strnlen(graphics.zDisplayDeviceName, sizeof mode.zDeviceName - 1);
    std::memcpy(mode.zDeviceName, graphics.zDisplayDeviceName, n);
    mode.zDeviceName[n] = 0;
    Display_SetMode(&mode);
    Display_SetBackgroundColourFn(170, 132, 132);
}

void Game_LoadFontResource(const char* name) {
    if (!name) {
        const int32_t width = Display_GetActiveMode()->nWidth;
        name = width <= 800 ? GAME_FONTS_LO : width <= 1279 ? GAME_FONTS_MED : GAME_FONTS_HI;
    }
    std::snprintf(Game_t.zFontResource, sizeof Game_t.zFontResource, "%s", name);
    Game_t.pzFontResource = Game_t.zFontResource;
    Resource_Load(Game_t.pzFontResource, nullptr);
    Resource_DirList(GAME_FONTS_DIRECTORY, Game_LoadFontFn, nullptr);
}

void Game_UnloadFontResource() {
    if (!Game_t.pzFontResource) return;
    Resource_DirList(GAME_FONTS_DIRECTORY, Game_DeleteFontFn, nullptr);
    Resource_Unload(Game_t.pzFontResource);
    Game_t.pzFontResource = nullptr;
}

void Game_GetLoadFont(char* buffer, int32_t size, const char* name) {
    if (!buffer || size <= 0) return;
    const int32_t width = Display_GetActiveMode()->nWidth;
    const char* suffix = width <= 799 ? "640" : width <= 1023 ? "800" : width <= 1279 ? "1024" : "1280";
    std::snprintf(buffer, static_cast<size_t>(size), "common/fonts/loadfont%s%s.fnt", name ? name : "", suffix);
}

const char* Game_GetLocalizedSoundDir(const char* directory) {
    const char* language = Config_GetLanguageName(Config_GetActiveGameLanguage());
    char probe[FILE_MAX_PATH];
    const int n = std::snprintf(probe, sizeof probe, "%s/%s/sounds.res", directory, language ? language : "");
    if (language && n < static_cast<int>(sizeof probe) && File_Exists(probe))
        std::snprintf(Game_t.zLocalizedSoundDir, sizeof Game_t.zLocalizedSoundDir, "%s/%s", directory, language);
    else
        std::snprintf(Game_t.zLocalizedSoundDir, sizeof Game_t.zLocalizedSoundDir, "%s/ENGLISH", directory);
    return Game_t.zLocalizedSoundDir;
}

void Game_KillSoundTasks(QTask* task) {
    if (task) Game_KillSoundTasksIn(task, SoundDefBase_GetQTaskType());
}

void Game_DeleteTerrainLightmaps(QTask* task) {
    const QTaskType type = TerrainLightMap_GetQTaskType();
    if (task && type < QTASK_MAX_TYPES) Game_DeleteTerrainLightmapsIn(task, type);
}

// ---- Level change ----

// STAND-IN: the level change, restart, carry-over and save slots replace these.
void Game_Restart() {}
void Game_LoadCarryOver(int32_t /*missionID*/) {}
void Game_LoadFromSlot(int32_t /*slot*/) {}
// STAND-IN: the level change's mission score screen replaces this; a dedicated
// server never shows one.
void Game_CreateMissionScoreScreen() {}
