#include "game/library.h"

#include <array>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/aisquad.h"
#include "ai/carai.h"
#include "ai/graph.h"
#include "ai/graphnode.h"
#include "ai/humanai.h"
#include "ai/humanaiconfig.h"
#include "ai/humansoldier.h"
#include "ai/patrolpath.h"
#include "ai/patrolpathcommand.h"
#include "environment/dirlighttask.h"
#include "environment/discardtask.h"
#include "environment/discardterrainareatask.h"
#include "environment/discardterraintask.h"
#include "environment/edithazinglayer.h"
#include "environment/flatsky.h"
#include "environment/flatskykeyframe.h"
#include "environment/flatwater.h"
#include "environment/forest.h"
#include "environment/heightmap.h"
#include "environment/oleloader.h"
#include "environment/setactivecubeqtask.h"
#include "environment/terrain.h"
#include "environment/terrainlightmap.h"
#include "environment/texturemodifier.h"
#include "environment/water.h"
#include "environment/wind.h"
#include "foundation/callqueue.h"
#include "foundation/compress.h"
#include "foundation/debug.h"
#include "foundation/debugconsole.h"
#include "foundation/debugconsolecommand.h"
#include "foundation/file.h"
#include "foundation/idle.h"
#include "foundation/keyboardbuffer.h"
#include "foundation/ldebug.h"
#include "foundation/lz77.h"
#include "foundation/memory.h"
#include "foundation/mempool.h"
#include "foundation/networkinfo.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/random.h"
#include "foundation/real.h"
#include "foundation/renderinfo.h"
#include "foundation/resource.h"
#include "foundation/soundinfo.h"
#include "foundation/state.h"
#include "foundation/tasklist.h"
#include "foundation/timer.h"
#include "foundation/warninglog.h"
#include "game/config.h"
#include "game/flow.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "game/gfxoptions.h"
#include "level/input.h"
#include "level/inputport.h"
#include "level/level.h"
#include "levelobjects/areaactivateqtask.h"
#include "levelobjects/bsptreeedit.h"
#include "levelobjects/conditionalcontainer.h"
#include "levelobjects/conditionalsound.h"
#include "levelobjects/container.h"
#include "objects/editboneobj.h"
#include "levelobjects/editormagicobj.h"
#include "levelobjects/editorrigidobj.h"
#include "levelobjects/editrigidobj.h"
#include "levelobjects/editrigidobjattachedtobone.h"
#include "levelobjects/editvariable.h"
#include "levelobjects/levelflow.h"
#include "levelobjects/levelinfo.h"
#include "levelobjects/levelscript.h"
#include "levelobjects/leveltimer.h"
#include "levelobjects/moverigidobj.h"
#include "levelobjects/noiseqtask.h"
#include "levelobjects/origo.h"
#include "levelobjects/rotateattachment.h"
#include "level/rundelayed.h"
#include "levelobjects/sequencecommand.h"
#include "levelobjects/smoothqtask.h"
#include "levelobjects/sublevel.h"
#include "level/memref.h"
#include "level/mission.h"
#include "game/missionscoresettings.h"
#include "game/missiontimer.h"
#include "models/modelobjparameters.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "game/savegame.h"
#include "level/serialize.h"
#include "level/serializearray.h"
#include "level/serializelist.h"
#include "level/serializeqtaskref.h"
#include "level/serializestruct.h"
#include "level/tagitem.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/humandamage.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayerconfig.h"
#include "humans/player/humanplayerinput.h"
#include "models/animblender.h"
#include "models/animcam.h"
#include "models/animcontroller.h"
#include "models/animrigiddyncubeobj.h"
#include "models/animscaleqtask.h"
#include "models/animsound.h"
#include "models/animtask.h"
#include "models/animtrigger.h"
#include "models/attach.h"
#include "models/bonedyncubeobj.h"
#include "models/bonemagicobj.h"
#include "models/cutscene.h"
#include "models/editcamera.h"
#include "models/hierarchy.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/magicobjconfigcontainer.h"
#include "models/magicobjcontainer.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "models/rigidmagicobj.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/netshop.h"
#include "multiplayer/query/ase.h"
#include "multiplayer/query/consoled.h"
#include "multiplayer/query/gamespy.h"
#include "multiplayer/network/network.h"
#include "multiplayer/query/spybrowser.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/networkgameitem.h"
#include "multiplayer/radiocom.h"
#include "multiplayer/server.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/spawnpoint.h"
#include "multiplayer/teammanager.h"
#include "objects/addammo.h"
#include "objects/alarmcontrol.h"
#include "objects/alarmlight.h"
#include "objects/ambientarea.h"
#include "objects/ammopickup.h"
#include "objects/building.h"
#include "objects/bullethole.h"
#include "objects/cabinet.h"
#include "objects/conveyorbelt.h"
#include "objects/door.h"
#include "objects/elevator.h"
#include "objects/elevatorfloorindicator.h"
#include "objects/explodemagicobj.h"
#include "objects/explodeobject.h"
#include "objects/fence.h"
#include "objects/generator.h"
#include "objects/genericphysicsmagicobj.h"
#include "objects/genericphysicsobj.h"
#include "objects/genericpickup.h"
#include "objects/generictba.h"
#include "objects/glass.h"
#include "objects/glasscontainer.h"
#include "objects/glassshatter.h"
#include "objects/gunpickup.h"
#include "objects/ladder.h"
#include "objects/lift.h"
#include "objects/minefield.h"
#include "objects/placeexplosivetba.h"
#include "objects/radardish.h"
#include "objects/radio.h"
#include "objects/rotatingobject.h"
#include "objects/scamera.h"
#include "objects/scameracontrol.h"
#include "objects/simpointobjgenerator.h"
#include "objects/soundgenerator.h"
#include "objects/switch.h"
#include "objects/terminal.h"
#include "objects/wire.h"
#include "physics/physics.h"
#include "physics/physicsmagicobj.h"
#include "physics/physicsobj.h"
#include "physics/physicsobjtype.h"
#include "physics/simbonedyncubeobj.h"
#include "physics/simpointobj.h"
#include "vehicles/afterburner.h"
#include "vehicles/car.h"
#include "vehicles/cardoor.h"
#include "vehicles/cartype.h"
#include "vehicles/cockpitshield.h"
#include "vehicles/deathzone.h"
#include "vehicles/gear.h"
#include "vehicles/hatch.h"
#include "vehicles/heli.h"
#include "vehicles/helidoor.h"
#include "vehicles/helitype.h"
#include "vehicles/heliwheel.h"
#include "vehicles/hitzone.h"
#include "vehicles/missile.h"
#include "vehicles/plane.h"
#include "vehicles/rocketpod.h"
#include "vehicles/rotor.h"
#include "vehicles/rudder.h"
#include "vehicles/train.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicletype.h"
#include "vehicles/wheel.h"
#include "vehicles/wheeltype.h"
#include "presentation/billboard.h"
#include "presentation/camqtask.h"
#include "presentation/clipping.h"
#include "presentation/cubeocclusion.h"
#include "presentation/debugtext.h"
#include "presentation/display.h"
#include "presentation/drawterrainmesh.h"
#include "presentation/dyncubelight.h"
#include "presentation/effects/birdflock.h"
#include "presentation/effects/environmentsound.h"
#include "presentation/effects/mosquitoswarm.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "presentation/effects/raineffect.h"
#include "presentation/effects/tracerbullet.h"
#include "presentation/fadeout.h"
#include "presentation/filter.h"
#include "presentation/flashqtask.h"
#include "presentation/fontmanager.h"
#include "presentation/freecameraqtask.h"
#include "presentation/hazinglayers.h"
#include "presentation/lighting/globallightqtask.h"
#include "presentation/lighting/lensflareqtask.h"
#include "presentation/lighting/lightmapinfo.h"
#include "presentation/lighting/lodsettings.h"
#include "presentation/lighting/mipmaptask.h"
#include "presentation/lighting/skyqtask.h"
#include "presentation/lightsource.h"
#include "presentation/microphone.h"
#include "presentation/palette.h"
#include "presentation/particlesystem.h"
#include "presentation/polylistdyncubeobj.h"
#include "presentation/primitive.h"
#include "presentation/qcube.h"
#include "presentation/qvertex.h"
#include "presentation/rain.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"
#include "presentation/shadow.h"
#include "presentation/shadowvolume.h"
#include "presentation/sky.h"
#include "presentation/skydome.h"
#include "presentation/sortrender.h"
#include "presentation/sounddefbase.h"
#include "presentation/sounddefgraph.h"
#include "presentation/sounddefgroup.h"
#include "presentation/sounddefsound.h"
#include "presentation/sounddeftriggeronce.h"
#include "presentation/soundedit/sounddefgraphedit.h"
#include "presentation/soundedit/sounddefgroupedit.h"
#include "presentation/soundedit/sounddefsoundedit.h"
#include "presentation/soundedit/sounddeftriggeronceedit.h"
#include "presentation/soundedit/soundmanager.h"
#include "presentation/soundedit/soundsysedit.h"
#include "presentation/soundsys.h"
#include "presentation/sprite3d.h"
#include "presentation/spriteparticle.h"
#include "presentation/terrainmesh.h"
#include "presentation/texture.h"
#include "presentation/tga.h"
#include "presentation/transcontext.h"
#include "presentation/treeqobj.h"
#include "presentation/viewport.h"
#include "presentation/viewportqtask.h"
#include "script/script.h"
#include "script/scriptdebugger.h"
#include "ui/computer/computer.h"
#include "ui/computer/computerbuttonitem.h"
#include "ui/computer/computerhilight.h"
#include "ui/computer/computerlog.h"
#include "ui/computer/computermap.h"
#include "ui/computer/computermenu.h"
#include "ui/computer/computerobject.h"
#include "ui/computer/computerobjectives.h"
#include "ui/computer/computerplan.h"
#include "ui/computer/computerplanmenu.h"
#include "ui/computer/computersavemenu.h"
#include "ui/computer/computertextitem.h"
#include "ui/computer/definecomputerlimit.h"
#include "ui/computer/definecomputerobjective.h"
#include "ui/computer/menuitem.h"
#include "ui/computer/menuitemqtask.h"
#include "ui/computer/pushbutton.h"
#include "ui/computer/sync.h"
#include "ui/debug/breakpoint.h"
#include "ui/debug/debugconsoletask.h"
#include "ui/debug/debugconsolewindow.h"
#include "ui/hud/actionmenuscreen.h"
#include "ui/hud/statusmessage.h"
#include "ui/hud/statusmessagescreen.h"
#include "ui/hud/statusscreen.h"
#include "ui/hud/textscroller.h"
#include "ui/menu/cursor.h"
#include "ui/menu/dialogwindow.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/menubutton.h"
#include "ui/menu/menuframe.h"
#include "ui/menu/menuloader.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuscreen.h"
#include "ui/menu/menutext.h"
#include "ui/menu/menuwindow.h"
#include "ui/overlays/augsniperoverlay.h"
#include "ui/overlays/binocularoverlay.h"
#include "ui/overlays/dragunovsniperoverlay.h"
#include "ui/overlays/g11sniperoverlay.h"
#include "ui/overlays/g36sniperoverlay.h"
#include "ui/overlays/laserdesignatoroverlay.h"
#include "ui/overlays/overlayholder.h"
#include "ui/overlays/psg1sniperoverlay.h"
#include "ui/overlays/sniperoverlay.h"
#include "ui/overlays/zoomoverlay.h"
#include "ui/screens/backgroundfx.h"
#include "ui/screens/controlsmenu.h"
#include "ui/screens/gfxcapsviewer.h"
#include "ui/screens/hintsscreen.h"
#include "ui/screens/introscreen.h"
#include "ui/screens/menustatsscreen.h"
#include "ui/screens/missionscorescreen.h"
#include "ui/screens/modelviewbox.h"
#include "ui/screens/screengrab.h"
#include "ui/screens/slotcategory.h"
#include "ui/screens/slotselector.h"
#include "ui/widgets/asciibox.h"
#include "ui/widgets/columnview.h"
#include "ui/widgets/columnviewcolumn.h"
#include "ui/widgets/inputbox.h"
#include "ui/widgets/listbox.h"
#include "ui/widgets/picturebox.h"
#include "ui/widgets/scrolllistbox.h"
#include "ui/widgets/slidebar.h"
#include "ui/widgets/textbox.h"
#include "ui/widgets/togglebox.h"
#include "ui/widgets/typewriterbox.h"
#include "weapons/aistationarygun.h"
#include "weapons/aistationarygunholder.h"
#include "weapons/ammotype.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/explosion0.h"
#include "weapons/firemode.h"
#include "weapons/firetype.h"
#include "weapons/flashbang.h"
#include "weapons/grenade.h"
#include "weapons/gun.h"
#include "weapons/guncasing.h"
#include "weapons/gunshot.h"
#include "weapons/gunshoteffect.h"
#include "weapons/impactgrenade.h"
#include "weapons/knife.h"
#include "weapons/laserdesignator.h"
#include "weapons/laserdot.h"
#include "weapons/laserdotswitch.h"
#include "weapons/medipack.h"
#include "weapons/mine.h"
#include "weapons/muzzleflash.h"
#include "weapons/projectilelauncher.h"
#include "weapons/proximitymine.h"
#include "weapons/pullpin.h"
#include "weapons/smoke.h"
#include "weapons/stationarygun.h"
#include "weapons/thermosight.h"
#include "weapons/weapon.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "weapons/weapontypeparameters.h"
#include "weapons/zoom.h"
#include "world/bsp/bsptreedyncubeobj.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/qcamera.h"
#include "world/qobj.h"
#include "world/spline/splineobj.h"
#include "world/spline/splineobjsegment.h"
#include "world/splinepathdyncubeobj.h"
#include "world/splinepathguideqtask.h"
#include "world/world.h"

