#include "game/game.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <utility>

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
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "level/inputport.h"
#include "level/level.h"
#include "level/mission.h"
#include "game/missionscoresettings.h"
#include "game/savegame.h"
#include "level/serialize.h"
#include "level/input.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/player/humanplayer.h"
#include "models/animcontroller.h"
#include "models/cutscene.h"
#include "models/mtp.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkconfig.h"
#include "objects/bullethole.h"
#include "vehicles/missile.h"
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
#include "ui/computer/computerlog.h"
#include "ui/computer/computermenu.h"
#include "ui/debug/debugconsoletask.h"
#include "ui/hud/statusmessage.h"
#include "ui/hud/statusmessagescreen.h"
#include "ui/hud/statusscreen.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/loadingscreen.h"
#include "ui/screens/missionscorescreen.h"
#include "ui/widgets/scrolllistbox.h"
#include "weapons/gunshoteffect.h"
#include "weapons/mine.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qcamera.h"
#include "world/splinepathdyncubeobj.h"
#include "world/world.h"

double Game_vMathPI = REAL64_PI;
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
    int32_t iCmdLineMissionID = 0;  // the "Level" option's id, until the first game is made
    uint8_t isMusicEnabled = 0;
    int32_t nMenuLoadFromSlot = -1;
    const char* pzFontResource = nullptr;
    char zFontResource[FILE_MAX_PATH] = "";
    QReference* ptMissionScoreScreenQTaskRef = nullptr;
    char zLocalizedSoundDir[FILE_MAX_PATH] = "";
};

GameState Game_t;

inline GameQTask* AsGame(QTask* task) { return reinterpret_cast<GameQTask*>(task); }

// Installs the module's three tables in the level core's game state at open
// (at the end), or the neutral ones back.
void Game_InstallDoors(bool isOpen);
// What the module installs for the score table at open.
const MissionScoreLink* Game_GetScoreLink();

bool Game_IsDedicated() { return AppContext_GetServerDedicatedState() != 0; }

// The keep-alive before each long loading step.
void ServeNetworkWhileLoading() { App_RunNetworkInterruptWhileLoading("Game"); }

void ShowLoadingStep(LoadingScreen* screen, const char* text) { LoadingScreen_UpdateText(screen, text); }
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
    ShowLoadingStep(screen, "Finding mission...");
    // A mistyped "Level" option stops the start: a map list would otherwise
    // quietly host another mission in its place.
    const int32_t cmdLine = std::exchange(Game_t.iCmdLineMissionID, 0);
    if (cmdLine != 0 && !AppContext_IsClientCmdJoin() && !Mission_GetMissionFromID(cmdLine))
        LDebug_Fatal("The mission ID %d does not exist.", cmdLine);
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && Game_GetGameMission() == 0) {
        const int32_t first = NetManager_GetFirstActiveMap();
        if (first == -1 || first == 0)
            LDebug_Fatal("No map found on command line and no map found in config file.");
        Game_SetGameMission(first);
        char line[256];
        std::snprintf(line, sizeof line, "Launching map [%d] found in configuration.\n", first);
        NetManager_LogMessage(line);
    }
    g->ptMission = Mission_GetMissionFromID(Game_GetGameMission());
    if (!g->ptMission) LDebug_Fatal("The mission ID %d does not exist.", Game_GetGameMission());
}

