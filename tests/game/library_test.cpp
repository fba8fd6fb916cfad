// The start-up and shut-down chain. Every TEST runs one chain; a second display
// open within one chain is fatal.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "game/app.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "game/library.h"
#include "presentation/display.h"

namespace {

// B, the foundation; logging is switched on right after the debug hooks.
constexpr const char* kOpenB[] = {
    "Debug", "LDebug_EnableLogging", "AppContext", "Real", "Mem", "WarningLog", "MemPool", "DebugConsole",
    "DebugConsoleCommand", "RenderInfo", "SoundInfo", "NetworkInfo", "File", "RenderMode", "Primitive",
    "Display", "Resource", "Palette", "Texture", "TGA", "FontManager", "Network", "QVertex", "KeyboardBuffer",
    "RenderContext", "TransContext", "Timer", "Random", "SortRender"
};

// C.
constexpr const char* kOpenC[] = {
    "Script"
};

// D.
constexpr const char* kOpenD[] = {
    "QTask", "QTaskList"
};

// E0.
constexpr const char* kOpenE0[] = {
    "QObj", "QCamera", "DynCubeObj", "Lightsource", "Clipping"
};

// E1.
constexpr const char* kOpenE1[] = {
    "CallQueue", "World"
};

// E2.
constexpr const char* kOpenE2[] = {
    "CubeOcclusion", "Viewport", "QCube", "DrawTerrainMesh", "TerrainMesh", "Hazinglayers"
};

// E3.
constexpr const char* kOpenE3[] = {
    "BspTreeDynCubeObj", "MTP", "DynCubeLight", "Sky", "Sprite3D", "MagicObj", "Attach", "Hierarchy",
    "ShadowVolume", "ModelObj", "RigidDynCubeObj", "BoneDynCubeObj", "RigidMagicObj", "BoneMagicObj",
    "AnimController", "AnimBlender", "PolyListDynCubeObj", "TreeQObj", "SplineObjSegment", "Shadow", "Mesh3D",
    "SectorObject", "MagicObjContainer", "Rain", "SkyDome", "Billboard"
};

// F.
constexpr const char* kOpenF[] = {
    "SoundSys", "SoundDefBase", "Microphone", "SoundDefGroup", "SoundDefSound", "SoundDefGraph",
    "SoundDefTriggerOnce", "Screen", "ViewportQTask", "FreeCameraQTask", "DebugText", "FadeOut",
    "ParticleSystem", "SpriteParticle", "FlashQTask", "Filter"
};

// G.
constexpr const char* kOpenG[] = {
    "Idle", "State", "AnimTrigger", "Compress", "LZ77", "Physics"
};

// H; AnimQTask_OpenTypes is the separate type registration of AnimQTask.
constexpr const char* kOpenH[] = {
    "Particle2DDynCubeObj", "CamQTask", "Input", "InputPort", "Sync", "MenuItem", "MenuItemQTask", "PushButton",
    "SimBoneDynCubeObj", "ParameterList", "Level", "MemRef", "Serialize", "SerializeList", "SerializeArray",
    "SerializeStruct", "SerializeQTaskRef", "ParameterEnumList", "ModelObjParameters",
    "MagicObjConfigContainer", "MagicObjConfig", "LevelScript", "SkyQTask", "PhysicsObjType", "PhysicsObj",
    "PhysicsMagicObj", "EditorRigidObj", "DiscardTerrainTask", "DiscardTerrainAreaTask", "SetActiveCubeQTask",
    "AnimQTask_OpenTypes", "BspTreeEdit", "TagItem", "SplineObj", "AnimQTask", "EditRigidObj", "EditBoneObj",
    "DiscardTask", "TextureModifier", "Terrain", "Water", "EditHazinglayer", "LODSettings",
    "EditRigidObjAttachedToBone", "CutScene", "AnimScaleQTask", "AnimRigidDynCubeObj", "Graph", "GraphNode",
    "AnimCam", "AreaActivateQTask", "VehicleType", "Vehicle", "GlobalLightQTask", "DirlightQTask",
    "LightmapInfo", "LensflareQTask", "Container", "Origo", "NoiseQTask", "MoveRigidObj", "SmoothQTask",
    "MipMapTask", "ScreenGrab", "FlatSky", "FlatSkyKeyframe", "FlatWater", "Forest", "RunDelayed", "Wind",
    "SoundSysEdit", "SoundDefGroupEdit", "SoundDefGraphEdit", "SoundDefSoundEdit", "SoundDefTriggerOnceEdit",
    "SoundManager", "EditCamera", "LevelTimer", "EditorMagicObj", "AnimSound", "TerrainLightMap", "SimpointObj",
    "SplinePathDynCubeObj", "SplinePathGuideQTask", "HeightMap", "LevelInfo", "GFXCapsViewer", "OLELoader",
    "DebugConsoleTask", "DebugConsoleWindow", "BreakPoint", "RotateAttachment", "ScriptDebugger"
};

// I.
constexpr const char* kOpenI[] = {
    "AIGraph"
};

// J: the alias "SESSION:" first, the model-package step last.
constexpr const char* kOpenJ[] = {
    "File_RegisterAlias", "Mission", "MissionScoreSettings", "MissionTimer", "Tracerbullet",
    "MissionScoreScreen", "IntroScreen", "ActionMenuScreen", "TextScroller", "StatusScreen",
    "StatusMessageScreen", "StatusMessage", "GameScreen", "HintsScreen", "AIDetection", "GameMaterial",
    "LevelFlow", "Config", "GfxOptions", "NetworkConfig", "Game", "GameFunctions", "Flow", "EditVariable",
    "NetManager", "NetworkGameItem", "NetworkCommand", "Netshop", "RadioCom", "MapControl", "GameSpy", "ASE",
    "Consoled", "SpyBrowser", "Weapon", "WeaponMagicObj", "WeaponTypeAnim", "SlotSelector", "SlotCategory",
    "TeamManager", "Server", "Client", "NetMission", "SequenceCommand", "SubLevel", "ConditionalContainer",
    "HumanCamera", "ExplodeObject", "Explosion0", "FlashBang", "BulletHole", "AmmoType", "WeaponType",
    "WeaponTypeParameters", "MuzzleFlash", "FireType", "Zoom", "ZoomOverlay", "SniperOverlay",
    "AugSniperOverlay", "G36SniperOverlay", "G11SniperOverlay", "Psg1SniperOverlay", "DragunovSniperOverlay",
    "LaserDesignatorOverlay", "Gun", "GunShot", "GunCasing", "ProjectileLauncher", "Grenade", "ImpactGrenade",
    "Bomb", "C4Bomb", "Mine", "ProximityMine", "StationaryGun", "BinocularOverlay", "Medipack",
    "AIStationaryGun", "AIStationaryGunHolder", "Knife", "LaserDesignator", "FireMode", "LaserDot",
    "LaserDotSwitch", "ThermoSight", "OverlayHolder", "PullPin", "AddAmmo", "AmmoPickup", "GunPickup",
    "GenericPickup", "Computer", "ComputerTextItem", "ComputerButtonItem", "ComputerMenu", "ComputerMap",
    "ComputerObjectives", "ComputerLog", "ComputerHilight", "ComputerObject", "DefineComputerObjective",
    "DefineComputerLimit", "ComputerPlanMenu", "ComputerSaveMenu", "ComputerPlan", "DeathZone", "HumanView",
    "HumanDamage", "Human", "HumanPlayerConfig", "HumanPlayer", "HumanPlayerInput", "HumanRemote",
    "HumanSoldier", "PatrolPath", "PatrolPathCommand", "AISquad", "HumanAI", "HumanAIConfig", "AmbientArea",
    "GlassContainer", "GlassShatter", "Glass", "RadarDish", "Building", "GenericTBA", "Door", "Switch",
    "Cabinet", "Terminal", "SCamera", "SCameraControl", "AlarmControl", "Ladder", "Fence", "Wire",
    "GenericPhysicsObj", "GenericPhysicsMagicObj", "Elevator", "Lift", "ElevatorFloorIndicator",
    "ExplodeMagicObj", "SimpointObjGenerator", "Generator", "Radio", "MineField", "AlarmLight",
    "RotatingObject", "PlaceExplosiveTBA", "SoundGenerator", "ConveyorBelt", "SpawnArea", "SpawnPoint",
    "GunShotEffect", "Smoke", "EnvironmentSound", "RainEffect", "MosquitoSwarm", "BirdFlock", "Rudder", "Hatch",
    "Gear", "CockpitShield", "Plane", "HeliType", "Heli", "Wheel", "WheelType", "Car", "CarType", "Rotor",
    "Afterburner", "Train", "Missile", "HitZone", "RocketPod", "HeliDoor", "HeliWheel", "CarDoor", "CarAI",
    "ConditionalSound", "MenuManager", "Cursor", "MenuWindow", "ControlsMenu", "ModelViewBox", "MenuFrame",
    "MenuScreen", "MenuButton", "MenuText", "SlideBar", "ListBox", "ToggleBox", "InputBox", "AsciiBox",
    "ScrollListBox", "PictureBox", "TextBox", "TypeWriterBox", "DialogWindow", "BackgroundFX", "MenuLoader",
    "ColumnView", "ColumnViewColumn", "MenuStatsScreen", "SaveGame", "MTP_SetOpenedLODVirModels"
};

// B closes in its own order; the warning log closes before the file layer it writes through.
constexpr const char* kCloseB[] = {
    "SortRender", "Random", "Timer", "TransContext", "RenderContext", "KeyboardBuffer", "QVertex", "Network",
    "FontManager", "TGA", "Texture", "Palette", "Resource", "Display", "Primitive", "RenderMode", "RenderInfo",
    "SoundInfo", "NetworkInfo", "DebugConsoleCommand", "DebugConsole", "WarningLog", "File", "MemPool", "Mem",
    "Real", "AppContext", "Debug"
};

// C.
constexpr const char* kCloseC[] = {
    "Script"
};

// D.
constexpr const char* kCloseD[] = {
    "QTaskList", "QTask"
};

// E0.
constexpr const char* kCloseE0[] = {
    "Clipping", "Lightsource", "DynCubeObj", "QCamera", "QObj"
};

// E1.
constexpr const char* kCloseE1[] = {
    "World", "CallQueue"
};

// E2.
constexpr const char* kCloseE2[] = {
    "Hazinglayers", "TerrainMesh", "DrawTerrainMesh", "QCube", "Viewport", "CubeOcclusion"
};

// E3.
constexpr const char* kCloseE3[] = {
    "Billboard", "SkyDome", "Rain", "MagicObjContainer", "SectorObject", "Mesh3D", "Shadow", "SplineObjSegment",
    "TreeQObj", "PolyListDynCubeObj", "AnimBlender", "AnimController", "BoneMagicObj", "RigidMagicObj",
    "BoneDynCubeObj", "RigidDynCubeObj", "ModelObj", "ShadowVolume", "Hierarchy", "Attach", "MagicObj",
    "Sprite3D", "Sky", "DynCubeLight", "MTP", "BspTreeDynCubeObj"
};

// F.
constexpr const char* kCloseF[] = {
    "Filter", "FlashQTask", "SpriteParticle", "ParticleSystem", "FadeOut", "DebugText", "FreeCameraQTask",
    "ViewportQTask", "Screen", "SoundDefTriggerOnce", "SoundDefGraph", "SoundDefSound", "SoundDefGroup",
    "Microphone", "SoundDefBase", "SoundSys"
};

// G.
constexpr const char* kCloseG[] = {
    "Physics", "LZ77", "Compress", "AnimTrigger", "State", "Idle"
};

// H.
constexpr const char* kCloseH[] = {
    "ScriptDebugger", "RotateAttachment", "BreakPoint", "DebugConsoleWindow", "DebugConsoleTask", "OLELoader",
    "GFXCapsViewer", "LevelInfo", "HeightMap", "SplinePathGuideQTask", "SplinePathDynCubeObj", "SimpointObj",
    "TerrainLightMap", "AnimSound", "EditorMagicObj", "LevelTimer", "EditCamera", "SoundManager",
    "SoundDefTriggerOnceEdit", "SoundDefSoundEdit", "SoundDefGraphEdit", "SoundDefGroupEdit", "SoundSysEdit",
    "Wind", "RunDelayed", "Forest", "FlatWater", "FlatSkyKeyframe", "FlatSky", "ScreenGrab", "MipMapTask",
    "SmoothQTask", "MoveRigidObj", "NoiseQTask", "Origo", "Container", "LensflareQTask", "LightmapInfo",
    "DirlightQTask", "GlobalLightQTask", "Vehicle", "VehicleType", "AreaActivateQTask", "AnimCam", "GraphNode",
    "Graph", "AnimRigidDynCubeObj", "AnimScaleQTask", "CutScene", "EditRigidObjAttachedToBone", "TagItem",
    "BspTreeEdit", "LODSettings", "EditHazinglayer", "Water", "Terrain", "TextureModifier", "DiscardTask",
    "EditBoneObj", "EditRigidObj", "AnimQTask", "SplineObj", "SetActiveCubeQTask", "DiscardTerrainAreaTask",
    "DiscardTerrainTask", "EditorRigidObj", "PhysicsMagicObj", "PhysicsObj", "PhysicsObjType", "SkyQTask",
    "LevelScript", "MagicObjConfig", "MagicObjConfigContainer", "ModelObjParameters", "ParameterEnumList",
    "SerializeQTaskRef", "SerializeStruct", "SerializeArray", "SerializeList", "Serialize", "MemRef", "Level",
    "ParameterList", "SimBoneDynCubeObj", "PushButton", "MenuItem", "MenuItemQTask", "Sync", "InputPort",
    "Input", "CamQTask", "Particle2DDynCubeObj"
};

// I.
constexpr const char* kCloseI[] = {
    "AIGraph"
};

// J.
constexpr const char* kCloseJ[] = {
    "SaveGame", "MenuStatsScreen", "ColumnViewColumn", "ColumnView", "MenuLoader", "BackgroundFX",
    "DialogWindow", "TypeWriterBox", "TextBox", "PictureBox", "ScrollListBox", "AsciiBox", "InputBox",
    "ToggleBox", "ListBox", "SlideBar", "MenuText", "MenuButton", "MenuScreen", "MenuFrame", "ModelViewBox",
    "ControlsMenu", "MenuWindow", "Cursor", "MenuManager", "ConditionalSound", "CarAI", "CarDoor", "HeliWheel",
    "HeliDoor", "RocketPod", "HitZone", "Missile", "Train", "Afterburner", "Rotor", "Wheel", "CarType", "Car",
    "WheelType", "Heli", "HeliType", "Plane", "CockpitShield", "Gear", "Hatch", "Rudder", "BirdFlock",
    "MosquitoSwarm", "RainEffect", "EnvironmentSound", "Smoke", "GunShotEffect", "SpawnPoint", "SpawnArea",
    "ConveyorBelt", "SoundGenerator", "PlaceExplosiveTBA", "RotatingObject", "AlarmLight", "MineField", "Radio",
    "Generator", "SimpointObjGenerator", "ExplodeMagicObj", "ElevatorFloorIndicator", "Lift", "Elevator",
    "GenericPhysicsMagicObj", "GenericPhysicsObj", "Wire", "Fence", "Ladder", "AlarmControl", "SCameraControl",
    "SCamera", "Terminal", "Cabinet", "Switch", "Door", "GenericTBA", "Building", "RadarDish", "Glass",
    "GlassShatter", "GlassContainer", "AmbientArea", "HumanSoldier", "HumanRemote", "HumanPlayerInput",
    "HumanPlayer", "HumanPlayerConfig", "Human", "HumanDamage", "HumanView", "HumanAIConfig", "HumanAI",
    "AISquad", "PatrolPathCommand", "PatrolPath", "DeathZone", "ComputerSaveMenu", "ComputerPlanMenu",
    "ComputerPlan", "DefineComputerLimit", "DefineComputerObjective", "ComputerObject", "ComputerHilight",
    "ComputerLog", "ComputerObjectives", "ComputerMap", "ComputerMenu", "ComputerButtonItem",
    "ComputerTextItem", "Computer", "GenericPickup", "GunPickup", "AmmoPickup", "AddAmmo", "PullPin",
    "OverlayHolder", "ThermoSight", "LaserDotSwitch", "LaserDot", "FireMode", "LaserDesignator", "Knife",
    "AIStationaryGunHolder", "AIStationaryGun", "Medipack", "BinocularOverlay", "StationaryGun",
    "ProximityMine", "Mine", "C4Bomb", "Bomb", "ImpactGrenade", "Grenade", "ProjectileLauncher", "GunShot",
    "GunCasing", "Gun", "LaserDesignatorOverlay", "G11SniperOverlay", "AugSniperOverlay", "G36SniperOverlay",
    "Psg1SniperOverlay", "DragunovSniperOverlay", "SniperOverlay", "ZoomOverlay", "Zoom", "FireType",
    "MuzzleFlash", "WeaponTypeParameters", "WeaponType", "AmmoType", "BulletHole", "ExplodeObject", "FlashBang",
    "Explosion0", "HumanCamera", "ConditionalContainer", "SubLevel", "EditVariable", "Flow", "GameFunctions",
    "Game", "NetworkConfig", "GfxOptions", "Config", "LevelFlow", "GameMaterial", "AIDetection",
    "SequenceCommand", "NetMission", "Client", "Server", "TeamManager", "SlotCategory", "SlotSelector",
    "WeaponTypeAnim", "WeaponMagicObj", "Weapon", "Consoled", "ASE", "GameSpy", "SpyBrowser", "MapControl",
    "RadioCom", "Netshop", "NetworkCommand", "NetworkGameItem", "NetManager", "HintsScreen", "GameScreen",
    "StatusMessage", "StatusMessageScreen", "StatusScreen", "TextScroller", "ActionMenuScreen", "IntroScreen",
    "MissionScoreScreen", "Tracerbullet", "MissionTimer", "MissionScoreSettings", "Mission"
};

template <size_t N>
void Append(std::vector<std::string>* out, const char* const (&names)[N]) {
    out->insert(out->end(), names, names + N);
}

std::vector<std::string> ExpectedOpens() {
    std::vector<std::string> v;
    Append(&v, kOpenB);
    Append(&v, kOpenC);
    Append(&v, kOpenD);
    Append(&v, kOpenE0);
    Append(&v, kOpenE1);
    Append(&v, kOpenE2);
    Append(&v, kOpenE3);
    Append(&v, kOpenF);
    Append(&v, kOpenG);
    Append(&v, kOpenH);
    Append(&v, kOpenI);
    Append(&v, kOpenJ);
    return v;
}

std::vector<std::string> ExpectedCloses() {
    std::vector<std::string> v;
    Append(&v, kCloseJ);
    Append(&v, kCloseI);
    Append(&v, kCloseH);
    Append(&v, kCloseG);
    Append(&v, kCloseF);
    Append(&v, kCloseE3);
    Append(&v, kCloseE2);
    Append(&v, kCloseE1);
    Append(&v, kCloseE0);
    Append(&v, kCloseD);
    Append(&v, kCloseC);
    Append(&v, kCloseB);
    return v;
}

std::vector<std::string> Opened() {
    std::vector<std::string> v;
    for (int32_t i = 0; i < Library_GetNumberOfOpened(); ++i) v.emplace_back(Library_GetOpened(i));
    return v;
}

std::vector<std::string> Closed() {
    std::vector<std::string> v;
    for (int32_t i = 0; i < Library_GetNumberOfClosed(); ++i) v.emplace_back(Library_GetClosed(i));
    return v;
}

// What main does before App_Open: the command line, the defaults, the options.
void PrepareSettings(const std::vector<const char*>& args) { vaq2test::PrepareServerSettings(args); }

// Runs the chain in a scratch working directory (the warning log is written
// there at close); each test opens and closes it itself.
class LibraryChain : public testing::Test {
protected:
    void TearDown() override { vaq2test::AllowChainReopen(); }

    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
};

TEST_F(LibraryChain, OpensAndClosesEveryModuleInTheChainOrder) {
    PrepareSettings({});
    J_Open();
    const std::vector<std::string> opened = Opened();
    EXPECT_EQ(opened, ExpectedOpens());
    J_Close();
    EXPECT_EQ(Closed(), ExpectedCloses());

    // Every module once each way; the steps that are not modules never close.
    const std::set<std::string> steps = {"LDebug_EnableLogging", "AnimQTask_OpenTypes", "File_RegisterAlias",
                                         "MTP_SetOpenedLODVirModels"};
    std::multiset<std::string> modules;
    for (const std::string& name : opened)
        if (!steps.count(name)) modules.insert(name);
    for (const std::string& name : modules) EXPECT_EQ(modules.count(name), 1u) << name;
    const std::vector<std::string> closed = Closed();
    EXPECT_EQ(std::multiset<std::string>(closed.begin(), closed.end()), modules);
    EXPECT_EQ(modules.size(), 391u);
}

TEST_F(LibraryChain, SessionAliasFollowsTheSessionDirectoryOption) {
    PrepareSettings({"SessionDirsrv1"});
    J_Open();
    char out[FILE_MAX_PATH];
    File_SubstituteAlias(out, "SESSION:x", 0, 0);
    EXPECT_STREQ(out, "LOCAL:srv1/x");
    J_Close();
}

TEST_F(LibraryChain, SessionDirectoriesInsideTheWorkingDirectoryAreKept) {
    struct Case {
        const char* option;
        const char* expanded;
    };
    const Case cases[] = {
        {"SessionDirsrv1", "LOCAL:srv1/x"},
        {"SessionDira/b/", "LOCAL:a/b/x"},
        {"SessionDir.", "LOCAL:./x"},
        {"SessionDir..x", "LOCAL:..x/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        PrepareSettings({c.option});
        J_Open();
        char out[FILE_MAX_PATH];
        File_SubstituteAlias(out, "SESSION:x", 0, 0);
        EXPECT_STREQ(out, c.expanded);
        J_Close();
        vaq2test::AllowChainReopen();
    }
}

TEST_F(LibraryChain, SessionAliasIsTheStandardDeviceWithoutTheOption) {
    PrepareSettings({});
    J_Open();
    char out[FILE_MAX_PATH];
    File_SubstituteAlias(out, "SESSION:config.qsc", 0, 0);
    EXPECT_STREQ(out, "LOCAL:config.qsc");
    J_Close();
}

TEST_F(LibraryChain, SystemEventsHaveTheirFixedNumbersAndTheFirstModuleEventIs32) {
    PrepareSettings({});
    J_Open();
    struct Fixed {
        QTaskEvent nEvent;
        const char* zName;
    };
    const Fixed fixed[] = {
        {0, "Create"},           {1, "Run"},           {2, "Delete"},          {3, "PrepareDelete"},
        {4, "ParentChanged"},    {5, "Enter"},         {6, "Leave"},           {7, "SetPosition"},
        {8, "GetCameraTarget"},  {9, "LineOfSight"},   {10, "TraceLines"},     {11, "GetNextZ"},
        {12, "GetMaterial"},     {13, "CollisionEval"}, {14, "ModifyGroundMaterial"},
        {15, "EnterImmediately"}, {16, "LeaveImmediately"}, {17, "EnterCameraCube"}, {18, "LeaveCameraCube"},
    };
    for (const Fixed& f : fixed) {
        EXPECT_STREQ(QTask_GetQTaskEventName(f.nEvent), f.zName) << f.nEvent;
        if (f.nEvent >= 5) {
            EXPECT_TRUE(QTask_QTaskEventHasContext(f.nEvent)) << f.nEvent;
        }
    }
    EXPECT_EQ(QTask_GetQTaskNotDeallocatedQTaskEvent(), 32);

    // Property bits 7 and 8 tell whether a type answers events 15 and 16.
    const QTaskType probe = QTask_NewQTaskType("Probe", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    const QTaskEventFn handler = [](QTask*, void*) -> void* { return nullptr; };
    const uint16_t before = QTask_GetQTaskTypeProperties(probe);
    EXPECT_EQ(before & 0x180, 0);
    QTask_LinkQTaskEventHandlerFn(probe, 15, handler);
    EXPECT_EQ(QTask_GetQTaskTypeProperties(probe) & 0x180, 0x80);
    QTask_LinkQTaskEventHandlerFn(probe, 16, handler);
    QTask_LinkQTaskEventHandlerFn(probe, 17, handler);
    EXPECT_EQ(QTask_GetQTaskTypeProperties(probe), before | 0x180);
    QTask_DeleteQTaskType(probe);
    J_Close();
}

TEST_F(LibraryChain, NoModuleLeaksAndNoBlockOutlivesTheChain) {
    PrepareSettings({});
    J_Open();
    J_Close();
    EXPECT_EQ(Library_GetBlocksLeftAtMemClose(), 0);
    EXPECT_EQ(Mem_GetCurrentAllocations(), 0);
}

TEST_F(LibraryChain, BlocksLeftAtCloseAreCountedAndFreed) {
    PrepareSettings({});
    J_Open();
    ASSERT_NE(Mem_Alloc(64), nullptr);
    ASSERT_NE(Mem_Alloc(8), nullptr);
    J_Close();
    EXPECT_EQ(Library_GetBlocksLeftAtMemClose(), 2);
    EXPECT_EQ(Mem_GetCurrentAllocations(), 0);
}

TEST_F(LibraryChain, WarningLogIsWrittenAtClose) {
    PrepareSettings({});
    J_Open();
    J_Close();
    EXPECT_TRUE(vaq2test::FileExists(dir_.file("warninglog.txt")));
}

TEST_F(LibraryChain, AfterTheTestResetTheChainOpensAgainWithFreshRecords) {
    for (int32_t round = 0; round < 2; ++round) {
        PrepareSettings({});
        J_Open();
        EXPECT_EQ(Opened(), ExpectedOpens()) << round;
        J_Close();
        EXPECT_EQ(Closed(), ExpectedCloses()) << round;
        EXPECT_EQ(Library_GetBlocksLeftAtMemClose(), 0) << round;
        vaq2test::AllowChainReopen();
        EXPECT_EQ(Library_GetNumberOfOpened(), 0);
        EXPECT_EQ(Library_GetBlocksLeftAtMemClose(), -1);
    }
}

TEST(LibraryDeathTest, TheTestResetIsFatalWhileTheChainIsOpen) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    EXPECT_EXIT(
        {
            PrepareSettings({});
            J_Open();
            Library_ResetForTest();
        },
        testing::ExitedWithCode(1), "the chain is still open");
}

// The operator's session directory either works as given or stops the start.
TEST(LibraryDeathTest, ASessionDirectoryTheFileLayerRefusesIsFatal) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    for (const char* option : {"SessionDir/tmp/elsewhere", "SessionDir..", "SessionDirsrv/../../up", "SessionDir\\srv",
                               "SessionDir..\\srv", "SessionDirsrv1;srv2"}) {
        SCOPED_TRACE(option);
        EXPECT_EXIT(
            {
                PrepareSettings({option});
                J_Open();
            },
            testing::ExitedWithCode(1), "The session directory \".*\" is refused: give SessionDir a relative path");
    }
}

TEST(LibraryDeathTest, SecondDisplayOpenIsFatal) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    EXPECT_EXIT(
        {
            PrepareSettings({});
            J_Open();
            Display_Open();
        },
        testing::ExitedWithCode(1), "Display can only be opened once!");
}

}  // namespace
