/*
 * Draws the map computer's object overlay. Open registers a task type whose draw handler reads the
 * map camera into one ComputerObjectInfo record. Then, for each group enabled in the task's draw
 * flags, it triggers the draw-computer-object event on that group's task list with the record as
 * context. Answering handlers, such as the rigid-object and vehicle ones here, write the object's
 * position, orientation, size and marker into that shared record. They then call the sprite,
 * marker and text drawers, which turn the position into camera space and project it by depth and
 * zoom. Open must run before New returns a task, and Close clears the table, events and type.
 */
#include "ui/computer/computerobject.h"

#include <cmath>

#include "foundation/tasklist.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "level/configtext.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/spawnarea.h"
#include "objects/scamera.h"
#include "presentation/display.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/transcontext.h"
#include "presentation/viewportqtask.h"
#include "script/symbol.h"
#include "ui/computer/computerhilight.h"
#include "ui/computer/computermap.h"
#include "ui/computer/computerobjectives.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/menumanager.h"
#include "vehicles/vehicle.h"
#include "weapons/aistationarygunholder.h"
#include "weapons/c4bomb.h"
#include "world/dyncubeobj.h"
#include "world/gamefunctions.h"
#include "world/qcamera.h"
#include "world/qobj.h"
#include "world/worldquery.h"

// RGB values in the range 0 to 255, indexed by marker colour. The script constants name 0 red, 1
// yellow, 2 green and 4 blue, and index 5 is the sprites' colour.
const Real32x3 ComputerObject_atMarkerColor[COMPUTEROBJECT_MARKER_COLORS] = {
    {255.0f, 0.0f, 0.0f}, {255.0f, 255.0f, 0.0f}, {0.0f, 200.0f, 0.0f},
    {64.0f, 255.0f, 64.0f}, {0.0f, 0.0f, 255.0f}, {102.0f, 153.0f, 255.0f}};

namespace {

// Point tables of the line markers, (x, y) pairs closing on the first point.
constexpr float kBox[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f};
// The apex is at y = -2.5 and the base at y = 1.0, so the tip points toward negative y. The large
// triangle is a taller, wider version of it.
constexpr float kTriangle[] = {0.0f, -2.5f, 1.5f, 1.0f, -1.5f, 1.0f, 0.0f, -2.5f};
constexpr float kLargeTriangle[] = {0.0f, -7.5f, 3.5f, 3.0f, -3.5f, 3.0f, 0.0f, -7.5f};
struct LineMarker {
    const float* pfPoints;
    int32_t nPoints;
};
// nPoints counts (x, y) pairs including the closing repeat: 5 for the box and 4 for each triangle.
constexpr LineMarker kLineMarkers[] = {{kBox, 5}, {kTriangle, 4}, {kLargeTriangle, 4}};

// The sprites' colour: light blue at half intensity.
constexpr int32_t kSpriteColor = 5;
// Labels start 10 pixels right of the clamped ground point and wrap at 128 pixels, in the font
// named below.
constexpr float kLabelLineWidth = 128.0f;
constexpr int32_t kLabelOffset = 10;
constexpr char kLabelFont[] = "font4.fnt";

// Module state. The type is QTASK_TYPE_UNDEFINED until Open and after Close, and the two sprites
// come from Open's registrations and are read by DrawMarker.
struct ComputerObjectModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GameSpriteItem* ptTriangleGameSprite = nullptr;
    GameSpriteItem* ptDiamondGameSprite = nullptr;
};
ComputerObjectModule ComputerObject_t;

struct ScriptConstant {
    const char* zName;
    int32_t nValue;
};
// Open exposes these to scripts. Colour values index ComputerObject_atMarkerColor, and
// DrawMarker's range check rejects -1, so an object with that colour draws no marker.
constexpr ScriptConstant kConstants[] = {
    {"MARKER_NONE", COMPUTEROBJECT_MARKER_NONE}, {"MARKER_BOX", COMPUTEROBJECT_MARKER_BOX},
    {"MARKER_COLOR_NONE", -1},                   {"MARKER_COLOR_RED", 0},
    {"MARKER_COLOR_YELLOW", 1},                  {"MARKER_COLOR_GREEN", 2},
    {"MARKER_COLOR_BLUE", 4}};