void* Game_CreateHandler(QTask* task, void* context) {
    GameQTask* g = AsGame(task);
    auto* screen = static_cast<LoadingScreen*>(context);
    const bool isDedicated = Game_IsDedicated();
    char path[FILE_MAX_PATH];

    // Become the running game at the game frequency; the clock stops while loading.
    Game_t.ptGame = g;
    g->isSkipStatistics = 0;
    ShowLoadingStep(screen, "Setting 3D Sound provider...");
    Flow_SetFrequency(GAME_FREQUENCY);
    ShowLoadingStep(screen, "Suspending timing...");
    Flow_SuspendTiming();
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) g->nLastNetworkTime = Timer_Read();
    // Choose the mission, from the command line or the configuration.
    Game_PickMission(g, screen);
    const Mission* mission = g->ptMission;
    // Bind "MISSION:" to the mission's directory; packages load from the common root.
    char missionDirectory[FILE_MAX_PATH];
    LocalDirectory(missionDirectory, sizeof missionDirectory, mission->zMissionDir);
    File_RegisterAlias(GAME_MISSION_ALIAS, missionDirectory);
    MTP_SetRootDir(GAME_PACKAGE_ROOT);
    g->eStatus = GAME_STATUS_RUNNING;
    // The camera, the performance level and the weapon handlers.
    ShowLoadingStep(screen, "Initiating camera...");
    QCamera_Init(&g->tCamera);
    Config_SetGameToCurrentPerformanceLevel();
    ShowLoadingStep(screen, "Initiating weapon handlers...");
    Weapon_InitHandlers();
    // A new world with the game materials, active for the world and the sound system.
    ShowLoadingStep(screen, "Creating new world...");
    g->ptWorld = World_New(GAME_WORLD_CUBE_NODES);
    ShowLoadingStep(screen, "Registering game materials...");
    GameMaterial_RegisterParameters(g->ptWorld);
    World_ptActiveWorld = g->ptWorld;
    SoundSys_SetActiveWorld(g->ptWorld);
    // Drop the level-of-detail slots of the previous game.
    ShowLoadingStep(screen, "Initiating LOD Virtual Model System...");
    MTP_InitLODVirModelSystem();
    // The common and "new" model packages.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading common resource archive...");
    g->ptCommonMTP = MTP_Load("common");
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading new resource archive...");
    g->ptNewMTP = MTP_Load("new");
    Progress(screen);
    // The location's model package, under the location's directory.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading location resources...");
    LocalDirectory(path, sizeof path, mission->zLocationDir);
    MTP_SetRootDir(path);
    g->ptLocationMTP = MTP_Load(mission->zLocationPackage);
    Progress(screen);
    // The level's model package, under the level's directory.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading level resources...");
    LocalDirectory(path, sizeof path, mission->zLevelDir);
    MTP_SetRootDir(path);
    Level_SetMTP(MTP_Load(mission->zLevelPackage));
    Progress(screen);
    // Let the render mode set up the loaded models.
    const int32_t initModels = MTP_GetInitModelsRenderModeMethod();
    if (initModels >= 0 && initModels < RENDERMODE_MAX_METHODS && RenderMode_tActiveRenderMode[initModels])
        RenderMode_tActiveRenderMode[initModels](nullptr);
    // The common, location and mission sound resources (not on a dedicated server).
    if (!isDedicated) {
        ServeNetworkWhileLoading();
        ShowLoadingStep(screen, "Loading common sounds...");
        Game_ScanSoundResources(GAME_COMMON_SOUNDS, true);
        ServeNetworkWhileLoading();
        ShowLoadingStep(screen, "Loading location sounds...");
        Game_LocationSoundDir(path, sizeof path, mission);
        SoundSys_ScanDirectoryForSoundResourcesToAdd(path);
        ServeNetworkWhileLoading();
        ShowLoadingStep(screen, "Loading mission sounds...");
        SoundSys_ScanDirectoryForSoundResourcesToAdd(GAME_MISSION_SOUNDS);
    }
    Progress(screen);
    // The game sprites.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading game sprites...");
    g->pSpriteResource = Resource_Load(GAME_SPRITES_RESOURCE, nullptr);
    GameFunctions_LoadGameSprites();
    Progress(screen);
    // The fonts and the computer menu, for the loading screens that follow.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading fonts...");
    Game_LoadFontResource(nullptr);
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading computer menu resource...");
    ComputerMenu_LoadComputerMenuResource();
    Progress(screen);
    Progress(screen);
    // The game screen task, the level task and the weapon animation tables.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Starting game screen task...");
    g->ptGameScreen = GameScreen_New(Flow_GetScreenQTask());
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Starting level task...");
    g->ptLevel = Level_New(task);
    WeaponType_MakeWeaponTypeAnimTables();
    Progress(screen);
    // The sound definitions: generic, location and level (not on a dedicated server).
    if (!isDedicated) {
        ServeNetworkWhileLoading();
        ShowLoadingStep(screen, "Starting sound system...");
        SoundSys_EditorEnabled(0);
        ServeNetworkWhileLoading();
        ShowLoadingStep(screen, "Generic game sounddefs...");
        SoundSys_NewSoundDefParentQTask(task, "LOCAL:common/sounds/");
        ServeNetworkWhileLoading();
        ShowLoadingStep(screen, "Location specific sounddefs...");
        Game_LocationSoundDir(path, sizeof path, mission);
        SoundSys_NewSoundDefParentQTask(task, path);
        ServeNetworkWhileLoading();
        ShowLoadingStep(screen, "Level specific sounddefs...");
        SoundSys_NewSoundDefParentQTask(task, "MISSION:sounds/");
    }
    // The lightmaps, and the terrain map pack when the mission has one.
    ShowLoadingStep(screen, "Lightmaps...");
    LightmapInfo_LoadResource();
    if (Resource_Exists(GAME_HEIGHTMAPS_RESOURCE)) Resource_Load(GAME_HEIGHTMAPS_RESOURCE, nullptr);
    // The animation frame rate, and the first input port when there is a keyboard.
    AnimController_SetFPS(GAME_FREQUENCY);
    if (Keyboard_tKeyboard.isPresent) {
        PlayerProfile* profile = Config_GetActivePlayerProfile();
        InputPort_Init(0, profile->nRemapButtons, profile->atRemapButton,
                       Mouse_tMouse.isPresent ? INPUTPORT_DEVICE_MOUSE : 0, GAME_AXIS_LIMIT, GAME_AXIS_RATE,
                       GAME_AXIS_RATE, GAME_AXIS_LIMIT, GAME_AXIS_RATE, GAME_AXIS_RATE, GAME_AXIS_LIMIT,
                       GAME_AXIS_RATE, GAME_AXIS_RATE, GAME_AXIS_LIMIT, GAME_AXIS_RATE, GAME_AXIS_RATE);
        InputPort_atInputPort[0].isInUse = 1;
    }
    // Cameras for the environment sounds and cut-scenes, LOD settings, damage parts.
    EnvironmentSound_SetCamera(&g->tCamera);
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Updating LOD settings...");
    LODSettings_Update();
    CutScene_SetDefaultQCamera(&g->tCamera);
    CutScene_SetFrequency(GAME_FREQUENCY);
    CutScene_SetDefaultQViewportQTask(GameScreen_GetViewportQTask(g->ptGameScreen));
    HumanSoldier_InitDamagePartTable();
    // The level objects from the task file of the mission directory bound above.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading objects...");
    LocalDirectory(path, sizeof path, mission->zMissionDir);
    if (const size_t n = std::strlen(path); n > 0) path[n - 1] = 0;  // Level_LoadObjects adds the separator
    Level_LoadObjects(path, GAME_FREQUENCY);
    // Clients name their bodies' models; the sides' defaults they fall back on
    // must be there, so a missing one stops the load, not a client's message.
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) Human_CheckTeamModels();
    // The carried-over player state, then let the humans update from it.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading carry over...");
    Game_LoadCarryOver(Game_GetGameMission());
    QTask_TriggerQTaskEventRecursivelyNoContext(task, Human_GetUpdateAfterCarryOverQTaskEvent());
    Progress(screen);
    // An empty music request (not on a dedicated server).
    if (!isDedicated) {
        ServeNetworkWhileLoading();
        ShowLoadingStep(screen, "Setting up music...");
        g->tMusicRequest.ptSample = nullptr;
        g->tMusicRequest.nID = 0;
        g->tMusicRequest.nFlags = GAME_MUSIC_REQUEST_FLAGS;
    }
    // The debug console task.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading debugconsole task...");
    DebugConsoleTask_LoadQTask(Flow_GetScreenQTask());
    // The previous mission's score screen goes.
    QTask_DeleteQTaskAndQTaskRefSafe(&Game_t.ptMissionScoreScreenQTaskRef);
    // A save chosen in the menu is loaded on top of the fresh level.
    if (Game_t.nMenuLoadFromSlot >= 0) {
        ShowLoadingStep(screen, "Loading savegame...");
        Game_LoadFromSlot(Game_t.nMenuLoadFromSlot);
        Game_t.nMenuLoadFromSlot = -1;
    }
    // The fonts were needed only while loading.
    ShowLoadingStep(screen, "Unloading Font Resource...");
    Game_UnloadFontResource();
    // A single player's mission statistics start from the player just loaded.
    if (Game_GetGameMode() == GAME_GAMEMODE_SINGLEPLAYER) {
        QTask* player = Level_GetQTaskFromLevelQTaskID(0);
        if (player && QTask_IsQTaskTypeDerived(player->nType, Human_GetQTaskType())) {
            if (MissionStats* stats = Human_GetMissionStats(player)) MissionScoreSettings_UpdateMissionStats(stats);
        }
    }
    // Start the clock again.
    Flow_ResumeTiming();
    ShowLoadingStep(screen, "Game has been created...");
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
    if (Game_GetGameMode() == GAME_GAMEMODE_SINGLEPLAYER && (Keyboard_tKeyboard.abyKey[1] & KEYBOARD_KEY_DOWN) &&
        !(Keyboard_tKeyboard.abyKey[KEYBOARD_NUM_KEY_CODES - 1] & KEYBOARD_KEY_DOWN)) {
        g->eStatus = GAME_STATUS_LEVEL_COMPLETE;
        g->isSkipStatistics = 1;
    }
}