namespace {

// What the chain called, in call order: module names, and the names of the
// steps that are not modules. Fixed storage, so recording costs nothing and
// outlives the tracked heap.
struct LibraryTrace {
    // Entries point at the table's string literals, so the trace holds no copies and nothing in it
    // needs freeing.
    std::array<const char*, LIBRARY_TRACE_SIZE> azName;
    // Number of valid leading entries of azName; after a reset the entries beyond it still hold
    // names from the earlier run.
    int32_t nNames;
};

// Filled by OpenLibrary with every MODULE and STEP row as it is about to open; LIBRARY boundary
// rows are never recorded.
LibraryTrace Library_tOpened;
// Filled by CloseModule with only the rows that have a Close function, so STEP rows never appear
// here.
LibraryTrace Library_tClosed;
// -1 means Mem has not been closed through the chain since start-up or the last reset;
// Library_CloseMemCountingLeaks overwrites it.
int32_t Library_nBlocksLeftAtMemClose = -1;
// Library_ResetForTest refuses to run while this is set.
bool Library_isOpen = false;  // between B_Open and the end of B_Close

// Once LIBRARY_TRACE_SIZE names are held, later names are dropped without notice and the count
// stays at the size; nothing wraps around.
void Record(LibraryTrace* trace, const char* name) {
    if (trace->nNames < LIBRARY_TRACE_SIZE) trace->azName[trace->nNames++] = name;
}

// n counts from the first name recorded; anything outside 0..nNames-1, a negative n included,
// gives null rather than a stale entry.
const char* TraceEntry(const LibraryTrace& trace, int32_t n) {
    return n >= 0 && n < trace.nNames ? trace.azName[n] : nullptr;
}

// The game modules and the Flow task's creation read and write files under the
// session directory. The operator chose it: a directory the file layer would
// refuse (absolute, or leaving the working directory), or one with the ";" that
// separates an alias's alternatives, stops the server here rather than leaving
// its files to land somewhere else.
void Library_BindSessionAlias() {
    // Read from the application context, which AppContext in library B provides; B is always open
    // by the time library J runs this step.
    const char* session = AppContext_GetSessionDir();
    // The checks below run on this resolved name rather than on the raw setting, and it is also
    // the text the fatal message shows.
    const char* sessionPath = File_GetRealFilename(session);
    // Either test leads to LDebug_Fatal; no other directory is tried in place of the refused one.
    if (!File_IsSafeRelativePath(sessionPath) || std::strchr(sessionPath, ';'))
        LDebug_Fatal("The session directory \"%s\" is refused: give SessionDir a relative path without \"..\" "
                     "or \";\".",
                     sessionPath);
    // The alias maps to the setting as given, not to its resolved form. As the first row of
    // library J this runs before every game module opens, and no row removes the alias again when
    // J closes.
    File_RegisterAlias("SESSION:", session);
}

// Whatever is still allocated here was leaked by a module; Mem_Close frees it.
void Library_CloseMemCountingLeaks() {
    // The count has to be read first, because by the time Mem_Close returns the blocks are gone.
    // At this point every module above Mem in library B and all higher libraries have closed, so
    // their leaks are included, while Real, AppContext and Debug are still open.
    Library_nBlocksLeftAtMemClose = Mem_GetCurrentAllocations();
    Mem_Close();
}

// A boundary row: it has no functions at all, and a null Open is exactly what IsLibraryRow tests.
// Its name is what FindLibrary matches against the argument of OpenLibrary and CloseLibrary.
#define LIBRARY(name) LibraryRow{#name, nullptr, nullptr, nullptr}
// #module stringizes the bare name, so zName is the same text a MODULE_AFTER row gives as its
// target and CloseModule can match the two with strcmp; module##_Open and module##_Close must be
// declared by the headers included above.
#define MODULE(module) LibraryRow{#module, module##_Open, module##_Close, nullptr}
// The row opens in its own place, but CloseLibrary's sweep skips it; it closes only from
// CloseModule, right after the row named by after, which must lie in the same library or the row
// is never closed. Targets chain: in library B, File closes after WarningLog and MemPool after
// File.
#define MODULE_AFTER(module, after) LibraryRow{#module, module##_Open, module##_Close, #after}
// Keeps the name and open function of MODULE but closes with the given function; the Mem row uses
// it so the leak count is taken just before Mem_Close.
#define MODULE_CLOSED_BY(module, close) LibraryRow{#module, module##_Open, close, nullptr}
// A row with only an Open: it runs at its place in the open order and appears in the opened trace,
// but CloseLibrary skips it because Close is null, so nothing undoes it on shutdown. Its non-null
// Open keeps it from counting as a boundary.
#define STEP(function) LibraryRow{#function, function, nullptr, nullptr}
// Like STEP, but the trace records the given name instead of the function's, so the session-alias
// step appears as File_RegisterAlias.
#define STEP_AS(name, function) LibraryRow{#name, function, nullptr, nullptr}

// The chain, bottom library first: each library's modules and steps in open
// order. Modules close in the reverse order, except that a MODULE_AFTER row
// closes directly after the module it names (of the same library). Only the
// file layer's exception has a known cause (noted on its row); the others keep
// the fixed shut-down order the chain has always had.
constexpr LibraryRow Library_atChain[] = {
    // The foundation. Its debug hooks open first, so that every later fatal error
    // is reported through them, and close last.
    LIBRARY(B),
    MODULE(Debug),
    STEP(LDebug_EnableLogging),
    MODULE(AppContext),
    MODULE(Real),
    MODULE_CLOSED_BY(Mem, Library_CloseMemCountingLeaks),
    MODULE(WarningLog),
    MODULE_AFTER(MemPool, File),
    MODULE(DebugConsole),
    MODULE(DebugConsoleCommand),
    MODULE(RenderInfo),
    MODULE_AFTER(SoundInfo, RenderInfo),
    MODULE_AFTER(NetworkInfo, SoundInfo),
    MODULE_AFTER(File, WarningLog),  // the warning log writes "warninglog.txt" through it
    MODULE(RenderMode),
    MODULE(Primitive),
    MODULE(Display),
    MODULE(Resource),
    MODULE(Palette),
    MODULE(Texture),
    MODULE(TGA),
    MODULE(FontManager),
    MODULE(Network),
    MODULE(QVertex),
    MODULE(KeyboardBuffer),
    MODULE(RenderContext),
    MODULE(TransContext),
    MODULE(Timer),
    MODULE(Random),
    MODULE(SortRender),

    // The script language.
    LIBRARY(C),
    MODULE(Script),

    // The task system.
    LIBRARY(D),
    MODULE(QTask),
    MODULE(QTaskList),

    // Positioned objects (E opens the task system beneath them).
    LIBRARY(E0),
    MODULE(QObj),
    MODULE(QCamera),
    MODULE(DynCubeObj),
    MODULE(Lightsource),
    MODULE(Clipping),

    // The world.
    LIBRARY(E1),
    MODULE(CallQueue),
    MODULE(World),

    // Cubes and terrain meshes.
    LIBRARY(E2),
    MODULE(CubeOcclusion),
    MODULE(Viewport),
    MODULE(QCube),
    MODULE(DrawTerrainMesh),
    MODULE(TerrainMesh),
    MODULE(Hazinglayers),

    // Models.
    LIBRARY(E3),
    MODULE(BspTreeDynCubeObj),
    MODULE(MTP),
    MODULE(DynCubeLight),
    MODULE(Sky),
    MODULE(Sprite3D),
    MODULE(MagicObj),
    MODULE(Attach),
    MODULE(Hierarchy),
    MODULE(ShadowVolume),
    MODULE(ModelObj),
    MODULE(RigidDynCubeObj),
    MODULE(BoneDynCubeObj),
    MODULE(RigidMagicObj),
    MODULE(BoneMagicObj),
    MODULE(AnimController),
    MODULE(AnimBlender),
    MODULE(PolyListDynCubeObj),
    MODULE(TreeQObj),
    MODULE(SplineObjSegment),
    MODULE(Shadow),
    MODULE(Mesh3D),
    MODULE(SectorObject),
    MODULE(MagicObjContainer),
    MODULE(Rain),
    MODULE(SkyDome),
    MODULE(Billboard),

    // Presentation and sound.
    LIBRARY(F),
    MODULE(SoundSys),
    MODULE(SoundDefBase),
    MODULE(Microphone),
    MODULE(SoundDefGroup),
    MODULE(SoundDefSound),
    MODULE(SoundDefGraph),
    MODULE(SoundDefTriggerOnce),
    MODULE(Screen),
    MODULE(ViewportQTask),
    MODULE(FreeCameraQTask),
    MODULE(DebugText),
    MODULE(FadeOut),
    MODULE(ParticleSystem),
    MODULE(SpriteParticle),
    MODULE(FlashQTask),
    MODULE(Filter),

    // Idle parking, state machines, animation triggers, compression and physics.
    LIBRARY(G),
    MODULE(Idle),
    MODULE(State),
    MODULE(AnimTrigger),
    MODULE(Compress),
    MODULE(LZ77),
    MODULE(Physics),

    // Level and editor objects.
    LIBRARY(H),
    MODULE(Particle2DDynCubeObj),
    MODULE(CamQTask),
    MODULE(Input),
    MODULE(InputPort),
    MODULE(Sync),
    MODULE_AFTER(MenuItem, PushButton),
    MODULE(MenuItemQTask),
    MODULE(PushButton),
    MODULE(SimBoneDynCubeObj),
    MODULE(ParameterList),
    MODULE(Level),
    MODULE(MemRef),
    MODULE(Serialize),
    MODULE(SerializeList),
    MODULE(SerializeArray),
    MODULE(SerializeStruct),
    MODULE(SerializeQTaskRef),
    MODULE(ParameterEnumList),
    MODULE(ModelObjParameters),
    MODULE(MagicObjConfigContainer),
    MODULE(MagicObjConfig),
    MODULE(LevelScript),
    MODULE(SkyQTask),
    MODULE(PhysicsObjType),
    MODULE(PhysicsObj),
    MODULE(PhysicsMagicObj),
    MODULE(EditorRigidObj),
    MODULE(DiscardTerrainTask),
    MODULE(DiscardTerrainAreaTask),
    MODULE(SetActiveCubeQTask),
    STEP(AnimQTask_OpenTypes),
    MODULE_AFTER(BspTreeEdit, TagItem),
    MODULE_AFTER(TagItem, EditRigidObjAttachedToBone),
    MODULE(SplineObj),
    MODULE(AnimQTask),
    MODULE(EditRigidObj),
    MODULE(EditBoneObj),
    MODULE(DiscardTask),
    MODULE(TextureModifier),
    MODULE(Terrain),
    MODULE(Water),
    MODULE(EditHazinglayer),
    MODULE(LODSettings),
    MODULE(EditRigidObjAttachedToBone),
    MODULE(CutScene),
    MODULE(AnimScaleQTask),
    MODULE(AnimRigidDynCubeObj),
    MODULE(Graph),
    MODULE(GraphNode),
    MODULE(AnimCam),
    MODULE(AreaActivateQTask),
    MODULE(VehicleType),
    MODULE(Vehicle),
    MODULE(GlobalLightQTask),
    MODULE(DirlightQTask),
    MODULE(LightmapInfo),
    MODULE(LensflareQTask),
    MODULE(Container),
    MODULE(Origo),
    MODULE(NoiseQTask),
    MODULE(MoveRigidObj),
    MODULE(SmoothQTask),
    MODULE(MipMapTask),
    MODULE(ScreenGrab),
    MODULE(FlatSky),
    MODULE(FlatSkyKeyframe),
    MODULE(FlatWater),
    MODULE(Forest),
    MODULE(RunDelayed),
    MODULE(Wind),
    MODULE(SoundSysEdit),
    MODULE(SoundDefGroupEdit),
    MODULE(SoundDefGraphEdit),
    MODULE(SoundDefSoundEdit),
    MODULE(SoundDefTriggerOnceEdit),
    MODULE(SoundManager),
    MODULE(EditCamera),
    MODULE(LevelTimer),
    MODULE(EditorMagicObj),
    MODULE(AnimSound),
    MODULE(TerrainLightMap),
    MODULE(SimpointObj),
    MODULE(SplinePathDynCubeObj),
    MODULE(SplinePathGuideQTask),
    MODULE(HeightMap),
    MODULE(LevelInfo),
    MODULE(GFXCapsViewer),
    MODULE(OLELoader),
    MODULE(DebugConsoleTask),
    MODULE(DebugConsoleWindow),
    MODULE(BreakPoint),
    MODULE(RotateAttachment),
    MODULE(ScriptDebugger),

    // The AI navigation graph.
    LIBRARY(I),
    MODULE(AIGraph),

    // The game.
    LIBRARY(J),
    STEP_AS(File_RegisterAlias, Library_BindSessionAlias),  // before any game module
    MODULE(Mission),
    MODULE(MissionScoreSettings),
    MODULE(MissionTimer),
    MODULE(Tracerbullet),
    MODULE(MissionScoreScreen),
    MODULE(IntroScreen),
    MODULE(ActionMenuScreen),
    MODULE(TextScroller),
    MODULE(StatusScreen),
    MODULE(StatusMessageScreen),
    MODULE(StatusMessage),
    MODULE(GameScreen),
    MODULE(HintsScreen),
    MODULE_AFTER(AIDetection, GameMaterial),
    MODULE_AFTER(GameMaterial, LevelFlow),
    MODULE_AFTER(LevelFlow, Config),
    MODULE_AFTER(Config, GfxOptions),
    MODULE_AFTER(GfxOptions, NetworkConfig),
    MODULE_AFTER(NetworkConfig, Game),
    MODULE_AFTER(Game, GameFunctions),
    MODULE_AFTER(GameFunctions, Flow),
    MODULE_AFTER(Flow, EditVariable),
    MODULE_AFTER(EditVariable, SubLevel),
    MODULE(NetManager),
    MODULE(NetworkGameItem),
    MODULE(NetworkCommand),
    MODULE(Netshop),
    MODULE(RadioCom),
    MODULE(MapControl),
    MODULE(GameSpy),
    MODULE(ASE),
    MODULE(Consoled),
    MODULE_AFTER(SpyBrowser, GameSpy),
    MODULE(Weapon),
    MODULE(WeaponMagicObj),
    MODULE(WeaponTypeAnim),
    MODULE(SlotSelector),
    MODULE(SlotCategory),
    MODULE(TeamManager),
    MODULE(Server),
    MODULE(Client),
    MODULE(NetMission),
    MODULE(SequenceCommand),
    MODULE(SubLevel),
    MODULE(ConditionalContainer),
    MODULE(HumanCamera),
    MODULE_AFTER(ExplodeObject, BulletHole),
    MODULE(Explosion0),
    MODULE(FlashBang),
    MODULE(BulletHole),
    MODULE(AmmoType),
    MODULE(WeaponType),
    MODULE(WeaponTypeParameters),
    MODULE(MuzzleFlash),
    MODULE(FireType),
    MODULE(Zoom),
    MODULE(ZoomOverlay),
    MODULE(SniperOverlay),
    MODULE_AFTER(AugSniperOverlay, G11SniperOverlay),
    MODULE_AFTER(G36SniperOverlay, AugSniperOverlay),
    MODULE_AFTER(G11SniperOverlay, LaserDesignatorOverlay),
    MODULE_AFTER(Psg1SniperOverlay, G36SniperOverlay),
    MODULE(DragunovSniperOverlay),
    MODULE(LaserDesignatorOverlay),
    MODULE(Gun),
    MODULE_AFTER(GunShot, ProjectileLauncher),
    MODULE(GunCasing),
    MODULE(ProjectileLauncher),
    MODULE(Grenade),
    MODULE(ImpactGrenade),
    MODULE(Bomb),
    MODULE(C4Bomb),
    MODULE(Mine),
    MODULE(ProximityMine),
    MODULE(StationaryGun),
    MODULE(BinocularOverlay),
    MODULE(Medipack),
    MODULE(AIStationaryGun),
    MODULE(AIStationaryGunHolder),
    MODULE(Knife),
    MODULE(LaserDesignator),
    MODULE(FireMode),
    MODULE(LaserDot),
    MODULE(LaserDotSwitch),
    MODULE(ThermoSight),
    MODULE(OverlayHolder),
    MODULE(PullPin),
    MODULE(AddAmmo),
    MODULE(AmmoPickup),
    MODULE(GunPickup),
    MODULE(GenericPickup),
    MODULE(Computer),
    MODULE(ComputerTextItem),
    MODULE(ComputerButtonItem),
    MODULE(ComputerMenu),
    MODULE(ComputerMap),
    MODULE(ComputerObjectives),
    MODULE(ComputerLog),
    MODULE(ComputerHilight),
    MODULE(ComputerObject),
    MODULE(DefineComputerObjective),
    MODULE(DefineComputerLimit),
    MODULE(ComputerPlanMenu),
    MODULE(ComputerSaveMenu),
    MODULE_AFTER(ComputerPlan, ComputerPlanMenu),
    MODULE(DeathZone),
    MODULE(HumanView),
    MODULE(HumanDamage),
    MODULE(Human),
    MODULE(HumanPlayerConfig),
    MODULE(HumanPlayer),
    MODULE(HumanPlayerInput),
    MODULE(HumanRemote),
    MODULE(HumanSoldier),
    MODULE_AFTER(PatrolPath, PatrolPathCommand),
    MODULE_AFTER(PatrolPathCommand, AISquad),
    MODULE_AFTER(AISquad, HumanAI),
    MODULE_AFTER(HumanAI, HumanAIConfig),
    MODULE_AFTER(HumanAIConfig, HumanView),
    MODULE(AmbientArea),
    MODULE(GlassContainer),
    MODULE(GlassShatter),
    MODULE(Glass),
    MODULE(RadarDish),
    MODULE(Building),
    MODULE(GenericTBA),
    MODULE(Door),
    MODULE(Switch),
    MODULE(Cabinet),
    MODULE(Terminal),
    MODULE(SCamera),
    MODULE(SCameraControl),
    MODULE(AlarmControl),
    MODULE(Ladder),
    MODULE(Fence),
    MODULE(Wire),
    MODULE(GenericPhysicsObj),
    MODULE(GenericPhysicsMagicObj),
    MODULE(Elevator),
    MODULE(Lift),
    MODULE(ElevatorFloorIndicator),
    MODULE(ExplodeMagicObj),
    MODULE(SimpointObjGenerator),
    MODULE(Generator),
    MODULE(Radio),
    MODULE(MineField),
    MODULE(AlarmLight),
    MODULE(RotatingObject),
    MODULE(PlaceExplosiveTBA),
    MODULE(SoundGenerator),
    MODULE(ConveyorBelt),
    MODULE(SpawnArea),
    MODULE(SpawnPoint),
    MODULE(GunShotEffect),
    MODULE(Smoke),
    MODULE(EnvironmentSound),
    MODULE(RainEffect),
    MODULE(MosquitoSwarm),
    MODULE(BirdFlock),
    MODULE(Rudder),
    MODULE(Hatch),
    MODULE(Gear),
    MODULE(CockpitShield),
    MODULE(Plane),
    MODULE(HeliType),
    MODULE(Heli),
    MODULE_AFTER(Wheel, Rotor),
    MODULE(WheelType),
    MODULE(Car),
    MODULE(CarType),
    MODULE(Rotor),
    MODULE(Afterburner),
    MODULE(Train),
    MODULE(Missile),
    MODULE(HitZone),
    MODULE(RocketPod),
    MODULE(HeliDoor),
    MODULE(HeliWheel),
    MODULE(CarDoor),
    MODULE(CarAI),
    MODULE(ConditionalSound),
    MODULE(MenuManager),
    MODULE(Cursor),
    MODULE(MenuWindow),
    MODULE(ControlsMenu),
    MODULE(ModelViewBox),
    MODULE(MenuFrame),
    MODULE(MenuScreen),
    MODULE(MenuButton),
    MODULE(MenuText),
    MODULE(SlideBar),
    MODULE(ListBox),
    MODULE(ToggleBox),
    MODULE(InputBox),
    MODULE(AsciiBox),
    MODULE(ScrollListBox),
    MODULE(PictureBox),
    MODULE(TextBox),
    MODULE(TypeWriterBox),
    MODULE(DialogWindow),
    MODULE(BackgroundFX),
    MODULE(MenuLoader),
    MODULE(ColumnView),
    MODULE(ColumnViewColumn),
    MODULE(MenuStatsScreen),
    MODULE(SaveGame),
    STEP(MTP_SetOpenedLODVirModels),  // last
};

#undef LIBRARY
#undef MODULE
#undef MODULE_AFTER
#undef MODULE_CLOSED_BY
#undef STEP
#undef STEP_AS

// Counts every row, boundary rows included; Library_GetRow and Library_GetNumberOfRows use it, so
// the table can grow without other edits.
constexpr int32_t LIBRARY_CHAIN_ROWS = static_cast<int32_t>(sizeof Library_atChain / sizeof Library_atChain[0]);

// Only LIBRARY rows leave Open null; every MODULE, MODULE_AFTER, MODULE_CLOSED_BY, STEP and
// STEP_AS row sets one.
bool IsLibraryRow(const LibraryRow& row) { return !row.Open; }

// The rows of one library: [*pFirst, *pEnd).
void FindLibrary(const char* library, const LibraryRow** pFirst, const LibraryRow** pEnd) {
    // A linear scan over the whole table on each call; names are compared as text, so the first
    // boundary with a matching name wins.
    const LibraryRow* end = Library_atChain + LIBRARY_CHAIN_ROWS;
    const LibraryRow* first = Library_atChain;
    while (first != end && !(IsLibraryRow(*first) && std::strcmp(first->zName, library) == 0)) ++first;
    // An unknown library name is fatal rather than an empty range, so a misspelt name in an X_Open
    // or X_Close stops the server at once.
    if (first == end) LDebug_Fatal("The library %s is not in the chain.", library);
    // The range starts after the boundary row itself and ends at the next boundary or the table's
    // end. FindLibrary("C") gives exactly the Script row, and J runs to the end of the table,
    // finishing with the MTP_SetOpenedLODVirModels step.
    const LibraryRow* last = ++first;
    while (last != end && !IsLibraryRow(*last)) ++last;
    *pFirst = first;
    *pEnd = last;
}

// Opens the rows of one library top to bottom; it does not open the libraries beneath, which the
// X_Open functions do before calling it.
void OpenLibrary(const char* library) {
    const LibraryRow* first;
    const LibraryRow* end;
    FindLibrary(library, &first, &end);
    for (const LibraryRow* row = first; row != end; ++row) {
        // Recorded before the call, so a row whose Open never returns is still the last name in
        // the opened trace.
        Record(&Library_tOpened, row->zName);
        // Never null here: the range holds no boundary rows, and every other row has an Open.
        row->Open();
    }
}

// Closes one module, then the modules of its library that close directly after it.
void CloseModule(const LibraryRow* first, const LibraryRow* end, const LibraryRow& module) {
    // Recorded before the call, as in OpenLibrary, so the closed trace lists rows in the order
    // their Close functions start.
    Record(&Library_tClosed, module.zName);
    // Never null: CloseLibrary passes only rows with Close set, and every MODULE_AFTER row fills
    // Close from its module.
    module.Close();
    // Each row naming this module closes next, in table order, and through recursion each of those
    // brings in its own followers before the loop goes on. In library J, when the sweep reaches
    // SubLevel, it closes SubLevel, then EditVariable, Flow, GameFunctions, Game, NetworkConfig,
    // GfxOptions, Config, LevelFlow, GameMaterial and AIDetection. Followers are sought only in
    // [first, end).
    for (const LibraryRow* row = first; row != end; ++row)
        if (row->zClosesAfter && std::strcmp(row->zClosesAfter, module.zName) == 0) CloseModule(first, end, *row);
}

// Closes one library's rows from bottom to top; the libraries beneath close afterwards, through
// the X_Close functions.
void CloseLibrary(const char* library) {
    const LibraryRow* first;
    const LibraryRow* end;
    FindLibrary(library, &first, &end);
    // row-- != first compares before stepping back, so the loop visits end-1 down to first. Rows
    // with no Close (STEP rows) and rows waiting on another module (MODULE_AFTER) are skipped. In
    // library B this closes RenderInfo followed by SoundInfo and NetworkInfo, later WarningLog,
    // File and MemPool, then Mem, Real, AppContext and finally Debug.
    for (const LibraryRow* row = end; row-- != first;)
        if (row->Close && !row->zClosesAfter) CloseModule(first, end, *row);
}

}  // namespace