// Open sizes the type with sizeof(ComputerObject), so tasks of this type carry the ComputerObject
// record that these casts read.
ComputerObject* AsComputerObject(QTask* task) { return reinterpret_cast<ComputerObject*>(task); }

// Projection needs the camera position and orientation, and every drawer also needs the object's
// position. A record lacking any of them draws nothing.
bool HasCamera(const ComputerObjectInfo* info) {
    return info && info->ptCameraPos && info->ptCameraOrientation && info->ptPos;
}

// Offset from the camera turned into camera space by the matrix's columns.
Real32x3 ToCameraSpace(const Real64x3& point, const ComputerObjectInfo* info) {
    const Real64x3& c = *info->ptCameraPos;
    const Real32x9& m = *info->ptCameraOrientation;
    const float dx = static_cast<float>(point.x - c.x), dy = static_cast<float>(point.y - c.y),
                dz = static_cast<float>(point.z - c.z);
    // The resulting z is the depth that Project later divides by.
    return Real32x3{dx * m.m00 + dy * m.m10 + dz * m.m20, dx * m.m01 + dy * m.m11 + dz * m.m21,
                    dx * m.m02 + dy * m.m12 + dz * m.m22};
}

float ScreenWidth() { return static_cast<float>(Display_GetActiveMode()->nWidth); }
float ScreenHeight() { return static_cast<float>(Display_GetActiveMode()->nHeight); }

// A point at depth 1 or nearer counts as at depth 1, so nothing divides by a
// depth of zero.
void Project(float* x, float* y, float cx, float cy, float depth, float zoom) {
    const float w = ScreenWidth(), h = ScreenHeight();
    // s turns camera-space units into pixels. With a 640-wide mode, depth 10 and zoom 2, s = 320 /
    // 20 = 16, so cx = 5 lands at x = 320 + 80 = 400.
    const float s = (w * 0.5f) / ((depth > 1.0f ? depth : 1.0f) * zoom);
    *x = w * 0.5f + cx * s;
    *y = Display_GetAspectRatio() * (cy * s) + h * 0.5f;
}

// The label font comes from the live game screen's in-game menu.
QSprite* LabelFont() {
    return MenuManager_GetFont(GameScreen_GetInGameMenu(GameScreen_GetLive()), kLabelFont);
}

// Where on the screen the object's point, snapped to what lies below it, shows.
void ProjectOnGround(ComputerObjectInfo* info, float* x, float* y) {
    Real64x3 ground;
    ComputerObject_SnapToObject(info, &ground);
    const Real32x3 p = ToCameraSpace(ground, info);
    ComputerObject_ProjectRotatedPos(x, y, &p, info, 1);
}

// Objects without a sprite are skipped. The sprite is centred on the ground point by subtracting
// half its width and half its height.
void DrawSprite(ComputerObjectInfo* info) {
    if (!info || !info->ptSprite || !HasCamera(info)) return;
    float x = 0.0f, y = 0.0f;
    ProjectOnGround(info, &x, &y);
    const Real32x3& c = ComputerObject_atMarkerColor[kSpriteColor];
    QSprite_RegisterAZ(info->ptSprite, x - static_cast<float>(QSprite_GetWidth(info->ptSprite)) * 0.5f,
                       y - static_cast<float>(QSprite_GetHeight(info->ptSprite)) * 0.5f, c.x * 0.5f, c.y * 0.5f,
                       c.z * 0.5f, 1.0f, COMPUTEROBJECT_DEPTH, 0, COMPUTEROBJECT_FLAGS, -1);
}

