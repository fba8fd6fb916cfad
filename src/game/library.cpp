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
#include "game/gamefunctions.h"
#include "game/gamematerial.h"
#include "game/gfxoptions.h"
#include "game/input.h"
#include "game/inputport.h"
#include "game/level.h"
#include "game/levelobjects/areaactivateqtask.h"
#include "game/levelobjects/bsptreeedit.h"
#include "game/levelobjects/conditionalcontainer.h"
#include "game/levelobjects/conditionalsound.h"
#include "game/levelobjects/container.h"
#include "game/levelobjects/editboneobj.h"
#include "game/levelobjects/editormagicobj.h"
#include "game/levelobjects/editorrigidobj.h"
#include "game/levelobjects/editrigidobj.h"
#include "game/levelobjects/editrigidobjattachedtobone.h"
#include "game/levelobjects/editvariable.h"
#include "game/levelobjects/levelflow.h"
#include "game/levelobjects/levelinfo.h"
#include "game/levelobjects/levelscript.h"
#include "game/levelobjects/leveltimer.h"
#include "game/levelobjects/moverigidobj.h"
#include "game/levelobjects/noiseqtask.h"
#include "game/levelobjects/origo.h"
#include "game/levelobjects/rotateattachment.h"
#include "game/levelobjects/rundelayed.h"
#include "game/levelobjects/sequencecommand.h"
#include "game/levelobjects/smoothqtask.h"
#include "game/levelobjects/sublevel.h"
#include "game/memref.h"
#include "game/mission.h"
#include "game/missionscoresettings.h"
#include "game/missiontimer.h"
#include "game/modelobjparameters.h"
#include "game/parameterenumlist.h"
#include "game/parameterlist.h"
#include "game/savegame.h"
#include "game/serialize.h"
#include "game/serializearray.h"
#include "game/serializelist.h"
#include "game/serializeqtaskref.h"
#include "game/serializestruct.h"
#include "game/tagitem.h"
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
#include "multiplayer/network/ase.h"
#include "multiplayer/network/consoled.h"
#include "multiplayer/network/gamespy.h"
#include "multiplayer/network/network.h"
#include "multiplayer/network/spybrowser.h"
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
#include "physics/vehicles/afterburner.h"
#include "physics/vehicles/car.h"
#include "physics/vehicles/cardoor.h"
#include "physics/vehicles/cartype.h"
#include "physics/vehicles/cockpitshield.h"
#include "physics/vehicles/deathzone.h"
#include "physics/vehicles/gear.h"
#include "physics/vehicles/hatch.h"
#include "physics/vehicles/heli.h"
#include "physics/vehicles/helidoor.h"
#include "physics/vehicles/helitype.h"
#include "physics/vehicles/heliwheel.h"
#include "physics/vehicles/hitzone.h"
#include "physics/vehicles/missile.h"
#include "physics/vehicles/plane.h"
#include "physics/vehicles/rocketpod.h"
#include "physics/vehicles/rotor.h"
#include "physics/vehicles/rudder.h"
#include "physics/vehicles/train.h"
#include "physics/vehicles/vehicle.h"
#include "physics/vehicles/vehicletype.h"
#include "physics/vehicles/wheel.h"
#include "physics/vehicles/wheeltype.h"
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
    std::array<const char*, LIBRARY_TRACE_SIZE> azName;
    int32_t nNames;
};

LibraryTrace Library_tOpened;
LibraryTrace Library_tClosed;
int32_t Library_nBlocksLeftAtMemClose = -1;
bool Library_isOpen = false;  // between B_Open and the end of B_Close

void Record(LibraryTrace* trace, const char* name) {
    if (trace->nNames < LIBRARY_TRACE_SIZE) trace->azName[trace->nNames++] = name;
}

const char* TraceEntry(const LibraryTrace& trace, int32_t n) {
    return n >= 0 && n < trace.nNames ? trace.azName[n] : nullptr;
}

}  // namespace

#define LIBRARY_OPEN(module) (Record(&Library_tOpened, #module), module##_Open())
#define LIBRARY_CLOSE(module) (Record(&Library_tClosed, #module), module##_Close())

// Nothing of its own.
void A_Open() {}
void A_Close() {}

// The foundation. Its debug hooks open first so that every later fatal error is
// reported through them, and close last.
void B_Open() {
    Library_isOpen = true;
    A_Open();
    LIBRARY_OPEN(Debug);
    Record(&Library_tOpened, "LDebug_EnableLogging");
    LDebug_EnableLogging();
    LIBRARY_OPEN(AppContext);
    LIBRARY_OPEN(Real);
    LIBRARY_OPEN(Mem);
    LIBRARY_OPEN(WarningLog);
    LIBRARY_OPEN(MemPool);
    LIBRARY_OPEN(DebugConsole);
    LIBRARY_OPEN(DebugConsoleCommand);
    LIBRARY_OPEN(RenderInfo);
    LIBRARY_OPEN(SoundInfo);
    LIBRARY_OPEN(NetworkInfo);
    LIBRARY_OPEN(File);
    LIBRARY_OPEN(RenderMode);
    LIBRARY_OPEN(Primitive);
    LIBRARY_OPEN(Display);
    LIBRARY_OPEN(Resource);
    LIBRARY_OPEN(Palette);
    LIBRARY_OPEN(Texture);
    LIBRARY_OPEN(TGA);
    LIBRARY_OPEN(FontManager);
    LIBRARY_OPEN(Network);
    LIBRARY_OPEN(QVertex);
    LIBRARY_OPEN(KeyboardBuffer);
    LIBRARY_OPEN(RenderContext);
    LIBRARY_OPEN(TransContext);
    LIBRARY_OPEN(Timer);
    LIBRARY_OPEN(Random);
    LIBRARY_OPEN(SortRender);
}