// Nothing of its own.
void A_Open() {}
// Runs last in B_Close, after every row of library B, Debug included, has closed.
void A_Close() {}

void B_Open() {
    // Set before anything opens, so a start-up that stops partway still counts as open for
    // Library_ResetForTest.
    Library_isOpen = true;
    A_Open();
    OpenLibrary("B");
}

void B_Close() {
    CloseLibrary("B");
    A_Close();
    // Cleared only after A_Close, so the flag covers the whole of B's shutdown, the closing of Mem
    // included.
    Library_isOpen = false;
}

void C_Open() {
    // Each call re-runs the opening of every library beneath it; no row keeps track of having been
    // opened, so a second X_Open opens them all again.
    B_Open();
    OpenLibrary("C");
}

void C_Close() {
    // C's own rows close first, so Script closes while everything in B is still open.
    CloseLibrary("C");
    B_Close();
}

void D_Open() {
    C_Open();
    OpenLibrary("D");
}

void D_Close() {
    // QTaskList closes before QTask, the reverse of their table order.
    CloseLibrary("D");
    C_Close();
}

// The positioned objects stand on the task system, which E opens first.
void E0_Open() { OpenLibrary("E0"); }
// E0 to E3 never reach D: E1_Open opens only E0 beneath itself, and E0_Close closes only E0, so
// the task system is opened and closed around them by E_Open and E_Close.
void E0_Close() { CloseLibrary("E0"); }