QTask* Game_GetLevelPlayer() { return Level_GetQTaskFromLevelQTaskID(0); }

bool Game_IsDerived(const QTask* task, QTaskType base) {
    return task && base != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, base);
}

// The next campaign mission after the first entry of the mission, or null
// when the mission is not in the campaign or is its last.
const MissionListItem* Game_GetNextCampaignMission(int32_t missionID) {
    for (const MissionListItem* item = Mission_GetMissionListItemFromIndex(0); item;
         item = Mission_GetNextMissionList(item))
        if (item->nMissionID == missionID) return Mission_GetNextMissionList(item);
    return nullptr;
}

// The level-change road. The game task is deleted on every road, so nothing
// of it is touched afterwards.
void Game_LevelComplete(GameQTask* g) {
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) {
        // The network map change already set the next map.
        NetManager_PushBufferingState(1, "Game_RunHandler: Level complete");
        Game_SaveCarryoverMP(Game_GetGameMission());
        Game_MPChangeMap(&g->tQTask);
        NetManager_PopBufferingState("Game_RunHandler: Level complete");
        return;
    }
    if (g->isSkipStatistics) {
        g->isSkipStatistics = 0;
    } else if (QTask* player = Game_GetLevelPlayer(); Game_IsDerived(player, Human_GetQTaskType())) {
        MissionScoreSettings_UpdateMissionStats(Human_GetMissionStats(player));
    }
    const MissionListItem* next = Game_GetNextCampaignMission(Game_GetGameMission());
    if (!next) {
        Flow_RequestEvent(FLOW_EVENT_CREDITS);
        QTask_Delete(&g->tQTask);
        return;
    }
    Game_SetGameMission(next->nMissionID);
    Config_UpdateActiveMissionID(Game_GetGameMission());
    Config_Save(GAME_CONFIG_FILE);
    Game_SaveCarryover(Game_GetGameMission());
    Flow_RequestEvent(FLOW_EVENT_GAME);
    LoadingScreen* screen = LoadingScreen_New(1, Game_GetGameMission(), 1);
    QTask_Delete(&g->tQTask);
    LoadingScreen_Delete(screen);
}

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
    const bool isMultiplayer = Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER;
    char path[FILE_MAX_PATH];
    // Buffer the network while the game is taken down.
    if (isMultiplayer) {
        g->nLastNetworkTime = Timer_Read();
        NetManager_PushBufferingState(1, "Game_DeleteHandler");
    }
    // The debug console, the sound play list and the level objects.
    ServeNetworkWhileLoading();
    DebugConsoleTask_Unload();
    ServeNetworkWhileLoading();
    SoundSys_ClearPlayList();
    ServeNetworkWhileLoading();
    Level_FreeObjects();
    // The terrain map pack and the lightmaps.
    Resource_Unload(GAME_HEIGHTMAPS_RESOURCE);
    ServeNetworkWhileLoading();
    LightmapInfo_FreeResource();
    // The game screen task and the lens-flare resources.
    ServeNetworkWhileLoading();
    if (g->ptGameScreen) QTask_Delete(g->ptGameScreen);
    g->ptGameScreen = nullptr;
    ServeNetworkWhileLoading();
    LensflareItemQTask_DeinitResources();
    // The game sprites and textures.
    ServeNetworkWhileLoading();
    GameFunctions_FreeGameSprites();
    if (g->pSpriteResource) Resource_Flush(g->pSpriteResource);
    g->pSpriteResource = nullptr;
    ServeNetworkWhileLoading();
    GameFunctions_FreeGameTextures();
    ServeNetworkWhileLoading();
    // The computer menu, the status messages and the render mode's model data.
    ServeNetworkWhileLoading();
    ComputerMenu_FreeComputerMenuResource();
    StatusMessageScreen_FreeResource();
    const int32_t deinitModels = MTP_GetDeinitModelsRenderModeMethod();
    if (deinitModels >= 0 && deinitModels < RENDERMODE_MAX_METHODS && RenderMode_tActiveRenderMode[deinitModels])
        RenderMode_tActiveRenderMode[deinitModels](nullptr);
    // The level's model package.
    ServeNetworkWhileLoading();
    Level_FreeMTP();
    // The mission, location and common sound resources: a dedicated server added none, so it has none to remove.
    if (!Game_IsDedicated()) {
        ServeNetworkWhileLoading();
        Game_ScanSoundResources(GAME_MISSION_SOUNDS, false);
        ServeNetworkWhileLoading();
        if (g->ptMission) {
            Game_LocationSoundDir(path, sizeof path, g->ptMission);
            Game_ScanSoundResources(path, false);
        }
        ServeNetworkWhileLoading();
        Game_ScanSoundResources(GAME_COMMON_SOUNDS, false);
    }
    // The location, "new" and common model packages, the first loaded freed last.
    ServeNetworkWhileLoading();
    MTP_Free(g->ptLocationMTP);
    ServeNetworkWhileLoading();
    MTP_Free(g->ptNewMTP);
    ServeNetworkWhileLoading();
    MTP_Free(g->ptCommonMTP);
    g->ptLocationMTP = g->ptNewMTP = g->ptCommonMTP = nullptr;
    // The world, the "MISSION:" alias and the game's task references.
    ServeNetworkWhileLoading();
    if (World_ptActiveWorld == g->ptWorld) World_ptActiveWorld = nullptr;
    if (g->ptWorld) World_Delete(g->ptWorld);
    g->ptWorld = nullptr;
    SoundSys_SetActiveWorld(nullptr);
    EnvironmentSound_SetCamera(nullptr);  // the camera is a field of this record
    File_RemoveAlias(GAME_MISSION_ALIAS);
    // The references a level flow object would have freed at its deletion.
    DeleteQTaskRef(&g->ptHumanCamera);
    DeleteQTaskRef(&g->ptMicrophone);
    for (QReference*& player : g->aptPlayer) DeleteQTaskRef(&player);
    Game_t.ptGame = nullptr;
    // Stop buffering the network.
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
    Game_SetGameMode(Script_EvalArgInt(args, 0));
    return One();
}

ScriptValue Game_GetGameModeScript(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Game_GetGameMode()); }