void B_Close() {
    LIBRARY_CLOSE(SortRender);
    LIBRARY_CLOSE(Random);
    LIBRARY_CLOSE(Timer);
    LIBRARY_CLOSE(TransContext);
    LIBRARY_CLOSE(RenderContext);
    LIBRARY_CLOSE(KeyboardBuffer);
    LIBRARY_CLOSE(QVertex);
    LIBRARY_CLOSE(Network);
    LIBRARY_CLOSE(FontManager);
    LIBRARY_CLOSE(TGA);
    LIBRARY_CLOSE(Texture);
    LIBRARY_CLOSE(Palette);
    LIBRARY_CLOSE(Resource);
    LIBRARY_CLOSE(Display);
    LIBRARY_CLOSE(Primitive);
    LIBRARY_CLOSE(RenderMode);
    LIBRARY_CLOSE(RenderInfo);
    LIBRARY_CLOSE(SoundInfo);
    LIBRARY_CLOSE(NetworkInfo);
    LIBRARY_CLOSE(DebugConsoleCommand);
    LIBRARY_CLOSE(DebugConsole);
    // The warning log writes "warninglog.txt" through the file layer, so it
    // closes while the devices still exist.
    LIBRARY_CLOSE(WarningLog);
    LIBRARY_CLOSE(File);
    LIBRARY_CLOSE(MemPool);
    // Whatever is still allocated here was leaked by a module; Mem_Close frees it.
    Library_nBlocksLeftAtMemClose = Mem_GetCurrentAllocations();
    LIBRARY_CLOSE(Mem);
    LIBRARY_CLOSE(Real);
    LIBRARY_CLOSE(AppContext);
    LIBRARY_CLOSE(Debug);
    A_Close();
    Library_isOpen = false;
}

// The script language.
void C_Open() {
    B_Open();
    LIBRARY_OPEN(Script);
}

void C_Close() {
    LIBRARY_CLOSE(Script);
    B_Close();
}

// The task system.
void D_Open() {
    C_Open();
    LIBRARY_OPEN(QTask);
    LIBRARY_OPEN(QTaskList);
}

void D_Close() {
    LIBRARY_CLOSE(QTaskList);
    LIBRARY_CLOSE(QTask);
    C_Close();
}

// Positioned objects (the task system is opened by E).
void E0_Open() {
    LIBRARY_OPEN(QObj);
    LIBRARY_OPEN(QCamera);
    LIBRARY_OPEN(DynCubeObj);
    LIBRARY_OPEN(Lightsource);
    LIBRARY_OPEN(Clipping);
}

void E0_Close() {
    LIBRARY_CLOSE(Clipping);
    LIBRARY_CLOSE(Lightsource);
    LIBRARY_CLOSE(DynCubeObj);
    LIBRARY_CLOSE(QCamera);
    LIBRARY_CLOSE(QObj);
}

// The world.
void E1_Open() {
    E0_Open();
    LIBRARY_OPEN(CallQueue);
    LIBRARY_OPEN(World);
}

void E1_Close() {
    LIBRARY_CLOSE(World);
    LIBRARY_CLOSE(CallQueue);
    E0_Close();
}

// Cubes and terrain meshes.
void E2_Open() {
    E1_Open();
    LIBRARY_OPEN(CubeOcclusion);
    LIBRARY_OPEN(Viewport);
    LIBRARY_OPEN(QCube);
    LIBRARY_OPEN(DrawTerrainMesh);
    LIBRARY_OPEN(TerrainMesh);
    LIBRARY_OPEN(Hazinglayers);
}

void E2_Close() {
    LIBRARY_CLOSE(Hazinglayers);
    LIBRARY_CLOSE(TerrainMesh);
    LIBRARY_CLOSE(DrawTerrainMesh);
    LIBRARY_CLOSE(QCube);
    LIBRARY_CLOSE(Viewport);
    LIBRARY_CLOSE(CubeOcclusion);
    E1_Close();
}

// Models.
void E3_Open() {
    E2_Open();
    LIBRARY_OPEN(BspTreeDynCubeObj);
    LIBRARY_OPEN(MTP);
    LIBRARY_OPEN(DynCubeLight);
    LIBRARY_OPEN(Sky);
    LIBRARY_OPEN(Sprite3D);
    LIBRARY_OPEN(MagicObj);
    LIBRARY_OPEN(Attach);
    LIBRARY_OPEN(Hierarchy);
    LIBRARY_OPEN(ShadowVolume);
    LIBRARY_OPEN(ModelObj);
    LIBRARY_OPEN(RigidDynCubeObj);
    LIBRARY_OPEN(BoneDynCubeObj);
    LIBRARY_OPEN(RigidMagicObj);
    LIBRARY_OPEN(BoneMagicObj);
    LIBRARY_OPEN(AnimController);
    LIBRARY_OPEN(AnimBlender);
    LIBRARY_OPEN(PolyListDynCubeObj);
    LIBRARY_OPEN(TreeQObj);
    LIBRARY_OPEN(SplineObjSegment);
    LIBRARY_OPEN(Shadow);
    LIBRARY_OPEN(Mesh3D);
    LIBRARY_OPEN(SectorObject);
    LIBRARY_OPEN(MagicObjContainer);
    LIBRARY_OPEN(Rain);
    LIBRARY_OPEN(SkyDome);
    LIBRARY_OPEN(Billboard);
}

void E3_Close() {
    LIBRARY_CLOSE(Billboard);
    LIBRARY_CLOSE(SkyDome);
    LIBRARY_CLOSE(Rain);
    LIBRARY_CLOSE(MagicObjContainer);
    LIBRARY_CLOSE(SectorObject);
    LIBRARY_CLOSE(Mesh3D);
    LIBRARY_CLOSE(Shadow);
    LIBRARY_CLOSE(SplineObjSegment);
    LIBRARY_CLOSE(TreeQObj);
    LIBRARY_CLOSE(PolyListDynCubeObj);
    LIBRARY_CLOSE(AnimBlender);
    LIBRARY_CLOSE(AnimController);
    LIBRARY_CLOSE(BoneMagicObj);
    LIBRARY_CLOSE(RigidMagicObj);
    LIBRARY_CLOSE(BoneDynCubeObj);
    LIBRARY_CLOSE(RigidDynCubeObj);
    LIBRARY_CLOSE(ModelObj);
    LIBRARY_CLOSE(ShadowVolume);
    LIBRARY_CLOSE(Hierarchy);
    LIBRARY_CLOSE(Attach);
    LIBRARY_CLOSE(MagicObj);
    LIBRARY_CLOSE(Sprite3D);
    LIBRARY_CLOSE(Sky);
    LIBRARY_CLOSE(DynCubeLight);
    LIBRARY_CLOSE(MTP);
    LIBRARY_CLOSE(BspTreeDynCubeObj);
    E2_Close();
}