// Kinds past the diamond, and colours past the table, come only from a
// designer's marker expression: they draw nothing.
void DrawMarker(ComputerObjectInfo* info) {
    // The kind must lie between the box and the diamond, the colour must lie inside the table, and
    // the camera fields must be set.
    if (!info || info->eMarker < COMPUTEROBJECT_MARKER_BOX || info->eMarker > COMPUTEROBJECT_MARKER_DIAMOND ||
        info->eMarkerColor < 0 || info->eMarkerColor >= COMPUTEROBJECT_MARKER_COLORS || !HasCamera(info))
        return;
    // A floor on the size keeps the markers of small objects visible.
    const float size = info->vSize > COMPUTEROBJECT_MIN_MARKER_SIZE ? info->vSize : COMPUTEROBJECT_MIN_MARKER_SIZE;
    const Real32x3 p = ToCameraSpace(*info->ptPos, info);
    float x = 0.0f, y = 0.0f;
    // This projection is unclamped (isClamped 0), unlike labels and sprites, so a marker can sit
    // off screen.
    ComputerObject_ProjectRotatedPos(&x, &y, &p, info, 0);
    const Real32x2 world{size, size};
    Real32x2 screen{0.0f, 0.0f};
    // This uses the same depth floor of 1 as Project, so the marker's pixel size shrinks with
    // distance the same way its position moves.
    TransContext_ProjectSize(&screen, &world, p.z > 1.0f ? p.z : 1.0f);
    float alpha = 0.0f, beta = 0.0f, theta = 0.0f;
    // Only theta, the third angle, turns the marker. Without an orientation theta stays 0 and the
    // marker is upright.
    if (info->ptOrientation) Real32x9_GetAngles(info->ptOrientation, &alpha, &beta, &theta);
    const Real32x3& c = ComputerObject_atMarkerColor[info->eMarkerColor];

    if (info->eMarker == COMPUTEROBJECT_MARKER_BOX) {
        const LineMarker& m = kLineMarkers[COMPUTEROBJECT_MARKER_BOX];
        // The box is drawn as lines, rotated by -theta and scaled by the projected size, at alpha
        // 0.75.
        QSprite_RegisterLineMesh(m.pfPoints, m.nPoints, x, y, COMPUTEROBJECT_DEPTH, c.x, c.y, c.z, 0.75f, 1.0f,
                                 -theta, screen.x, screen.y, COMPUTEROBJECT_FLAGS, -1);
        return;
    }
    // The sprite's half extents are pulled 10% toward 128: a screen.x of 28 gives 128 - 90 = 38,
    // and 228 gives 218. The large triangle then grows by half, so 38 becomes 57.
    float bx = 128.0f + 0.9f * (screen.x - 128.0f), by = 128.0f + 0.9f * (screen.y - 128.0f);
    if (info->eMarker == COMPUTEROBJECT_MARKER_LARGE_TRIANGLE) {
        bx *= 1.5f;
        by *= 1.5f;
    }
    const float s = std::sin(theta), k = std::cos(theta);
    // The centre moves a third of by along the rotated vertical. With theta 0 it sits by / 3 above
    // the projected point.
    const float cx = x - s * by / 3.0f, cy = y - k * by / 3.0f;
    // These are the corners of a 2bx by 2by rectangle rotated by theta around (cx, cy). With theta
    // 0 they are (cx - bx, cy - by), (cx + bx, cy - by), (cx - bx, cy + by) and (cx + bx, cy +
    // by).
    const QSpriteCorners corners{cx - k * bx - s * by, cy + s * bx - k * by, cx + k * bx - s * by,
                                 cy - s * bx - k * by, cx - k * bx + s * by, cy + s * bx + k * by,
                                 cx + k * bx + s * by, cy - s * bx + k * by};
    // The diamond kind uses the diamond sprite, and both triangle kinds use the triangle sprite.
    const GameSpriteItem* item = info->eMarker == COMPUTEROBJECT_MARKER_DIAMOND ? ComputerObject_t.ptDiamondGameSprite
                                                                                : ComputerObject_t.ptTriangleGameSprite;
    // A sprite that Open did not obtain draws nothing.
    if (!item) return;
    // Alpha pulses between 0.3 and 0.7, one cycle every 20π ticks (about 63).
    const float pulse = 0.5f + 0.2f * std::sin(static_cast<float>(FlowClock_GetTicks()) / 10.0f);
    QSprite_Register4AZ(&item->tSprite, corners, c.x * 0.5f, c.y * 0.5f, c.z * 0.5f, pulse, COMPUTEROBJECT_DEPTH, 0,
                        COMPUTEROBJECT_SPRITE_MARKER_FLAGS, -1);
}