// An id naming no mission is refused: the next game start would stop the
// program with it (a remote console can call this on a running server).
ScriptValue Game_SetMissionScript(ScriptContext, ScriptArgs* args) {
    const int32_t id = Script_EvalArgInt(args, 0);
    if (!Mission_GetMissionFromID(id)) {
        WarningLog_Warning("Game_SetMission: the mission ID %d does not exist; the mission stays %d.", id,
                       Game_GetGameMission());
        return ScriptValue_Int(0);
    }
    Game_SetGameMission(id);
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

// ---- Save-slot script functions ----

// Whether the slot's file (active profile) has a valid header; its name in path.
bool Game_IsSlotValid(int32_t slot, int32_t missionID, SaveGameInfo* info, char* path, int32_t size) {
    Game_CreateSaveFilenameForSlotEx(path, size, slot, Config_GetActivePlayerProfileIndex(), missionID);
    return path[0] && SaveGame_Check(info, path);
}

// The ordinary slots of the mission with a valid save; the quick save is not counted.
ScriptValue Game_GetNumberOfValidSaveGamesScript(ScriptContext, ScriptArgs* args) {
    const int32_t mission = Script_EvalArgInt(args, 0);
    int32_t n = 0;
    for (int32_t slot = 0; slot < GAME_QUICKSAVE_SLOT; ++slot) {
        char path[GAME_SAVE_NAME_SIZE];
        SaveGameInfo info{};
        if (Game_IsSlotValid(slot, mission, &info, path, sizeof path)) ++n;
    }
    return ScriptValue_Int(n);
}

ScriptValue Game_FillSaveGameScrollListBoxScript(ScriptContext, ScriptArgs*) {
    for (int32_t slot = 0; slot < GAME_NUM_SAVE_SLOTS; ++slot) {
        char path[GAME_SAVE_NAME_SIZE];
        SaveGameInfo info{};
        if (!Game_IsSlotValid(slot, Game_GetGameMission(), &info, path, sizeof path)) continue;
        char date[GAME_SAVE_NAME_SIZE];
        char about[GAME_SAVE_NAME_SIZE];
        char entry[3 * GAME_SAVE_NAME_SIZE];
        Game_GetSaveGameTimeDateString(&info, date, sizeof date, path);
        Game_GetSaveGameInfoString(about, sizeof about, &info);
        if (slot == GAME_QUICKSAVE_SLOT)
            std::snprintf(entry, sizeof entry, "%s [%.200s] %s", date, Config_GetLocalizedString("menusystem/Quicksave"),
                          about);
        else
            std::snprintf(entry, sizeof entry, "%s %s", date, about);
        ScrollListBox_AddItemEx(entry, slot, 0);
    }
    ScrollListBox_AddItemEx("menusystem/Restart Mission", GAME_NO_SAVE_SLOT, 1);
    return ScriptValue_Int(0);
}

ScriptValue Game_SetMenuLoadFromSlotScript(ScriptContext, ScriptArgs* args) {
    const int32_t slot = Script_EvalArgInt(args, 0);
    Game_t.nMenuLoadFromSlot = slot == GAME_NO_SAVE_SLOT ? -1 : slot;
    return ScriptValue_Int(0);
}

ScriptValue Game_GetNewestSaveGameSlotScript(ScriptContext, ScriptArgs*) {
    int32_t slot = GAME_NO_SAVE_SLOT;
    if (!Game_FindNewestSaveGame(&slot)) slot = GAME_NO_SAVE_SLOT;
    return ScriptValue_Int(slot);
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

constexpr ScriptExport kGameFunctions[] = {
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
    {"Game_GetNumberOfValidSaveGames", Game_GetNumberOfValidSaveGamesScript, 1},
    {"Game_FillSaveGameScrollListBox", Game_FillSaveGameScrollListBoxScript, 0},
    {"Game_SetMenuLoadFromSlot", Game_SetMenuLoadFromSlotScript, 1},
    {"Game_GetNewestSaveGameSlot", Game_GetNewestSaveGameSlotScript, 0},
};

constexpr const char* kGameLiveReals[] = {"WORLD_METER", "MATH_PI"};

// "Level": the mission id to host, and no main menu.
void Game_LevelOption(const char* value) {
    Game_SetGameMission(AppMain_ReadDecimal(value));
    Game_t.iCmdLineMissionID = Game_GetGameMission();
    AppContext_SetMainMenuState(0);
}

}  // namespace

void Game_Open() {
    Game_t = GameState{};
    GameState_Reset();
    AppMain_ParseCmdLineArgs("Level", Game_LevelOption);
    if (AppContext_GetPort() > 0 || AppContext_GetServerDedicatedState() || AppContext_GetServerState()) {
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        AppContext_SetMainMenuState(0);
    } else {
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    }
    Game_t.eType = QTask_NewQTaskType("Game", sizeof(GameQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Game_t.eType, QTASK_EVENT_CREATE, Game_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Game_t.eType, QTASK_EVENT_RUN, Game_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Game_t.eType, QTASK_EVENT_DELETE, Game_DeleteHandler);
    for (const GameConstant& c : kGameConstants) Script_RegisterConst(c.zName, c.nValue);
    Script_RegisterFloat("WORLD_METER", &Game_vWorldMeter);
    Script_RegisterFloat("MATH_PI", &Game_vMathPI);
    for (const ScriptExport& f : kGameFunctions) Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
    HandiCamFilter_SetCounterFont("LOCAL:common/fonts/font3.fnt", 117, 20);
    HandiCamFilter_SetBatterySprite("LOCAL:common/sprites/battery.spr", 4, 2);
    BandFilter_SetCameraFont("LOCAL:common/fonts/font3.fnt", 0.9f, 0.2f, -50.0f, 0.0f);
    SplinePath_SetFlowFrequency(static_cast<double>(GAME_FREQUENCY));
    Game_InstallDoors(true);
    MissionScoreScreen_InstallLink(Game_GetScoreLink());
}

void Game_Close() {
    MissionScoreScreen_InstallLink(nullptr);
    Game_InstallDoors(false);
    for (const ScriptExport& f : kGameFunctions) Script_RemoveSymbol(f.zName);
    for (const char* name : kGameLiveReals) Script_RemoveSymbol(name);
    for (const GameConstant& c : kGameConstants) Script_RemoveSymbol(c.zName);
    // The score table has no parent: nothing else would free it.
    QTask_DeleteQTaskAndQTaskRefSafe(&Game_t.ptMissionScoreScreenQTaskRef);
    if (Game_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Game_t.eType);
    Game_t.eType = QTASK_TYPE_UNDEFINED;
}

// ---- Task and state ----

QTask* Game_New(QTask* parent, LoadingScreen* loadingScreen) {
    return QTask_NewFn(parent, Game_t.eType, loadingScreen);
}

QTaskType Game_GetQTaskType() { return Game_t.eType; }

Random* Game_GetDrawRandomState() {
    return Game_t.ptGame ? &Game_t.ptGame->tDrawRandomState : GameState_GetIdleRandomState();
}

QTask* Game_GetInGameMenu() {
    return Game_t.ptGame ? GameScreen_GetInGameMenu(Game_t.ptGame->ptGameScreen) : nullptr;
}

// The mode and mission live in the level core, where the layers below read them.
int32_t Game_GetGameMode() { return GameState_GetGameMode(); }
void Game_SetGameMode(int32_t mode) { GameState_SetGameMode(mode); }
int32_t Game_GetGameMission() { return GameState_GetGameMission(); }
void Game_SetGameMission(int32_t missionID) { GameState_SetGameMission(missionID); }

int32_t Game_GetGameStatus() { return Game_t.ptGame ? Game_t.ptGame->eStatus : GAME_STATUS_RUNNING; }
int32_t Game_IsPaused() { return Game_t.ptGame ? Game_t.ptGame->isPaused : 0; }

void Game_SetPaused(int32_t isPaused) {
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER || !Game_t.ptGame) return;
    Game_t.ptGame->isPaused = static_cast<uint8_t>(isPaused);
}

int32_t Game_PlayerInvincible() { return HumanPlayer_IsInvincible(); }

QTask* Game_GetGame() { return Game_t.ptGame ? &Game_t.ptGame->tQTask : nullptr; }
int32_t Game_IsGame() { return GameState_IsGame(); }
World* Game_GetWorld() { return Game_t.ptGame ? Game_t.ptGame->ptWorld : nullptr; }
// Without a game the draws come from the level core's idle state, so callers
// never meet a missing state.
Random* Game_GetRandomState() {
    return Game_t.ptGame ? &Game_t.ptGame->tRandomState : GameState_GetIdleRandomState();
}
QTask* Game_GetHumanCamera() { return Game_t.ptGame ? QReference_GetQTask(Game_t.ptGame->ptHumanCamera) : nullptr; }

QTask* Game_GetPlayerQTask(int32_t slot) {
    if (!Game_t.ptGame || slot < 0 || slot >= GAME_NUM_PLAYER_SLOTS) return nullptr;
    return QReference_GetQTask(Game_t.ptGame->aptPlayer[slot]);
}

void Game_SetGameStatus(int32_t status) {
    if (Game_t.ptGame) Game_t.ptGame->eStatus = status;
}

void Game_LockMicrophone(QTask* target) {
    if (!Game_t.ptGame) return;
    if (QTask* microphone = QReference_GetQTask(Game_t.ptGame->ptMicrophone)) Microphone_Lock(microphone, target);
}

int32_t Game_GetDefaultMissionID() { return 0; }
int32_t Game_IsMusicEnabled() { return Game_t.isMusicEnabled; }

void Game_RefreshAfterLevelLoad() {
    GameQTask* g = Game_t.ptGame;
    if (!g) return;
    // The empty model keeps no detail levels.
    if (LODVirModel* none = MTP_GetLODVirModelExists(GAME_NO_MODEL)) none->nLevels = 0;
    // Both random states restart from the level seed.
    for (Random* state : {&g->tRandomState, &g->tDrawRandomState}) {
        Random_InitState(state);
        Random_RandomizeState(state, GAME_RANDOM_LEVEL_SEED);
    }
    // Unpause and refer to the level's player (level task id 0).
    g->isPaused = 0;
    for (QReference*& player : g->aptPlayer) DeleteQTaskRef(&player);
    g->aptPlayer[0] = QTask_NewQTaskRef(Level_GetQTaskFromLevelQTaskID(0));
    // A new human camera following that player.
    DeleteQTaskRef(&g->ptHumanCamera);
    QTask* camera = HumanCamera_New(&g->tQTask, &g->tCamera);
    g->ptHumanCamera = QTask_NewQTaskRef(camera);
    if (QTask* player = QReference_GetQTask(g->aptPlayer[0])) HumanCamera_SetHumanQTask(camera, player);
    // A new microphone on the game screen's viewport.
    DeleteQTaskRef(&g->ptMicrophone);
    g->ptMicrophone = QTask_NewQTaskRef(
        ViewportQTask_AttachMicrophone(&g->tQTask, GameScreen_GetViewportQTask(g->ptGameScreen), g->ptWorld));
    // The terrain lightmaps go unless the settings use them.
    if (!AppContext_IsTerrainLightmapsUsed()) Game_DeleteTerrainLightmaps(Level_GetStaticQTask());
}

namespace {

// The message boxes of the heads-up display, while there is one.
void RemoveAllStatusMessages() {
    if (auto* status = reinterpret_cast<StatusScreen*>(StatusScreen_GetStatusScreen()))
        StatusMessageScreen_RemoveAllMessages(status->ptStatusMessageScreen);
}

}  // namespace

void Game_RefreshAfterLevelDelete() {
    GameQTask* g = Game_t.ptGame;
    if (!g) return;
    RemoveAllStatusMessages();
    QTask_DeleteQTaskAndQTaskRefSafe(&g->ptHumanCamera);
    QTask_DeleteQTaskAndQTaskRefSafe(&g->ptMicrophone);
    for (QReference*& player : g->aptPlayer) DeleteQTaskRef(&player);
}

void Game_MPRunNetwork() {
    GameQTask* g = Game_t.ptGame;
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER || !g) return;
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

namespace {

constexpr char GAME_CARRYOVER_FORMAT[] = "SESSION:savegames/missions/co%02d%02d%02d.qsc";
constexpr char GAME_CARRYOVER_MP_FORMAT[] = "SESSION:savegames/missions/comp%02d%02d.qsc";
constexpr char GAME_SAVE_SLOT_FORMAT[] = "SESSION:savegames/%d-%d-%d-%d.vaq2save";
constexpr char GAME_SAVE_TRAILING_TEXT[] = "Yohoo!";
constexpr int32_t GAME_RESTART_STEPS = 5;
constexpr int32_t GAME_DATE_TEXT_MAX = 256;

// Formats into the caller's buffer; a text that does not fit becomes empty,
// which names no file.
void Game_Format(char* buffer, int32_t size, const char* format, ...) LDEBUG_PRINTF(3, 4);
void Game_Format(char* buffer, int32_t size, const char* format, ...) {
    if (!buffer || size <= 0) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    va_end(args);
    if (n < 0 || n >= size) buffer[0] = 0;
}

SaveGameInfo Game_CarryOverHeader(int32_t missionID) { return SaveGameInfo{SAVEGAME_VERSION, missionID, 0, 1}; }

// A weapon inventory is a task: the handler's record begins with its task.
QTask* Game_WeaponHandlerQTask(WeaponHandler* handler) { return reinterpret_cast<QTask*>(handler); }

// The human's weapon inventory with its children, without a trailing marker.
void Game_SaveWeapons(const char* path, QTask* human, int32_t missionID) {
    Human* h = Human_Get(human);
    if (!path[0] || !h->ptWeapon) return;
    const SaveGameInfo info = Game_CarryOverHeader(missionID);
    Serialize_ForceSerializeChildren(1);
    SaveGame_Create(path, Game_WeaponHandlerQTask(h->ptWeapon), &info, nullptr);
    Serialize_ForceSerializeChildren(0);
}

// The local player of single player: the level task with id 0, a HumanPlayer.
QTask* Game_GetCarryOverPlayer() {
    QTask* player = Game_GetLevelPlayer();
    return Game_IsDerived(player, HumanPlayer_GetQTaskType()) ? player : nullptr;
}

QTask* Game_GetClientHuman(NetworkClient* client) {
    QTask* body = QReference_GetQTask(client->ptHuman);
    return Game_IsDerived(body, Human_GetQTaskType()) ? body : nullptr;
}

void Game_ShowStatusMessage(const char* text) { StatusMessage_New(Level_GetDynamicQTask(), text, "", "", 1); }

void Game_RemoveStatusMessages() {
    RemoveAllStatusMessages();
}

// A decimal number with an optional sign, within int32; the end of it, or null.
const char* Game_ReadInt(const char* text, int32_t* value) {
    const bool isNegative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (*text < '0' || *text > '9') return nullptr;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        if (v > static_cast<int64_t>(INT32_MAX) + 1) return nullptr;
    }
    if (isNegative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return nullptr;
    *value = static_cast<int32_t>(v);
    return text;
}

}  // namespace

void Game_MPChangeMap(QTask* game) {
    if (!game) return;
    GameQTask* g = AsGame(game);
    g->nLastNetworkTime = Timer_Read();
    NetManager_LogMessage("GAME_MPCHANGEMAP\n");
    ServeNetworkWhileLoading();
    LoadingScreen* screen = LoadingScreen_New(1, Game_GetGameMission(), 1);
    LoadingScreen_SetTextColour(screen, 1.0f, 1.0f, 1.0f);
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Saving config...");
    Config_Save(GAME_CONFIG_FILE);
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Saving network config...");
    NetworkConfig_SaveConfig();
    Flow_RequestEvent(FLOW_EVENT_GAME);
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Deleting game...");
    QTask_Delete(game);
    LoadingScreen_Delete(screen);
}

void Game_Restart() {
    GameQTask* g = Game_t.ptGame;
    if (!g) return;
    const bool isMultiplayer = Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER;
    // Stop the clock and release the microphone.
    Flow_SuspendTiming();
    Game_LockMicrophone(nullptr);
    if (isMultiplayer) g->nLastNetworkTime = Timer_Read();
    // A save chosen in the menu replaces the level reload.
    if (!isMultiplayer && Game_t.nMenuLoadFromSlot >= 0) {
        Game_LoadFromSlot(Game_t.nMenuLoadFromSlot);
        Game_t.nMenuLoadFromSlot = -1;
        Flow_ResumeTiming();
        return;
    }
    // A multiplayer game saves its carry-over before the level reloads.
    if (isMultiplayer) Game_SaveCarryoverMP(Game_GetGameMission());
    // The loading screen.
    LoadingScreen* screen = LoadingScreen_New(GAME_RESTART_STEPS, Game_GetGameMission(), 1);
    LoadingScreen_SetTextColour(screen, 1.0f, 1.0f, 1.0f);
    // Clear the sounds, status messages, computer log and level objects.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Clearing sounds...");
    SoundSys_ClearPlayList();
    Progress(screen);
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Removing status messages...");
    Game_RemoveStatusMessages();
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Clearing computer log...");
    ComputerLog_ClearLog();
    Progress(screen);
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Freeing objects...");
    Level_FreeObjects();
    Progress(screen);
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Updating LOD settings...");
    LODSettings_Update();
    // Load the level objects again.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Loading level objects...");
    Level_LoadObjects(GAME_MISSION_ALIAS, GAME_FREQUENCY);
    // A single player's carried-over state, then let the humans update from it.
    if (!isMultiplayer) Game_LoadCarryOver(Game_GetGameMission());
    QTask_TriggerQTaskEventRecursivelyNoContext(&g->tQTask, Human_GetUpdateAfterCarryOverQTaskEvent());
    Progress(screen);
    Progress(screen);
    // Take the loading screen down and start the clock again.
    ServeNetworkWhileLoading();
    ShowLoadingStep(screen, "Deleting loading picture...");
    LoadingScreen_Delete(screen);
    Flow_ResumeTiming();
}

// ---- Carry-over ----

void Game_GetCarryoverFilename(char* buffer, int32_t size, int32_t missionID) {
    const int32_t profile = Config_GetActivePlayerProfileIndex();
    const PlayerProfile* p = Config_GetPlayerProfile(profile);
    Game_Format(buffer, size, GAME_CARRYOVER_FORMAT, profile, p ? p->eDifficulty : 0, missionID);
}

void Game_GetCarryoverFilenameMP(char* buffer, int32_t size, int32_t missionID, int32_t networkID) {
    Game_Format(buffer, size, GAME_CARRYOVER_MP_FORMAT, missionID, networkID);
}

void Game_SaveCarryover(int32_t missionID) {
    QTask* player = Game_GetCarryOverPlayer();
    if (!player) return;
    Human* h = Human_Get(player);
    if (h->isDead) return;
    // A weapon put away for swimming or binoculars is taken back, so that it is saved.
    const WeaponType* restore = HumanPlayer_Get(player)->ptRestoreWeaponType;
    if (restore && h->ptWeapon) {
        char id[sizeof restore->zWeaponID];
        std::snprintf(id, sizeof id, "%.*s", static_cast<int>(sizeof id - 1), restore->zWeaponID);
        Weapon_Activate(h->ptWeapon, id, 1);
    }
    char path[GAME_SAVE_NAME_SIZE];
    Game_GetCarryoverFilename(path, sizeof path, missionID);
    Game_SaveWeapons(path, player, missionID);
}

void Game_LoadCarryOver(int32_t missionID) {
    QTask* player = Game_GetCarryOverPlayer();
    if (!player || !HumanPlayer_Get(player)->isWeaponsCarryOver) return;
    char path[GAME_SAVE_NAME_SIZE];
    Game_GetCarryoverFilename(path, sizeof path, missionID);
    SaveGameInfo info{};
    if (path[0] && SaveGame_Check(&info, path)) SaveGame_Load(&info, path, player);
}

// Each client's file is named by its network id, so that a client never gets
// another's weapons whoever lacks a body at either end.
void Game_SaveCarryoverMP(int32_t missionID) {
    ServeNetworkWhileLoading();
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        QTask* body = Game_GetClientHuman(c);
        if (!body) continue;
        char path[GAME_SAVE_NAME_SIZE];
        Game_GetCarryoverFilenameMP(path, sizeof path, missionID, c->nNetworkID);
        Game_SaveWeapons(path, body, missionID);
    }
}