void E1_Open() {
    E0_Open();
    OpenLibrary("E1");
}

void E1_Close() {
    CloseLibrary("E1");
    E0_Close();
}

void E2_Open() {
    E1_Open();
    OpenLibrary("E2");
}

void E2_Close() {
    CloseLibrary("E2");
    E1_Close();
}

void E3_Open() {
    E2_Open();
    OpenLibrary("E3");
}

void E3_Close() {
    CloseLibrary("E3");
    E2_Close();
}

// Opens the task system, then the positioned objects, the world, the cubes and
// the models.
void E_Open() {
    // E3_Open recurses down to E0_Open before any of its rows open, so the full order is D, E0,
    // E1, E2, E3.
    D_Open();
    E3_Open();
}

void E_Close() {
    // E3_Close closes E3, E2, E1 and then E0, all before D, the reverse of E_Open.
    E3_Close();
    D_Close();
}

void F_Open() {
    // Every library from F up reaches E through E_Open, so D and E0 to E3 always open together
    // beneath it.
    E_Open();
    OpenLibrary("F");
}

void F_Close() {
    CloseLibrary("F");
    E_Close();
}

void G_Open() {
    F_Open();
    OpenLibrary("G");
}

void G_Close() {
    CloseLibrary("G");
    F_Close();
}