// Opens the task system, then the positioned objects, the world, the cubes and
// the models.
void E_Open() {
    D_Open();
    E3_Open();
}

void E_Close() {
    E3_Close();
    D_Close();
}

// Presentation and sound.
void F_Open() {
    E_Open();
    LIBRARY_OPEN(SoundSys);
    LIBRARY_OPEN(SoundDefBase);
    LIBRARY_OPEN(Microphone);
    LIBRARY_OPEN(SoundDefGroup);
    LIBRARY_OPEN(SoundDefSound);
    LIBRARY_OPEN(SoundDefGraph);
    LIBRARY_OPEN(SoundDefTriggerOnce);
    LIBRARY_OPEN(Screen);
    LIBRARY_OPEN(ViewportQTask);
    LIBRARY_OPEN(FreeCameraQTask);
    LIBRARY_OPEN(DebugText);
    LIBRARY_OPEN(FadeOut);
    LIBRARY_OPEN(ParticleSystem);
    LIBRARY_OPEN(SpriteParticle);
    LIBRARY_OPEN(FlashQTask);
    LIBRARY_OPEN(Filter);
}

void F_Close() {
    LIBRARY_CLOSE(Filter);
    LIBRARY_CLOSE(FlashQTask);
    LIBRARY_CLOSE(SpriteParticle);
    LIBRARY_CLOSE(ParticleSystem);
    LIBRARY_CLOSE(FadeOut);
    LIBRARY_CLOSE(DebugText);
    LIBRARY_CLOSE(FreeCameraQTask);
    LIBRARY_CLOSE(ViewportQTask);
    LIBRARY_CLOSE(Screen);
    LIBRARY_CLOSE(SoundDefTriggerOnce);
    LIBRARY_CLOSE(SoundDefGraph);
    LIBRARY_CLOSE(SoundDefSound);
    LIBRARY_CLOSE(SoundDefGroup);
    LIBRARY_CLOSE(Microphone);
    LIBRARY_CLOSE(SoundDefBase);
    LIBRARY_CLOSE(SoundSys);
    E_Close();
}

// Idle parking, state machines, animation triggers, compression and physics.
void G_Open() {
    F_Open();
    LIBRARY_OPEN(Idle);
    LIBRARY_OPEN(State);
    LIBRARY_OPEN(AnimTrigger);
    LIBRARY_OPEN(Compress);
    LIBRARY_OPEN(LZ77);
    LIBRARY_OPEN(Physics);
}

void G_Close() {
    LIBRARY_CLOSE(Physics);
    LIBRARY_CLOSE(LZ77);
    LIBRARY_CLOSE(Compress);
    LIBRARY_CLOSE(AnimTrigger);
    LIBRARY_CLOSE(State);
    LIBRARY_CLOSE(Idle);
    F_Close();
}

// Level and editor objects.
void H_Open() {
    G_Open();
    LIBRARY_OPEN(Particle2DDynCubeObj);
    LIBRARY_OPEN(CamQTask);
    LIBRARY_OPEN(Input);
    LIBRARY_OPEN(InputPort);
    LIBRARY_OPEN(Sync);
    LIBRARY_OPEN(MenuItem);
    LIBRARY_OPEN(MenuItemQTask);
    LIBRARY_OPEN(PushButton);
    LIBRARY_OPEN(SimBoneDynCubeObj);
    LIBRARY_OPEN(ParameterList);
    LIBRARY_OPEN(Level);
    LIBRARY_OPEN(MemRef);
    LIBRARY_OPEN(Serialize);
    LIBRARY_OPEN(SerializeList);
    LIBRARY_OPEN(SerializeArray);
    LIBRARY_OPEN(SerializeStruct);
    LIBRARY_OPEN(SerializeQTaskRef);
    LIBRARY_OPEN(ParameterEnumList);
    LIBRARY_OPEN(ModelObjParameters);
    LIBRARY_OPEN(MagicObjConfigContainer);
    LIBRARY_OPEN(MagicObjConfig);
    LIBRARY_OPEN(LevelScript);
    LIBRARY_OPEN(SkyQTask);
    LIBRARY_OPEN(PhysicsObjType);
    LIBRARY_OPEN(PhysicsObj);
    LIBRARY_OPEN(PhysicsMagicObj);
    LIBRARY_OPEN(EditorRigidObj);
    LIBRARY_OPEN(DiscardTerrainTask);
    LIBRARY_OPEN(DiscardTerrainAreaTask);
    LIBRARY_OPEN(SetActiveCubeQTask);
    Record(&Library_tOpened, "AnimQTask_OpenTypes");
    AnimQTask_OpenTypes();
    LIBRARY_OPEN(BspTreeEdit);
    LIBRARY_OPEN(TagItem);
    LIBRARY_OPEN(SplineObj);
    LIBRARY_OPEN(AnimQTask);
    LIBRARY_OPEN(EditRigidObj);
    LIBRARY_OPEN(EditBoneObj);
    LIBRARY_OPEN(DiscardTask);
    LIBRARY_OPEN(TextureModifier);
    LIBRARY_OPEN(Terrain);
    LIBRARY_OPEN(Water);
    LIBRARY_OPEN(EditHazinglayer);
    LIBRARY_OPEN(LODSettings);
    LIBRARY_OPEN(EditRigidObjAttachedToBone);
    LIBRARY_OPEN(CutScene);
    LIBRARY_OPEN(AnimScaleQTask);
    LIBRARY_OPEN(AnimRigidDynCubeObj);
    LIBRARY_OPEN(Graph);
    LIBRARY_OPEN(GraphNode);
    LIBRARY_OPEN(AnimCam);
    LIBRARY_OPEN(AreaActivateQTask);
    LIBRARY_OPEN(VehicleType);
    LIBRARY_OPEN(Vehicle);
    LIBRARY_OPEN(GlobalLightQTask);
    LIBRARY_OPEN(DirlightQTask);
    LIBRARY_OPEN(LightmapInfo);
    LIBRARY_OPEN(LensflareQTask);
    LIBRARY_OPEN(Container);
    LIBRARY_OPEN(Origo);
    LIBRARY_OPEN(NoiseQTask);
    LIBRARY_OPEN(MoveRigidObj);
    LIBRARY_OPEN(SmoothQTask);
    LIBRARY_OPEN(MipMapTask);
    LIBRARY_OPEN(ScreenGrab);
    LIBRARY_OPEN(FlatSky);
    LIBRARY_OPEN(FlatSkyKeyframe);
    LIBRARY_OPEN(FlatWater);
    LIBRARY_OPEN(Forest);
    LIBRARY_OPEN(RunDelayed);
    LIBRARY_OPEN(Wind);
    LIBRARY_OPEN(SoundSysEdit);
    LIBRARY_OPEN(SoundDefGroupEdit);
    LIBRARY_OPEN(SoundDefGraphEdit);
    LIBRARY_OPEN(SoundDefSoundEdit);
    LIBRARY_OPEN(SoundDefTriggerOnceEdit);
    LIBRARY_OPEN(SoundManager);
    LIBRARY_OPEN(EditCamera);
    LIBRARY_OPEN(LevelTimer);
    LIBRARY_OPEN(EditorMagicObj);
    LIBRARY_OPEN(AnimSound);
    LIBRARY_OPEN(TerrainLightMap);
    LIBRARY_OPEN(SimpointObj);
    LIBRARY_OPEN(SplinePathDynCubeObj);
    LIBRARY_OPEN(SplinePathGuideQTask);
    LIBRARY_OPEN(HeightMap);
    LIBRARY_OPEN(LevelInfo);
    LIBRARY_OPEN(GFXCapsViewer);
    LIBRARY_OPEN(OLELoader);
    LIBRARY_OPEN(DebugConsoleTask);
    LIBRARY_OPEN(DebugConsoleWindow);
    LIBRARY_OPEN(BreakPoint);
    LIBRARY_OPEN(RotateAttachment);
    LIBRARY_OPEN(ScriptDebugger);
}