void Game_LoadCarryOverMP(int32_t missionID) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        QTask* body = Game_GetClientHuman(c);
        if (!body) continue;
        char path[GAME_SAVE_NAME_SIZE];
        Game_GetCarryoverFilenameMP(path, sizeof path, missionID, c->nNetworkID);
        if (!path[0] || !File_Exists(path)) continue;
        SaveGameInfo info{};
        const bool isLoaded = SaveGame_Check(&info, path) && SaveGame_Load(&info, path, body);
        // Read once: a later restart must not hand the same weapons out again.
        File_Remove(path);
        if (!isLoaded) continue;
        Human* h = Human_Get(body);
        const WeaponType* type = h->ptWeapon ? Weapon_GetCurrentWeaponType(h->ptWeapon) : nullptr;
        if (!type) continue;
        h->avChannel[HUMAN_CHANNEL_SELECT_WEAPON] = static_cast<float>(type->iWeaponID);
        if (Game_IsDerived(body, HumanPlayer_GetQTaskType())) {
            HumanPlayer_Get(body)->nChangeWeaponID = type->iWeaponID;
            HumanPlayer_SelectWeapon(body, 0);
        }
    }
}

// ---- Mission score screen ----

void Game_CreateMissionScoreScreen() {
    // A screen left from an earlier call goes with its reference: nothing
    // else would ever delete a screen without a parent.
    QTask_DeleteQTaskAndQTaskRefSafe(&Game_t.ptMissionScoreScreenQTaskRef);
    if (Game_GetGameMode() != GAME_GAMEMODE_SINGLEPLAYER) return;
    QTask* player = Game_GetLevelPlayer();
    if (!Game_IsDerived(player, Human_GetQTaskType())) return;
    char name[GAME_LOAD_FONT_NAME_SIZE];
    Game_GetLoadFont(name, sizeof name, "big");
    QTask* screen = MissionScoreScreen_New(nullptr, Human_GetMissionStats(player), MissionScoreSettings_Get(),
                                           MISSIONSCORESCREEN_FLAG_NO_BOX, 0, 0, 0, 0, name, name);
    Game_t.ptMissionScoreScreenQTaskRef = QTask_NewQTaskRef(screen);
}