// Zoom level 1 shows the title key, level 2 and above the info key, and lower levels nothing. A
// missing or empty key draws nothing, and the key is localised before printing.
void DrawText(ComputerObjectInfo* info) {
    if (!HasCamera(info)) return;
    const int32_t zoom = ComputerMap_GetZoomLevel();
    const char* key = zoom == 1 ? info->pzTitle : zoom >= 2 ? info->pzInfo : nullptr;
    if (!key || !key[0]) return;
    float x = 0.0f, y = 0.0f;
    ProjectOnGround(info, &x, &y);
    ComputerObjectives_Print(static_cast<int32_t>(x) + kLabelOffset, static_cast<int32_t>(y), COMPUTEROBJECT_DEPTH,
                             static_cast<int32_t>(kLabelLineWidth), 0, Config_GetLocalizedString(key), LabelFont(), 0);
}

// The order is sprite, marker, text. Open installs this table and Close replaces it with null.
constexpr ComputerObjectTable kTable = {DrawSprite, DrawMarker, DrawText};

// The object's place, turn and size as every rigid object gives them.
void DescribeRigid(QTask* object, ComputerObjectInfo* info) {
    // The record gets pointers into the object's own records, not copies, and they overwrite
    // whatever the previous object in the pass left.
    info->ptPos = &QObj_Get(object)->vPosition;
    info->ptOrientation = &ModelObj_Get(object)->mOrientation;
    info->vSize = RigidDynCubeObj_GetRadius(object);
}

// Draw flags start at 0, so a new task draws no group until ComputerObject_SetDrawFlags is called.
void* Create(QTask* task, void*) {
    AsComputerObject(task)->nDrawFlags = 0;
    return nullptr;
}

// The task owns nothing, so deletion has nothing to free.
void* Delete(QTask*) { return nullptr; }

// Prefers the live game screen's viewport camera and falls back to the game state's camera. With
// neither, Draw does nothing.
QCamera* MapCamera() {
    if (QTask* viewport = GameScreen_GetViewportQTask(GameScreen_GetLive())) return ViewportQTask_GetQCamera(viewport);
    return GameState_GetQCamera();
}