void H_Open() {
    G_Open();
    OpenLibrary("H");
}

void H_Close() {
    // Among H's rows, EditRigidObjAttachedToBone's close is followed by TagItem and then
    // BspTreeEdit, and PushButton's by MenuItem.
    CloseLibrary("H");
    G_Close();
}

void I_Open() {
    H_Open();
    OpenLibrary("I");
}

void I_Close() {
    CloseLibrary("I");
    H_Close();
}

void J_Open() {
    // J_Open is the whole start-up: it runs every open beneath and ends with J's last row, the
    // MTP_SetOpenedLODVirModels step.
    I_Open();
    OpenLibrary("J");
}

void J_Close() {
    // Among J's rows, LaserDesignatorOverlay's close is followed by G11SniperOverlay,
    // AugSniperOverlay, G36SniperOverlay and Psg1SniperOverlay in turn. After J, the libraries
    // beneath close in turn, ending with B's Debug and then A_Close.
    CloseLibrary("J");
    I_Close();
}

// Includes the LIBRARY boundary rows, so it is larger than the number of modules and steps.
int32_t Library_GetNumberOfRows() { return LIBRARY_CHAIN_ROWS; }
// Null for any n outside 0..LIBRARY_CHAIN_ROWS-1; a boundary row can be told apart by its null
// Open.
const LibraryRow* Library_GetRow(int32_t n) { return n >= 0 && n < LIBRARY_CHAIN_ROWS ? &Library_atChain[n] : nullptr; }