namespace {

// The score table's view of the rank rules and the profile's stored results.
int32_t ScoreLink_GetRank(const void* settings, const MissionStats* stats, int32_t* met) {
    return MissionScoreSettings_GetRank(static_cast<const MissionScoreSettings*>(settings), stats, met);
}

float ScoreLink_GetRequirement(const void* settings, int32_t rank, int32_t item) {
    if (!settings || rank < 0 || rank >= MISSIONSCORESETTINGS_NUM_RANKS || item < 0 ||
        item >= MISSIONSCORESETTINGS_NUM_ITEMS)
        return -1.0f;
    return static_cast<const MissionScoreSettings*>(settings)->afRequirement[rank * MISSIONSCORESETTINGS_NUM_ITEMS + item];
}

struct ScoreLinkVisit {
    MissionScore_StatsFn pfFn;
    void* pUser;
};

void ScoreLink_VisitOne(MissionStatsEntry* entry, void* user) {
    const auto* v = static_cast<const ScoreLinkVisit*>(user);
    if (entry) v->pfFn(&entry->tStats, v->pUser);
}

void ScoreLink_EnumerateStoredStats(MissionScore_StatsFn fn, void* user) {
    if (!fn) return;
    ScoreLinkVisit visit{fn, user};
    Config_EnumerateMissionStats(ScoreLink_VisitOne, &visit);
}

int32_t ScoreLink_GetStoredStats(int32_t missionID, const MissionStats** stats, const void** settings) {
    const MissionStatsEntry* entry = Config_GetMissionStats(missionID);
    const MissionScoreSettings* kept = Config_GetMissionScoreSettings(missionID);
    if (!entry || !kept) return 0;
    *stats = &entry->tStats;
    *settings = kept;
    return 1;
}

constexpr MissionScoreLink kScoreLink{ScoreLink_GetRank, MissionScoreSettings_GetRankDesc, ScoreLink_GetRequirement,
                                      ScoreLink_EnumerateStoredStats, ScoreLink_GetStoredStats};

const MissionScoreLink* Game_GetScoreLink() { return &kScoreLink; }

}  // namespace