void H_Close() {
    LIBRARY_CLOSE(ScriptDebugger);
    LIBRARY_CLOSE(RotateAttachment);
    LIBRARY_CLOSE(BreakPoint);
    LIBRARY_CLOSE(DebugConsoleWindow);
    LIBRARY_CLOSE(DebugConsoleTask);
    LIBRARY_CLOSE(OLELoader);
    LIBRARY_CLOSE(GFXCapsViewer);
    LIBRARY_CLOSE(LevelInfo);
    LIBRARY_CLOSE(HeightMap);
    LIBRARY_CLOSE(SplinePathGuideQTask);
    LIBRARY_CLOSE(SplinePathDynCubeObj);
    LIBRARY_CLOSE(SimpointObj);
    LIBRARY_CLOSE(TerrainLightMap);
    LIBRARY_CLOSE(AnimSound);
    LIBRARY_CLOSE(EditorMagicObj);
    LIBRARY_CLOSE(LevelTimer);
    LIBRARY_CLOSE(EditCamera);
    LIBRARY_CLOSE(SoundManager);
    LIBRARY_CLOSE(SoundDefTriggerOnceEdit);
    LIBRARY_CLOSE(SoundDefSoundEdit);
    LIBRARY_CLOSE(SoundDefGraphEdit);
    LIBRARY_CLOSE(SoundDefGroupEdit);
    LIBRARY_CLOSE(SoundSysEdit);
    LIBRARY_CLOSE(Wind);
    LIBRARY_CLOSE(RunDelayed);
    LIBRARY_CLOSE(Forest);
    LIBRARY_CLOSE(FlatWater);
    LIBRARY_CLOSE(FlatSkyKeyframe);
    LIBRARY_CLOSE(FlatSky);
    LIBRARY_CLOSE(ScreenGrab);
    LIBRARY_CLOSE(MipMapTask);
    LIBRARY_CLOSE(SmoothQTask);
    LIBRARY_CLOSE(MoveRigidObj);
    LIBRARY_CLOSE(NoiseQTask);
    LIBRARY_CLOSE(Origo);
    LIBRARY_CLOSE(Container);
    LIBRARY_CLOSE(LensflareQTask);
    LIBRARY_CLOSE(LightmapInfo);
    LIBRARY_CLOSE(DirlightQTask);
    LIBRARY_CLOSE(GlobalLightQTask);
    LIBRARY_CLOSE(Vehicle);
    LIBRARY_CLOSE(VehicleType);
    LIBRARY_CLOSE(AreaActivateQTask);
    LIBRARY_CLOSE(AnimCam);
    LIBRARY_CLOSE(GraphNode);
    LIBRARY_CLOSE(Graph);
    LIBRARY_CLOSE(AnimRigidDynCubeObj);
    LIBRARY_CLOSE(AnimScaleQTask);
    LIBRARY_CLOSE(CutScene);
    LIBRARY_CLOSE(EditRigidObjAttachedToBone);
    LIBRARY_CLOSE(TagItem);
    LIBRARY_CLOSE(BspTreeEdit);
    LIBRARY_CLOSE(LODSettings);
    LIBRARY_CLOSE(EditHazinglayer);
    LIBRARY_CLOSE(Water);
    LIBRARY_CLOSE(Terrain);
    LIBRARY_CLOSE(TextureModifier);
    LIBRARY_CLOSE(DiscardTask);
    LIBRARY_CLOSE(EditBoneObj);
    LIBRARY_CLOSE(EditRigidObj);
    LIBRARY_CLOSE(AnimQTask);
    LIBRARY_CLOSE(SplineObj);
    LIBRARY_CLOSE(SetActiveCubeQTask);
    LIBRARY_CLOSE(DiscardTerrainAreaTask);
    LIBRARY_CLOSE(DiscardTerrainTask);
    LIBRARY_CLOSE(EditorRigidObj);
    LIBRARY_CLOSE(PhysicsMagicObj);
    LIBRARY_CLOSE(PhysicsObj);
    LIBRARY_CLOSE(PhysicsObjType);
    LIBRARY_CLOSE(SkyQTask);
    LIBRARY_CLOSE(LevelScript);
    LIBRARY_CLOSE(MagicObjConfig);
    LIBRARY_CLOSE(MagicObjConfigContainer);
    LIBRARY_CLOSE(ModelObjParameters);
    LIBRARY_CLOSE(ParameterEnumList);
    LIBRARY_CLOSE(SerializeQTaskRef);
    LIBRARY_CLOSE(SerializeStruct);
    LIBRARY_CLOSE(SerializeArray);
    LIBRARY_CLOSE(SerializeList);
    LIBRARY_CLOSE(Serialize);
    LIBRARY_CLOSE(MemRef);
    LIBRARY_CLOSE(Level);
    LIBRARY_CLOSE(ParameterList);
    LIBRARY_CLOSE(SimBoneDynCubeObj);
    LIBRARY_CLOSE(PushButton);
    LIBRARY_CLOSE(MenuItem);
    LIBRARY_CLOSE(MenuItemQTask);
    LIBRARY_CLOSE(Sync);
    LIBRARY_CLOSE(InputPort);
    LIBRARY_CLOSE(Input);
    LIBRARY_CLOSE(CamQTask);
    LIBRARY_CLOSE(Particle2DDynCubeObj);
    G_Close();
}