// Read the traces of what opened and closed since start-up or the last reset, in recorded order,
// up to LIBRARY_TRACE_SIZE entries each.
const char* Library_GetOpened(int32_t n) { return TraceEntry(Library_tOpened, n); }
int32_t Library_GetNumberOfOpened() { return Library_tOpened.nNames; }
const char* Library_GetClosed(int32_t n) { return TraceEntry(Library_tClosed, n); }
int32_t Library_GetNumberOfClosed() { return Library_tClosed.nNames; }
// -1 until the Mem row has closed; after that, 0 means no block was left when Mem closed.
int32_t Library_GetBlocksLeftAtMemClose() { return Library_nBlocksLeftAtMemClose; }

// Returns the traces and the leak count to their start-up values so a later open and close is
// recorded afresh, and calls Display_ResetForTest as part of the same reset.
void Library_ResetForTest() {
    // Refused from the start of B_Open to the end of B_Close, so a run's records cannot be cleared
    // while the chain is still open.
    if (Library_isOpen) LDebug_Fatal("Library_ResetForTest: the chain is still open.");
    Display_ResetForTest();
    // Only the counts are cleared; the old names stay in the arrays but TraceEntry no longer
    // returns them.
    Library_tOpened.nNames = 0;
    Library_tClosed.nNames = 0;
    Library_nBlocksLeftAtMemClose = -1;
}