QTask* Game_GetMissionScoreScreen() { return QReference_GetQTask(Game_t.ptMissionScoreScreenQTaskRef); }

// ---- Save slots ----

void Game_CreateSaveFilenameForSlotEx(char* buffer, int32_t size, int32_t slot, int32_t profile, int32_t missionID) {
    const PlayerProfile* p = Config_GetPlayerProfile(profile);
    Game_Format(buffer, size, GAME_SAVE_SLOT_FORMAT, profile, p ? p->eDifficulty : 0, missionID, slot);
}

void Game_CreateSaveFilenameForSlot(char* buffer, int32_t size, int32_t slot) {
    Game_CreateSaveFilenameForSlotEx(buffer, size, slot, Config_GetActivePlayerProfileIndex(), Game_GetGameMission());
}

int32_t Game_ParseSaveGameFilename(int32_t* profile, int32_t* difficulty, int32_t* missionID, int32_t* slot,
                                   const char* name) {
    if (!name) return 0;
    int32_t v[4] = {};
    const char* at = name;
    for (int32_t i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*at != '-') return 0;
            ++at;
        }
        at = Game_ReadInt(at, &v[i]);
        if (!at) return 0;
    }
    if (profile) *profile = v[0];
    if (difficulty) *difficulty = v[1];
    if (missionID) *missionID = v[2];
    if (slot) *slot = v[3];
    return 1;
}

int32_t Game_GetAvailableSaveGameSlots() {
    if (Config_GetNumberOfPlayerProfiles() <= 0) return 0;
    switch (Config_GetActiveDifficultyLevel()) {
        case 0:
            return 3;
        case 1:
            return 2;
        default:
            return 0;
    }
}

void Game_SaveToSlot(int32_t slot) {
    Flow_SuspendTiming();
    const char* message = "Saving failed";
    QTask* player = Game_GetLevelPlayer();
    if (Game_t.ptGame && player) {
        const MissionStats* stats = Game_IsDerived(player, Human_GetQTaskType()) ? Human_GetMissionStats(player)
                                                                                  : nullptr;
        const SaveGameInfo info{SAVEGAME_VERSION, Game_GetGameMission(), stats ? stats->nTime : 0, 1};
        char path[GAME_SAVE_NAME_SIZE];
        Game_CreateSaveFilenameForSlot(path, sizeof path, slot);
        if (path[0] && SaveGame_Create(path, &Game_t.ptGame->tQTask, &info, GAME_SAVE_TRAILING_TEXT))
            message = "Saving complete";
    }
    Game_ShowStatusMessage(message);
    Flow_ResumeTiming();
}