// The AI navigation graph.
void I_Open() {
    H_Open();
    LIBRARY_OPEN(AIGraph);
}

void I_Close() {
    LIBRARY_CLOSE(AIGraph);
    H_Close();
}

// The game.
void J_Open() {
    I_Open();
    // The game modules and the Flow task's creation read and write files under
    // the session directory. The operator chose it: a directory the file layer
    // would refuse (absolute, or leaving the working directory), or one with the
    // ";" that separates an alias's alternatives, stops the server here rather
    // than leaving its files to land somewhere else.
    const char* session = AppContext_GetSessionDir();
    const char* sessionPath = File_GetRealFilename(session);
    if (!File_IsSafeRelativePath(sessionPath) || std::strchr(sessionPath, ';'))
        LDebug_Fatal("The session directory \"%s\" is refused: give SessionDir a relative path without \"..\" "
                     "or \";\".",
                     sessionPath);
    Record(&Library_tOpened, "File_RegisterAlias");
    File_RegisterAlias("SESSION:", session);
    LIBRARY_OPEN(Mission);
    LIBRARY_OPEN(MissionScoreSettings);
    LIBRARY_OPEN(MissionTimer);
    LIBRARY_OPEN(Tracerbullet);
    LIBRARY_OPEN(MissionScoreScreen);
    LIBRARY_OPEN(IntroScreen);
    LIBRARY_OPEN(ActionMenuScreen);
    LIBRARY_OPEN(TextScroller);
    LIBRARY_OPEN(StatusScreen);
    LIBRARY_OPEN(StatusMessageScreen);
    LIBRARY_OPEN(StatusMessage);
    LIBRARY_OPEN(GameScreen);
    LIBRARY_OPEN(HintsScreen);
    LIBRARY_OPEN(AIDetection);
    LIBRARY_OPEN(GameMaterial);
    LIBRARY_OPEN(LevelFlow);
    LIBRARY_OPEN(Config);
    LIBRARY_OPEN(GfxOptions);
    LIBRARY_OPEN(NetworkConfig);
    LIBRARY_OPEN(Game);
    LIBRARY_OPEN(GameFunctions);
    LIBRARY_OPEN(Flow);
    LIBRARY_OPEN(EditVariable);
    LIBRARY_OPEN(NetManager);
    LIBRARY_OPEN(NetworkGameItem);
    LIBRARY_OPEN(NetworkCommand);
    LIBRARY_OPEN(Netshop);
    LIBRARY_OPEN(RadioCom);
    LIBRARY_OPEN(MapControl);
    LIBRARY_OPEN(GameSpy);
    LIBRARY_OPEN(ASE);
    LIBRARY_OPEN(Consoled);
    LIBRARY_OPEN(SpyBrowser);
    LIBRARY_OPEN(Weapon);
    LIBRARY_OPEN(WeaponMagicObj);
    LIBRARY_OPEN(WeaponTypeAnim);
    LIBRARY_OPEN(SlotSelector);
    LIBRARY_OPEN(SlotCategory);
    LIBRARY_OPEN(TeamManager);
    LIBRARY_OPEN(Server);
    LIBRARY_OPEN(Client);
    LIBRARY_OPEN(NetMission);
    LIBRARY_OPEN(SequenceCommand);
    LIBRARY_OPEN(SubLevel);
    LIBRARY_OPEN(ConditionalContainer);
    LIBRARY_OPEN(HumanCamera);
    LIBRARY_OPEN(ExplodeObject);
    LIBRARY_OPEN(Explosion0);
    LIBRARY_OPEN(FlashBang);
    LIBRARY_OPEN(BulletHole);
    LIBRARY_OPEN(AmmoType);
    LIBRARY_OPEN(WeaponType);
    LIBRARY_OPEN(WeaponTypeParameters);
    LIBRARY_OPEN(MuzzleFlash);
    LIBRARY_OPEN(FireType);
    LIBRARY_OPEN(Zoom);
    LIBRARY_OPEN(ZoomOverlay);
    LIBRARY_OPEN(SniperOverlay);
    LIBRARY_OPEN(AugSniperOverlay);
    LIBRARY_OPEN(G36SniperOverlay);
    LIBRARY_OPEN(G11SniperOverlay);
    LIBRARY_OPEN(Psg1SniperOverlay);
    LIBRARY_OPEN(DragunovSniperOverlay);
    LIBRARY_OPEN(LaserDesignatorOverlay);
    LIBRARY_OPEN(Gun);
    LIBRARY_OPEN(GunShot);
    LIBRARY_OPEN(GunCasing);
    LIBRARY_OPEN(ProjectileLauncher);
    LIBRARY_OPEN(Grenade);
    LIBRARY_OPEN(ImpactGrenade);
    LIBRARY_OPEN(Bomb);
    LIBRARY_OPEN(C4Bomb);
    LIBRARY_OPEN(Mine);
    LIBRARY_OPEN(ProximityMine);
    LIBRARY_OPEN(StationaryGun);
    LIBRARY_OPEN(BinocularOverlay);
    LIBRARY_OPEN(Medipack);
    LIBRARY_OPEN(AIStationaryGun);
    LIBRARY_OPEN(AIStationaryGunHolder);
    LIBRARY_OPEN(Knife);
    LIBRARY_OPEN(LaserDesignator);
    LIBRARY_OPEN(FireMode);
    LIBRARY_OPEN(LaserDot);
    LIBRARY_OPEN(LaserDotSwitch);
    LIBRARY_OPEN(ThermoSight);
    LIBRARY_OPEN(OverlayHolder);
    LIBRARY_OPEN(PullPin);
    LIBRARY_OPEN(AddAmmo);
    LIBRARY_OPEN(AmmoPickup);
    LIBRARY_OPEN(GunPickup);
    LIBRARY_OPEN(GenericPickup);
    LIBRARY_OPEN(Computer);
    LIBRARY_OPEN(ComputerTextItem);
    LIBRARY_OPEN(ComputerButtonItem);
    LIBRARY_OPEN(ComputerMenu);
    LIBRARY_OPEN(ComputerMap);
    LIBRARY_OPEN(ComputerObjectives);
    LIBRARY_OPEN(ComputerLog);
    LIBRARY_OPEN(ComputerHilight);
    LIBRARY_OPEN(ComputerObject);
    LIBRARY_OPEN(DefineComputerObjective);
    LIBRARY_OPEN(DefineComputerLimit);
    LIBRARY_OPEN(ComputerPlanMenu);
    LIBRARY_OPEN(ComputerSaveMenu);
    LIBRARY_OPEN(ComputerPlan);
    LIBRARY_OPEN(DeathZone);
    LIBRARY_OPEN(HumanView);
    LIBRARY_OPEN(HumanDamage);
    LIBRARY_OPEN(Human);
    LIBRARY_OPEN(HumanPlayerConfig);
    LIBRARY_OPEN(HumanPlayer);
    LIBRARY_OPEN(HumanPlayerInput);
    LIBRARY_OPEN(HumanRemote);
    LIBRARY_OPEN(HumanSoldier);
    LIBRARY_OPEN(PatrolPath);
    LIBRARY_OPEN(PatrolPathCommand);
    LIBRARY_OPEN(AISquad);
    LIBRARY_OPEN(HumanAI);
    LIBRARY_OPEN(HumanAIConfig);
    LIBRARY_OPEN(AmbientArea);
    LIBRARY_OPEN(GlassContainer);
    LIBRARY_OPEN(GlassShatter);
    LIBRARY_OPEN(Glass);
    LIBRARY_OPEN(RadarDish);
    LIBRARY_OPEN(Building);
    LIBRARY_OPEN(GenericTBA);
    LIBRARY_OPEN(Door);
    LIBRARY_OPEN(Switch);
    LIBRARY_OPEN(Cabinet);
    LIBRARY_OPEN(Terminal);
    LIBRARY_OPEN(SCamera);
    LIBRARY_OPEN(SCameraControl);
    LIBRARY_OPEN(AlarmControl);
    LIBRARY_OPEN(Ladder);
    LIBRARY_OPEN(Fence);
    LIBRARY_OPEN(Wire);
    LIBRARY_OPEN(GenericPhysicsObj);
    LIBRARY_OPEN(GenericPhysicsMagicObj);
    LIBRARY_OPEN(Elevator);
    LIBRARY_OPEN(Lift);
    LIBRARY_OPEN(ElevatorFloorIndicator);
    LIBRARY_OPEN(ExplodeMagicObj);
    LIBRARY_OPEN(SimpointObjGenerator);
    LIBRARY_OPEN(Generator);
    LIBRARY_OPEN(Radio);
    LIBRARY_OPEN(MineField);
    LIBRARY_OPEN(AlarmLight);
    LIBRARY_OPEN(RotatingObject);
    LIBRARY_OPEN(PlaceExplosiveTBA);
    LIBRARY_OPEN(SoundGenerator);
    LIBRARY_OPEN(ConveyorBelt);
    LIBRARY_OPEN(SpawnArea);
    LIBRARY_OPEN(SpawnPoint);
    LIBRARY_OPEN(GunShotEffect);
    LIBRARY_OPEN(Smoke);
    LIBRARY_OPEN(EnvironmentSound);
    LIBRARY_OPEN(RainEffect);
    LIBRARY_OPEN(MosquitoSwarm);
    LIBRARY_OPEN(BirdFlock);
    LIBRARY_OPEN(Rudder);
    LIBRARY_OPEN(Hatch);
    LIBRARY_OPEN(Gear);
    LIBRARY_OPEN(CockpitShield);
    LIBRARY_OPEN(Plane);
    LIBRARY_OPEN(HeliType);
    LIBRARY_OPEN(Heli);
    LIBRARY_OPEN(Wheel);
    LIBRARY_OPEN(WheelType);
    LIBRARY_OPEN(Car);
    LIBRARY_OPEN(CarType);
    LIBRARY_OPEN(Rotor);
    LIBRARY_OPEN(Afterburner);
    LIBRARY_OPEN(Train);
    LIBRARY_OPEN(Missile);
    LIBRARY_OPEN(HitZone);
    LIBRARY_OPEN(RocketPod);
    LIBRARY_OPEN(HeliDoor);
    LIBRARY_OPEN(HeliWheel);
    LIBRARY_OPEN(CarDoor);
    LIBRARY_OPEN(CarAI);
    LIBRARY_OPEN(ConditionalSound);
    LIBRARY_OPEN(MenuManager);
    LIBRARY_OPEN(Cursor);
    LIBRARY_OPEN(MenuWindow);
    LIBRARY_OPEN(ControlsMenu);
    LIBRARY_OPEN(ModelViewBox);
    LIBRARY_OPEN(MenuFrame);
    LIBRARY_OPEN(MenuScreen);
    LIBRARY_OPEN(MenuButton);
    LIBRARY_OPEN(MenuText);
    LIBRARY_OPEN(SlideBar);
    LIBRARY_OPEN(ListBox);
    LIBRARY_OPEN(ToggleBox);
    LIBRARY_OPEN(InputBox);
    LIBRARY_OPEN(AsciiBox);
    LIBRARY_OPEN(ScrollListBox);
    LIBRARY_OPEN(PictureBox);
    LIBRARY_OPEN(TextBox);
    LIBRARY_OPEN(TypeWriterBox);
    LIBRARY_OPEN(DialogWindow);
    LIBRARY_OPEN(BackgroundFX);
    LIBRARY_OPEN(MenuLoader);
    LIBRARY_OPEN(ColumnView);
    LIBRARY_OPEN(ColumnViewColumn);
    LIBRARY_OPEN(MenuStatsScreen);
    LIBRARY_OPEN(SaveGame);
    Record(&Library_tOpened, "MTP_SetOpenedLODVirModels");
    MTP_SetOpenedLODVirModels();
}