// One info record serves the whole pass. The camera fields point into the camera, and marker none
// with colour -1 means DrawMarker draws nothing until some handler sets a marker.
void* Draw(QTask* task) {
    const int32_t flags = AsComputerObject(task)->nDrawFlags;
    const QCamera* camera = MapCamera();
    if (!camera) return nullptr;
    ComputerObjectInfo info{};
    info.ptCameraPos = &camera->vPosition;
    info.ptCameraOrientation = &camera->mOrientation;
    info.vZoom = camera->fZoom;
    info.eMarker = COMPUTEROBJECT_MARKER_NONE;
    info.eMarkerColor = -1;
    // Fetched once and reused for every group below.
    const QTaskEvent event = ComputerObject_GetDrawComputerObjectQTaskEvent();

    if (flags & COMPUTEROBJECT_DRAW_HUMANS)
        QTaskList_TriggerQTaskEventAnswering(Human_GetHumanQTaskList(), event, &info);
    if (flags & COMPUTEROBJECT_DRAW_VEHICLES)
        QTaskList_TriggerQTaskEventAnswering(GameFunctions_GetVehicleQTaskList(), event, &info);
    if (flags & COMPUTEROBJECT_DRAW_HILIGHTS)
        QTaskList_TriggerQTaskEventAnswering(ComputerHilight_GetQTaskList(), event, &info);

    // The team parts need the local player's client; a game without one (a
    // dedicated server) draws everything else.
    const NetworkClient* local = nullptr;
    // A local client exists only in multiplayer, and it is found from the local player's human
    // task.
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) {
        QTask* player = HumanPlayer_GetQTask();
        local = player ? NetManager_FindClientFromHumanQTask(player) : nullptr;
    }
    if (local) {
        // Spawn areas are drawn for the local client's team.
        SpawnArea_DrawAllActiveComputerObjects(&info, local->nTeam);
        C4Bomb* bomb = C4Bomb_GetQTask();
        // The bomb is a single task, so it gets the event directly, and only when its type has a
        // handler for that event.
        if (bomb && QTask_GetHandler(event, bomb->tQTask.nType).pfContext)
            QTask_TriggerQTaskEvent(&bomb->tQTask, event, &info);
    }
    // Camera lenses need the cameras flag, a zoom level above 0 and a local client on the
    // defending team. They answer the object event first, then the cone event.
    if ((flags & COMPUTEROBJECT_DRAW_CAMERAS) && ComputerMap_GetZoomLevel() > 0 && local &&
        local->nTeam == NetMission_GetDefendingTeam()) {
        QTaskList* lenses = SCamera_SCameraLensGetQTaskList();
        QTaskList_TriggerQTaskEventAnswering(lenses, event, &info);
        QTaskList_TriggerQTaskEventAnswering(lenses, ComputerObject_GetDrawCameraConeQTaskEvent(), &info);
    }
    // The notified list and the stationary gun holders share one flag.
    if (flags & COMPUTEROBJECT_DRAW_NOTIFIED) {
        QTaskList_TriggerQTaskEventAnswering(GameFunctions_GetNotifyQTaskList(), event, &info);
        QTaskList_TriggerQTaskEventAnswering(AIStationaryGunHolder_GetQTaskList(), event, &info);
    }
    return nullptr;
}

}  // namespace

// Traces down from COMPUTEROBJECT_SNAP_ABOVE over the point to COMPUTEROBJECT_SNAP_BELOW under it
// and returns the hit point. Without a world it returns the lower end of the trace.
void ComputerObject_SnapToObject(const ComputerObjectInfo* info, Real64x3* out) {
    const Real64x3& p = *info->ptPos;
    const Real64x3 from{p.x, p.y, p.z + COMPUTEROBJECT_SNAP_ABOVE};
    const Real64x3 to{p.x, p.y, p.z - COMPUTEROBJECT_SNAP_BELOW};
    World* world = GameState_GetWorld();
    if (!world) {
        *out = to;
        return;
    }
    TraceLinesResult hit{};
    World_TraceLines(world, &hit, &from, &to, 1, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFFu);
    *out = hit.vHitPoint;
}

// Clamping keeps the point within 15–85% of the width and 10–80% of the height. On 640 by 480, x
// stays in [96, 544] and y in [48, 384].
void ComputerObject_ProjectRotatedPos(float* x, float* y, const Real32x3* point, const ComputerObjectInfo* info,
                                      int32_t isClamped) {
    Project(x, y, point->x, point->y, point->z, info->vZoom);
    if (!isClamped) return;
    const float w = ScreenWidth(), h = ScreenHeight();
    *x = *x < 0.15f * w ? 0.15f * w : *x > 0.85f * w ? 0.85f * w : *x;
    *y = *y < 0.1f * h ? 0.1f * h : *y > 0.8f * h ? 0.8f * h : *y;
}

void ComputerObject_ProjectWorldPos(float* x, float* y, float* depth, const Real64x3* point,
                                    const ComputerObjectInfo* info) {
    const Real64x3& c = *info->ptCameraPos;
    const Real32x9& m = *info->ptCameraOrientation;
    const float dx = static_cast<float>(point->x - c.x), dy = static_cast<float>(point->y - c.y),
                dz = static_cast<float>(point->z - c.z);
    // Unlike ToCameraSpace, this dots the camera offset with the orientation's rows.
    const float px = dx * m.m00 + dy * m.m01 + dz * m.m02, py = dx * m.m10 + dy * m.m11 + dz * m.m12,
                pz = dx * m.m20 + dy * m.m21 + dz * m.m22;
    Project(x, y, px, py, pz, info->vZoom);
    // The optional depth is the camera-space z before Project applies its floor of 1.
    if (depth) *depth = pz;
}