int32_t Game_LoadFromSlot(int32_t slot) {
    Flow_SuspendTiming();
    int32_t result = 0;
    char path[GAME_SAVE_NAME_SIZE];
    SaveGameInfo info{};
    if (Game_t.ptGame && Game_IsSlotValid(slot, Game_GetGameMission(), &info, path, sizeof path)) {
        // What lives only while playing goes before the saved tree comes back.
        Missile_DeleteAllSmoke();
        Game_KillSoundTasks(Level_GetLevelQTask());
        BulletHole_DeleteAll();
        Mine_DeleteAll();
        Game_RemoveStatusMessages();
        StatusMessage_CleanUp();
        ComputerLog_ClearLog();
        GunShotEffect_DeleteEffectsContainer();
        // Each pickup leaves the list before it goes, so the loop ends even
        // when a deleted task does not take itself out.
        QTaskList* pickups = GameFunctions_GetPickupQTaskList();
        while (pickups && QTaskList_GetCount(pickups)) {
            QTask* task = QTaskList_Get(pickups, 0);
            QTaskList_Remove(pickups, task);
            QTask_Delete(task);
        }
        result = SaveGame_Load(&info, path, &Game_t.ptGame->tQTask) ? 1 : 0;
        Game_ShowStatusMessage(result ? "Loading complete" : "Loading failed");
    }
    Flow_ResumeTiming();
    return result;
}

int32_t Game_CheckQuickLoad(int32_t slot) {
    if (!(InputPort_atInputPort[0].tInput.uiPressed & Input_GetButtonFromButtonID(GAME_QUICKLOAD_BUTTON))) return 0;
    return Game_LoadFromSlot(slot);
}

int32_t Game_CheckQuickSave() { return 0; }

int32_t Game_FindNewestSaveGame(int32_t* slot) {
    int32_t best = -1;
    FileTime bestTime = 0;
    for (int32_t s = 0; s < GAME_NUM_SAVE_SLOTS; ++s) {
        char path[GAME_SAVE_NAME_SIZE];
        SaveGameInfo info{};
        if (!Game_IsSlotValid(s, Game_GetGameMission(), &info, path, sizeof path)) continue;
        FileTime time = 0;
        File_GetFileTime(&time, path);
        if (best < 0 || File_CompareFileTime(time, bestTime) > 0) {
            best = s;
            bestTime = time;
        }
    }
    if (best < 0) return 0;
    if (slot) *slot = best;
    return 1;
}

int32_t Game_GetSaveGameTimeDateString(SaveGameInfo* header, char* text, int32_t size, const char* name) {
    SaveGameInfo own{};
    if (!header) header = &own;
    if (!text || size <= 0) return 0;
    text[0] = 0;
    if (!name || !SaveGame_Check(header, name)) return 0;
    FileTime time = 0;
    File_GetFileTime(&time, name);
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (!localtime_r(&t, &local)) return 1;
    // Never more than the caller's room, and never more than the date's own.
    const size_t room = static_cast<size_t>(size < GAME_DATE_TEXT_MAX ? size : GAME_DATE_TEXT_MAX);
    if (std::strftime(text, room, "(%d.%m.%Y %H:%M:%S)", &local) == 0) text[0] = 0;
    return 1;
}

void Game_GetTimeStringFromGameTicks(char* text, int32_t size, int32_t ticks) {
    const int32_t hours = ticks / (GAME_FREQUENCY * 3600);
    const int32_t seconds = ticks / GAME_FREQUENCY - hours * 3600;
    Game_Format(text, size, "%d:%02d:%02d", hours, seconds / 60, seconds % 60);
}

void Game_GetSaveGameInfoString(char* text, int32_t size, const SaveGameInfo* header) {
    char time[GAME_SAVE_NAME_SIZE];
    Game_GetTimeStringFromGameTicks(time, sizeof time, header ? header->nTime : 0);
    Game_Format(text, size, "%s: %s", Config_GetLocalizedString("menusystem/Mission Time"), time);
}

namespace {

// The save page's two lines of a slot: the header's date and play time.
int32_t GameTable_GetSaveSlotStrings(const char* name, char* date, int32_t dateSize, char* info, int32_t infoSize) {
    if (info && infoSize > 0) info[0] = 0;
    SaveGameInfo header{};
    if (!Game_GetSaveGameTimeDateString(&header, date, dateSize, name)) return 0;
    if (info && infoSize > 0) Game_GetSaveGameInfoString(info, infoSize, &header);
    return 1;
}

}  // namespace

void Game_SetLoadFromSlot(int32_t slot) { Game_t.nMenuLoadFromSlot = slot; }
int32_t Game_GetLoadFromSlot() { return Game_t.nMenuLoadFromSlot; }

namespace {

// What the view door answers beyond the names above.
QCamera* GameTable_GetQCamera() { return Game_t.ptGame ? &Game_t.ptGame->tCamera : nullptr; }
QTask* GameTable_GetMicrophone() { return Game_t.ptGame ? QReference_GetQTask(Game_t.ptGame->ptMicrophone) : nullptr; }

constexpr GameStateTable kGameStateTable = {
    .pfGetGame = Game_GetGame,
    .pfGetWorld = Game_GetWorld,
    .pfGetRandomState = Game_GetRandomState,
    .pfGetDrawRandomState = Game_GetDrawRandomState,
    .pfGetPlayerQTask = Game_GetPlayerQTask,
    .pfSetGameStatus = Game_SetGameStatus,
    .pfRefreshAfterLevelLoad = Game_RefreshAfterLevelLoad,
    .pfRefreshAfterLevelDelete = Game_RefreshAfterLevelDelete,
    .pfRestart = Game_Restart,
    .pfLoadCarryOverMP = Game_LoadCarryOverMP,
    .pfIsPaused = Game_IsPaused,
    .pfSetPaused = Game_SetPaused,
};
constexpr GameSaveTable kGameSaveTable = {
    .pfSaveToSlot = Game_SaveToSlot,
    .pfLoadFromSlot = Game_LoadFromSlot,
    .pfCheckQuickLoad = Game_CheckQuickLoad,
    .pfCheckQuickSave = Game_CheckQuickSave,
    .pfFindNewestSaveGame = Game_FindNewestSaveGame,
    .pfCreateSaveFilenameForSlot = Game_CreateSaveFilenameForSlot,
    .pfGetSaveSlotStrings = GameTable_GetSaveSlotStrings,
};
constexpr GameViewTable kGameViewTable = {
    .pfGetHumanCamera = Game_GetHumanCamera,
    .pfGetQCamera = GameTable_GetQCamera,
    .pfGetMicrophone = GameTable_GetMicrophone,
    .pfLockMicrophone = Game_LockMicrophone,
    .pfApplyPerformanceLevel = Config_SetGameToCurrentPerformanceLevel,
    .pfGetLoadFont = Game_GetLoadFont,
    .pfGetMissionScoreScreen = Game_GetMissionScoreScreen,
    .pfCreateMissionScoreScreen = Game_CreateMissionScoreScreen,
};

void Game_InstallDoors(bool isOpen) {
    GameState_InstallTable(isOpen ? &kGameStateTable : nullptr);
    GameState_InstallSaveTable(isOpen ? &kGameSaveTable : nullptr);
    GameState_InstallViewTable(isOpen ? &kGameViewTable : nullptr);
}

}  // namespace