void J_Close() {
    LIBRARY_CLOSE(SaveGame);
    LIBRARY_CLOSE(MenuStatsScreen);
    LIBRARY_CLOSE(ColumnViewColumn);
    LIBRARY_CLOSE(ColumnView);
    LIBRARY_CLOSE(MenuLoader);
    LIBRARY_CLOSE(BackgroundFX);
    LIBRARY_CLOSE(DialogWindow);
    LIBRARY_CLOSE(TypeWriterBox);
    LIBRARY_CLOSE(TextBox);
    LIBRARY_CLOSE(PictureBox);
    LIBRARY_CLOSE(ScrollListBox);
    LIBRARY_CLOSE(AsciiBox);
    LIBRARY_CLOSE(InputBox);
    LIBRARY_CLOSE(ToggleBox);
    LIBRARY_CLOSE(ListBox);
    LIBRARY_CLOSE(SlideBar);
    LIBRARY_CLOSE(MenuText);
    LIBRARY_CLOSE(MenuButton);
    LIBRARY_CLOSE(MenuScreen);
    LIBRARY_CLOSE(MenuFrame);
    LIBRARY_CLOSE(ModelViewBox);
    LIBRARY_CLOSE(ControlsMenu);
    LIBRARY_CLOSE(MenuWindow);
    LIBRARY_CLOSE(Cursor);
    LIBRARY_CLOSE(MenuManager);
    LIBRARY_CLOSE(ConditionalSound);
    LIBRARY_CLOSE(CarAI);
    LIBRARY_CLOSE(CarDoor);
    LIBRARY_CLOSE(HeliWheel);
    LIBRARY_CLOSE(HeliDoor);
    LIBRARY_CLOSE(RocketPod);
    LIBRARY_CLOSE(HitZone);
    LIBRARY_CLOSE(Missile);
    LIBRARY_CLOSE(Train);
    LIBRARY_CLOSE(Afterburner);
    LIBRARY_CLOSE(Rotor);
    LIBRARY_CLOSE(Wheel);
    LIBRARY_CLOSE(CarType);
    LIBRARY_CLOSE(Car);
    LIBRARY_CLOSE(WheelType);
    LIBRARY_CLOSE(Heli);
    LIBRARY_CLOSE(HeliType);
    LIBRARY_CLOSE(Plane);
    LIBRARY_CLOSE(CockpitShield);
    LIBRARY_CLOSE(Gear);
    LIBRARY_CLOSE(Hatch);
    LIBRARY_CLOSE(Rudder);
    LIBRARY_CLOSE(BirdFlock);
    LIBRARY_CLOSE(MosquitoSwarm);
    LIBRARY_CLOSE(RainEffect);
    LIBRARY_CLOSE(EnvironmentSound);
    LIBRARY_CLOSE(Smoke);
    LIBRARY_CLOSE(GunShotEffect);
    LIBRARY_CLOSE(SpawnPoint);
    LIBRARY_CLOSE(SpawnArea);
    LIBRARY_CLOSE(ConveyorBelt);
    LIBRARY_CLOSE(SoundGenerator);
    LIBRARY_CLOSE(PlaceExplosiveTBA);
    LIBRARY_CLOSE(RotatingObject);
    LIBRARY_CLOSE(AlarmLight);
    LIBRARY_CLOSE(MineField);
    LIBRARY_CLOSE(Radio);
    LIBRARY_CLOSE(Generator);
    LIBRARY_CLOSE(SimpointObjGenerator);
    LIBRARY_CLOSE(ExplodeMagicObj);
    LIBRARY_CLOSE(ElevatorFloorIndicator);
    LIBRARY_CLOSE(Lift);
    LIBRARY_CLOSE(Elevator);
    LIBRARY_CLOSE(GenericPhysicsMagicObj);
    LIBRARY_CLOSE(GenericPhysicsObj);
    LIBRARY_CLOSE(Wire);
    LIBRARY_CLOSE(Fence);
    LIBRARY_CLOSE(Ladder);
    LIBRARY_CLOSE(AlarmControl);
    LIBRARY_CLOSE(SCameraControl);
    LIBRARY_CLOSE(SCamera);
    LIBRARY_CLOSE(Terminal);
    LIBRARY_CLOSE(Cabinet);
    LIBRARY_CLOSE(Switch);
    LIBRARY_CLOSE(Door);
    LIBRARY_CLOSE(GenericTBA);
    LIBRARY_CLOSE(Building);
    LIBRARY_CLOSE(RadarDish);
    LIBRARY_CLOSE(Glass);
    LIBRARY_CLOSE(GlassShatter);
    LIBRARY_CLOSE(GlassContainer);
    LIBRARY_CLOSE(AmbientArea);
    LIBRARY_CLOSE(HumanSoldier);
    LIBRARY_CLOSE(HumanRemote);
    LIBRARY_CLOSE(HumanPlayerInput);
    LIBRARY_CLOSE(HumanPlayer);
    LIBRARY_CLOSE(HumanPlayerConfig);
    LIBRARY_CLOSE(Human);
    LIBRARY_CLOSE(HumanDamage);
    LIBRARY_CLOSE(HumanView);
    LIBRARY_CLOSE(HumanAIConfig);
    LIBRARY_CLOSE(HumanAI);
    LIBRARY_CLOSE(AISquad);
    LIBRARY_CLOSE(PatrolPathCommand);
    LIBRARY_CLOSE(PatrolPath);
    LIBRARY_CLOSE(DeathZone);
    LIBRARY_CLOSE(ComputerSaveMenu);
    LIBRARY_CLOSE(ComputerPlanMenu);
    LIBRARY_CLOSE(ComputerPlan);
    LIBRARY_CLOSE(DefineComputerLimit);
    LIBRARY_CLOSE(DefineComputerObjective);
    LIBRARY_CLOSE(ComputerObject);
    LIBRARY_CLOSE(ComputerHilight);
    LIBRARY_CLOSE(ComputerLog);
    LIBRARY_CLOSE(ComputerObjectives);
    LIBRARY_CLOSE(ComputerMap);
    LIBRARY_CLOSE(ComputerMenu);
    LIBRARY_CLOSE(ComputerButtonItem);
    LIBRARY_CLOSE(ComputerTextItem);
    LIBRARY_CLOSE(Computer);
    LIBRARY_CLOSE(GenericPickup);
    LIBRARY_CLOSE(GunPickup);
    LIBRARY_CLOSE(AmmoPickup);
    LIBRARY_CLOSE(AddAmmo);
    LIBRARY_CLOSE(PullPin);
    LIBRARY_CLOSE(OverlayHolder);
    LIBRARY_CLOSE(ThermoSight);
    LIBRARY_CLOSE(LaserDotSwitch);
    LIBRARY_CLOSE(LaserDot);
    LIBRARY_CLOSE(FireMode);
    LIBRARY_CLOSE(LaserDesignator);
    LIBRARY_CLOSE(Knife);
    LIBRARY_CLOSE(AIStationaryGunHolder);
    LIBRARY_CLOSE(AIStationaryGun);
    LIBRARY_CLOSE(Medipack);
    LIBRARY_CLOSE(BinocularOverlay);
    LIBRARY_CLOSE(StationaryGun);
    LIBRARY_CLOSE(ProximityMine);
    LIBRARY_CLOSE(Mine);
    LIBRARY_CLOSE(C4Bomb);
    LIBRARY_CLOSE(Bomb);
    LIBRARY_CLOSE(ImpactGrenade);
    LIBRARY_CLOSE(Grenade);
    LIBRARY_CLOSE(ProjectileLauncher);
    LIBRARY_CLOSE(GunShot);
    LIBRARY_CLOSE(GunCasing);
    LIBRARY_CLOSE(Gun);
    LIBRARY_CLOSE(LaserDesignatorOverlay);
    LIBRARY_CLOSE(G11SniperOverlay);
    LIBRARY_CLOSE(AugSniperOverlay);
    LIBRARY_CLOSE(G36SniperOverlay);
    LIBRARY_CLOSE(Psg1SniperOverlay);
    LIBRARY_CLOSE(DragunovSniperOverlay);
    LIBRARY_CLOSE(SniperOverlay);
    LIBRARY_CLOSE(ZoomOverlay);
    LIBRARY_CLOSE(Zoom);
    LIBRARY_CLOSE(FireType);
    LIBRARY_CLOSE(MuzzleFlash);
    LIBRARY_CLOSE(WeaponTypeParameters);
    LIBRARY_CLOSE(WeaponType);
    LIBRARY_CLOSE(AmmoType);
    LIBRARY_CLOSE(BulletHole);
    LIBRARY_CLOSE(ExplodeObject);
    LIBRARY_CLOSE(FlashBang);
    LIBRARY_CLOSE(Explosion0);
    LIBRARY_CLOSE(HumanCamera);
    LIBRARY_CLOSE(ConditionalContainer);
    LIBRARY_CLOSE(SubLevel);
    LIBRARY_CLOSE(EditVariable);
    LIBRARY_CLOSE(Flow);
    LIBRARY_CLOSE(GameFunctions);
    LIBRARY_CLOSE(Game);
    LIBRARY_CLOSE(NetworkConfig);
    LIBRARY_CLOSE(GfxOptions);
    LIBRARY_CLOSE(Config);
    LIBRARY_CLOSE(LevelFlow);
    LIBRARY_CLOSE(GameMaterial);
    LIBRARY_CLOSE(AIDetection);
    LIBRARY_CLOSE(SequenceCommand);
    LIBRARY_CLOSE(NetMission);
    LIBRARY_CLOSE(Client);
    LIBRARY_CLOSE(Server);
    LIBRARY_CLOSE(TeamManager);
    LIBRARY_CLOSE(SlotCategory);
    LIBRARY_CLOSE(SlotSelector);
    LIBRARY_CLOSE(WeaponTypeAnim);
    LIBRARY_CLOSE(WeaponMagicObj);
    LIBRARY_CLOSE(Weapon);
    LIBRARY_CLOSE(Consoled);
    LIBRARY_CLOSE(ASE);
    LIBRARY_CLOSE(GameSpy);
    LIBRARY_CLOSE(SpyBrowser);
    LIBRARY_CLOSE(MapControl);
    LIBRARY_CLOSE(RadioCom);
    LIBRARY_CLOSE(Netshop);
    LIBRARY_CLOSE(NetworkCommand);
    LIBRARY_CLOSE(NetworkGameItem);
    LIBRARY_CLOSE(NetManager);
    LIBRARY_CLOSE(HintsScreen);
    LIBRARY_CLOSE(GameScreen);
    LIBRARY_CLOSE(StatusMessage);
    LIBRARY_CLOSE(StatusMessageScreen);
    LIBRARY_CLOSE(StatusScreen);
    LIBRARY_CLOSE(TextScroller);
    LIBRARY_CLOSE(ActionMenuScreen);
    LIBRARY_CLOSE(IntroScreen);
    LIBRARY_CLOSE(MissionScoreScreen);
    LIBRARY_CLOSE(Tracerbullet);
    LIBRARY_CLOSE(MissionTimer);
    LIBRARY_CLOSE(MissionScoreSettings);
    LIBRARY_CLOSE(Mission);
    I_Close();
}

const char* Library_GetOpened(int32_t n) { return TraceEntry(Library_tOpened, n); }
int32_t Library_GetNumberOfOpened() { return Library_tOpened.nNames; }
const char* Library_GetClosed(int32_t n) { return TraceEntry(Library_tClosed, n); }
int32_t Library_GetNumberOfClosed() { return Library_tClosed.nNames; }
int32_t Library_GetBlocksLeftAtMemClose() { return Library_nBlocksLeftAtMemClose; }

void Library_ResetForTest() {
    if (Library_isOpen) LDebug_Fatal("Library_ResetForTest: the chain is still open.");
    Display_ResetForTest();
    Library_tOpened.nNames = 0;
    Library_tClosed.nNames = 0;
    Library_nBlocksLeftAtMemClose = -1;
}