// Handles the event for rigid dynamic cube objects. It fills the record from the object, then
// draws sprite, marker and text with whatever sprite, marker and colour the record already holds.
void* RigidDynCubeObj_DrawComputerObjectHandler(QTask* object, void* context) {
    auto* info = static_cast<ComputerObjectInfo*>(context);
    if (!info) return nullptr;
    DescribeRigid(object, info);
    DrawSprite(info);
    DrawMarker(info);
    DrawText(info);
    return nullptr;
}

// Vehicles draw a yellow box (colour 1). They draw only at zoom levels other than 0 and 3, and
// only when registered with the dynamic cube objects.
void* ComputerObject_VehicleDrawComputerObjectHandler(QTask* vehicle, void* context) {
    auto* info = static_cast<ComputerObjectInfo*>(context);
    const int32_t zoom = ComputerMap_GetZoomLevel();
    if (!info || zoom == 0 || zoom == 3 || !DynCubeObj_IsRegistered(vehicle)) return nullptr;
    DescribeRigid(vehicle, info);
    info->eMarker = COMPUTEROBJECT_MARKER_BOX;
    info->eMarkerColor = 1;
    DrawMarker(info);
    return nullptr;
}

// The order is: the type and its handlers, then the event handlers on rigid objects and vehicles,
// the sprites and the script constants. The table comes last, and it is what makes the drawers
// reachable.
void ComputerObject_Open() {
    ComputerObjectModule& t = ComputerObject_t;
    t.eType = QTask_NewQTaskType("ComputerObject", sizeof(ComputerObject), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, Screen_GetDrawQTaskEvent(), Draw);
    const QTaskEvent event = ComputerObject_GetDrawComputerObjectQTaskEvent();
    ComputerObject_GetDrawCameraConeQTaskEvent();
    QTask_LinkQTaskEventHandlerFn(RigidDynCubeObj_GetQTaskType(), event, RigidDynCubeObj_DrawComputerObjectHandler);
    QTask_LinkQTaskEventHandlerFn(Vehicle_GetQTaskType(), event, ComputerObject_VehicleDrawComputerObjectHandler);
    t.ptTriangleGameSprite = GameFunctions_RegisterGameSprite("triangle.spr");
    t.ptDiamondGameSprite = GameFunctions_RegisterGameSprite("diamond.spr");
    for (const ScriptConstant& c : kConstants) Script_RegisterConst(c.zName, c.nValue);
    ComputerObject_SetTable(&kTable);
}

// Reverses Open. The table goes first so nothing draws through it, then the events and the type
// go. Resetting the state makes ComputerObject_New return null.
void ComputerObject_Close() {
    ComputerObject_SetTable(nullptr);
    ComputerObject_DeleteQTaskEvents();
    if (ComputerObject_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ComputerObject_t.eType);
    ComputerObject_t = ComputerObjectModule{};
}

QTaskType ComputerObject_GetQTaskType() { return ComputerObject_t.eType; }

QTask* ComputerObject_New(QTask* parent) {
    if (ComputerObject_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(parent, ComputerObject_t.eType, nullptr);
}

void ComputerObject_SetDrawFlags(QTask* task, int32_t flags) {
    // A null task is ignored. The flags select the groups that Draw triggers.
    if (task) AsComputerObject(task)->nDrawFlags = flags;
}

int32_t ComputerObject_GetDrawFlags(const QTask* task) {
    // A null task reads as 0, meaning no groups.
    return task ? reinterpret_cast<const ComputerObject*>(task)->nDrawFlags : 0;
}
