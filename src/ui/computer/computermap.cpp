/*
 * Runs the map computer's overhead map page: a task that takes over the game viewport's camera,
 * hangs it a fixed height above the terrain, and lets the player pan, drag, zoom, pick and follow
 * objects. Camera position, zoom level and a pending position task live in module globals, so they
 * outlast the page. Create seeds the camera. Each tick Run calls Trace for input, re-seats the
 * position over the terrain, clips it to the level's limit area and reapplies the camera. Delete
 * remembers the position and clears the camera. Open registers the type, a follow-query event and
 * a script symbol for the zoom level; Close undoes these and resets the kept state.
 */
#include "ui/computer/computermap.h"

#include <cmath>

#include "foundation/inputdevice.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "humans/human.h"
#include "level/gamestate.h"
#include "level/inputport.h"
#include "level/level.h"
#include "levelobjects/levelflow.h"
#include "objects/scamera.h"
#include "presentation/display.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/soundsys.h"
#include "presentation/transcontext.h"
#include "presentation/viewportqtask.h"
#include "script/symbol.h"
#include "ui/computer/computermenu.h"
#include "ui/computer/computerobject.h"
#include "ui/computer/computerpage.h"
#include "ui/computer/definecomputerlimit.h"
#include "ui/computer/menuitem.h"
#include "ui/menu/gamescreen.h"
#include "weapons/mine.h"
#include "world/qcamera.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Zoom angles, level 0 widest. vFOV eases toward their tangent: level 0 gives tan(0.785), about
// 1.0, and level 3 about 0.0175.
constexpr float ComputerMap_avZoomLevel[COMPUTERMAP_ZOOM_LEVELS] = {0.7853982f, 0.2617994f, 0.10908308f,
                                                                     0.017453292f};
constexpr double kPanStep = 27306.666;
constexpr double kDragScale = 819200.0;
constexpr double kPickLength = 4096000.0;
constexpr float kPickRadiusScale = 167772160.0f;
constexpr double kGlideStop = 409.6;
constexpr float kPriority = 2000.0f;
constexpr float kNearDistance = 4096.0f;
constexpr double kUnitsPerMetre = 4096.0;
constexpr uint32_t kAllGroups = 0xFFFFFFFFu;
// The keys read entry 1 of the keyboard state; its previous tick is the last entry.
constexpr int32_t kKey = 1;
constexpr int32_t kKeyPrevious = KEYBOARD_NUM_KEY_CODES - 1;
constexpr uint32_t kMouseButton1 = 0x1;
constexpr uint32_t kWheelUp = 0x100;
constexpr uint32_t kWheelDown = 0x200;
constexpr uint64_t kZoomInAction = 0x2000000;
constexpr uint64_t kZoomOutAction = 0x4000000;
// The 2D layer's draw-mode word of sprites: depth tested, with alpha.
constexpr uint32_t kSpriteMode = 0xC0000u;

// Module state rather than page state. A zero tTargetPos means no glide is under way; tLockPos is
// the ground point Pick found.
struct ComputerMapModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eFollowQTaskEvent = QTASK_EVENT_NULL;
    Real64x3 tTargetPos{0, 0, 0};
    Real64x3 tLockPos{0, 0, 0};
    int32_t isSymbolRegistered = 0;
};
ComputerMapModule ComputerMap_t;

// Set by Create; Delete clears it only if it still names the deleted page.
ComputerMap* ComputerMap_ptComputerMap = nullptr;
// The camera and the zoom level are kept across openings of the page.
int16_t ComputerMap_nZoomLevel = 0;
Real64x3 ComputerMap_tPos{0, 0, 0};
// The position at the last Delete. SetCameraPosFromTask reopens there unless it is zero or a
// position task is pending.
Real64x3 ComputerMap_tLastPos{0, 0, 0};
// Weak: the task may go before the page is made.
QReference* ComputerMap_ptPositionQTask = nullptr;

constexpr char kZoomSymbol[] = "Computer_nZoomLevel";

ComputerMap* AsMap(QTask* task) { return reinterpret_cast<ComputerMap*>(task); }

bool IsZero(const Real64x3& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

QTask* PositionQTask() { return QReference_GetQTask(ComputerMap_ptPositionQTask); }

QTask* Viewport() { return GameScreen_GetViewportQTask(GameScreen_GetLive()); }

// The camera record the game's viewport looks through.
QCamera* Camera() {
    // Prefers the game state's camera and asks the live viewport only when there is none.
    if (QCamera* c = GameState_GetQCamera()) return c;
    QTask* viewport = Viewport();
    return viewport ? ViewportQTask_GetQCamera(viewport) : nullptr;
}

float Time() { return LevelFlow_GetTime(); }

void SetCamera(ComputerMap* map) {
    // Applies position, orientation and vFOV at priority 2000, with the page as owner and the
    // level time as stamp; does nothing without a camera.
    if (QCamera* c = Camera())
        QCamera_Set(c, &ComputerMap_tPos, nullptr, &map->tOrientation, map->vFOV, 1.0f, kPriority, &map->tQTask,
                    Time(), 0);
}

// Tangent of the current level's angle: the value vFOV eases toward.
float ZoomTangent() { return std::tan(ComputerMap_avZoomLevel[ComputerMap_nZoomLevel]); }

// The task's camera-target position; false when its type gives none.
bool CameraTarget(QTask* task, Real64x3* out) {
    // Types with no camera-target handler are rejected before the event is triggered, so out is
    // left untouched.
    if (!task || !QTask_GetHandler(QTASK_EVENT_GET_CAMERA_TARGET, task->nType).pfContext) return false;
    CameraTargetInfo info{};
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    *out = info.vPosition;
    return true;
}

// Squared distance in x and y only: the object is compared at its own height.
double FlatDistance2(const Real64x3& a, const Real64x3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool IsHeld(int32_t key) { return (Keyboard_tKeyboard.abyKey[key] & KEYBOARD_KEY_DOWN) != 0; }

void DeleteMoveSound(ComputerMap* map) { QTask_DeleteQTaskAndQTaskRefSafe(&map->ptMoveSoundRef); }

// tTilt is a -pi/2 alpha rotation, and tOrientation turns it a further -pi/2.
// SetCameraPosFromWorldPos uses tTilt's second column for the height offset.
void* Create(QTask* task, void* /*context*/) {
    ComputerMap* map = AsMap(task);
    ComputerMap_ptComputerMap = map;
    Real32x9_CreateAlpha(&map->tTilt, -kPi / 2.0f);
    Real32x9_RotateAlpha(&map->tOrientation, &map->tTilt, -kPi / 2.0f);
    map->ptFollowQTaskRef = nullptr;
    map->ptMoveSoundRef = nullptr;
    // A position task set before the page existed is used here: the camera jumps to it and the
    // reference is dropped, so a later opening uses the last position instead.
    if (QTask* pending = PositionQTask()) {
        ComputerMap_SetCameraPosFromTask(task, pending);
        ComputerMap_SetPositionTask(nullptr);
    }
    // vFOV starts at the level's tangent, so opening the page does not ease in from an unset
    // value.
    map->vFOV = ZoomTangent();
    SetCamera(map);
    // Cube-tree drawing stays on while the page exists; Delete turns it off.
    if (QTask* viewport = Viewport()) ViewportQTask_SetEnableCubeTree(viewport, 1);
    map->nSelectClickTicks = map->nAltClickTicks = 0;
    map->ptComputerObject = ComputerObject_New(task);
    map->vNoise = 1.0f;
    // Starts at full noise, with 60 ticks before the first random burst.
    map->nNoiseTicks = 60;
    map->ptMenuItemQTask = ComputerMenu_CreateScreenMenuItems(nullptr, nullptr, task, 1);
    map->ptPickedLens = nullptr;
    map->nLastMouseButtons = 0;
    return nullptr;
}

void* Run(QTask* task) {
    ComputerMap* map = AsMap(task);
    // While paused only the camera is reapplied. Input, children and noise stand still, but the
    // view stays the map's.
    if (GameState_IsPaused()) {
        SetCamera(map);
        return nullptr;
    }
    // Draw flags are reset every tick, overriding any change LoadBarsCallback made.
    if (map->ptComputerObject) ComputerObject_SetDrawFlags(map->ptComputerObject, 31);
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    // Order matters: input moves the position, then it is re-seated over the terrain, then clipped
    // to the limit, and only then handed to the camera.
    ComputerMap_Trace(task);
    ComputerMap_SetCameraPosRelativeToTerrain(task);
    ComputerMap_ClipCameraPosAgainstLimit();
    SetCamera(map);
    if (QCamera* c = Camera()) c->fDistance = kNearDistance;
    // When the countdown reaches zero, a new level of 0.1 plus 0.4 times a random real is drawn,
    // and a new wait of 15 plus a random number below 75. vNoise then falls by 1/30 each tick
    // until the next draw.
    if (map->nNoiseTicks > 0) {
        --map->nNoiseTicks;
    } else if (map->nNoiseTicks == 0) {
        Random* random = GameState_GetRandomState();
        map->vNoise = 0.1f + Random_GetRandomNumberReal32(random) * 0.4f;
        map->nNoiseTicks = 15 + int32_t(Random_GetRandomNumberBelowLimit(random, 75));
    }
    map->vNoise -= 0.033333335f;
    return nullptr;
}

void* Delete(QTask* task) {
    ComputerMap* map = AsMap(task);
    DeleteMoveSound(map);
    // Remembers where the camera was, so the next opening can return there.
    ComputerMap_tLastPos = ComputerMap_tPos;
    if (ComputerMap_ptComputerMap == map) ComputerMap_ptComputerMap = nullptr;
    ComputerMap_DeleteFollowQTaskRef(task);
    if (QTask* viewport = Viewport()) ViewportQTask_SetEnableCubeTree(viewport, 0);
    if (QCamera* c = Camera()) QCamera_Clear(c);
    return nullptr;
}

void* Draw(QTask* task) {
    ComputerMenu* menu = ComputerPage_GetMenu();
    // tLockPos was set by Pick when the drag began.
    if (menu && menu->isDrag) {
        // The pointer stays on the grabbed ground point.
        Real32x2 screen{menu->vPointerX, menu->vPointerY};
        float depth = 0.0f;
        TransContext_ProjectWorldPos(&screen, &depth, &ComputerMap_t.tLockPos);
        menu->vPointerX = screen.x;
        menu->vPointerY = screen.y;
    }
    if (const ComputerMenuResource* r = ComputerMenu_GetComputerMenuResource()) {
        const ComputerPageSize s = ComputerPage_GetDisplaySize();
        // The compass is placed in 640x480 terms and scaled. On 1280x960 it sits at 1040,100 and
        // is drawn at twice its sprite size.
        const float x = 520.0f * s.w / 640.0f, y = 50.0f * s.h / 480.0f;
        const float w = float(QSprite_GetWidth(&r->tCompass)) * s.w / 640.0f;
        const float h = float(QSprite_GetHeight(&r->tCompass)) * s.h / 480.0f;
        const QSpriteCorners corners{x, y, x + w, y, x, y + h, x + w, y + h};
        QSprite_Register4(&r->tCompass, corners, 128.0f, 128.0f, 128.0f, 0, kSpriteMode, 0);
    }
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());
    return nullptr;
}

// The pick at (vLockX, vLockY): the ground point under it, the human, remote
// mine or lens near it, and what to glide to and follow.
void Pick(ComputerMap* map, bool isZoomed, const ComputerPageSize& s) {
    ComputerMapModule& m = ComputerMap_t;
    QTask* viewport = Viewport();
    QCamera* camera = viewport ? ViewportQTask_GetQCamera(viewport) : nullptr;
    // Gives up without a camera or a display width, and when the lock point lies outside the
    // viewport's clipping rectangle.
    if (!camera || s.w <= 0.0f) return;
    const RenderRect* clip = ViewportQTask_GetClippingRect(viewport);
    if (!(map->vLockX >= clip->fX && map->vLockX < clip->fX + clip->fWidth && map->vLockY >= clip->fY &&
          map->vLockY < clip->fY + clip->fHeight))
        return;
    const double z = camera->fZoom, a = Display_GetAspectRatio();
    // Turns the screen point into a camera-space ray: the centre maps to 0. The vertical term also
    // divides by width and is scaled by aspect. On a 640-wide display, x 480 gives rx = 0.5 ×
    // zoom.
    const double rx = (2.0 * map->vLockX - s.w) * z / s.w, ry = (2.0 * map->vLockY - s.h) * z * a / s.w, rz = 1.0;
    const Real32x9& o = camera->mOrientation;
    // The orientation's rows times the camera-space direction give the world direction.
    Real64x3 dir{o.m00 * rx + o.m01 * ry + o.m02 * rz, o.m10 * rx + o.m11 * ry + o.m12 * rz,
                 o.m20 * rx + o.m21 * ry + o.m22 * rz};
    Real64x3_Normalize(&dir);
    const Real64x3 from = camera->vPosition;
    const Real64x3 to{from.x + dir.x * kPickLength, from.y + dir.y * kPickLength, from.z + dir.z * kPickLength};
    TraceLinesResult hit{};
    // With no world, the lock point is the far end of the ray.
    hit.vHitPoint = to;
    if (World* world = GameState_GetWorld()) World_TraceLines(world, &hit, &from, &to, 1, QTASK_EVENT_NULL, nullptr, kAllGroups);
    m.tLockPos = hit.vHitPoint;
    // The squared pick radius grows with the field of view: at vFOV 1.0 it is 167772160, a radius
    // of about 12953 units in x and y.
    const double radius2 = double(map->vFOV * kPickRadiusScale);

    QTask* human = nullptr;
    if (QTaskList* humans = Human_GetHumanQTaskList()) {
        // Takes the first human in range, not the nearest.
        for (uint32_t i = 0; i < QTaskList_GetCount(humans) && !human; ++i) {
            QTask* h = humans->aptQTask[i];
            if (FlatDistance2(*Human_GetPos(h), hit.vHitPoint) < radius2) human = h;
        }
    }
    bool isMineSet = false;
    // Only in single player, and only with mouse button 1 down, the first remote mine in range is
    // armed to go off after COMPUTERMAP_MINE_TICKS.
    if (GameState_GetGameMode() == GAME_GAMEMODE_SINGLEPLAYER && (Mouse_tMouse.uiButtons & kMouseButton1)) {
        if (QTaskList* mines = Mine_GetMineQTaskList()) {
            for (uint32_t i = 0; i < QTaskList_GetCount(mines) && !isMineSet; ++i) {
                QTask* t = mines->aptQTask[i];
                Mine* mine = Mine_Get(t);
                if (!mine->isRemoteMine || FlatDistance2(QObj_Get(t)->vPosition, hit.vHitPoint) >= radius2) continue;
                mine->isArmed = 1;
                mine->nTimeBeforeExplode = COMPUTERMAP_MINE_TICKS;
                isMineSet = true;
            }
        }
    }
    bool isLensPicked = false;
    // In any mode but multiplayer, the first lens in range is kept in ptPickedLens; an earlier
    // pick stays there when none is found.
    if (GameState_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER) {
        if (QTaskList* lenses = SCamera_SCameraLensGetQTaskList()) {
            for (uint32_t i = 0; i < QTaskList_GetCount(lenses) && !isLensPicked; ++i) {
                Real64x3 at{};
                SCamera_SCameraLensGetPosition(lenses->aptQTask[i], &at);
                if (FlatDistance2(at, hit.vHitPoint) >= radius2) continue;
                map->ptPickedLens = lenses->aptQTask[i];
                isLensPicked = true;
            }
        }
    }
    // With no ground hit, any follow ends, whatever was found near the point.
    if (!hit.isHit) {
        ComputerMap_DeleteFollowQTaskRef(&map->tQTask);
        return;
    }
    // A glide is set only on a zoom pick that armed no mine, picked no lens and lands inside the
    // limit area.
    if (!isMineSet && !isLensPicked && isZoomed && ComputerMap_CheckCameraPosAgainstLimit(&map->tQTask, &hit.vHitPoint))
        m.tTargetPos = hit.vHitPoint;
    // Prefers a human on a zoom pick, else the traced object; SetFollowQTaskRef may still refuse
    // either.
    if (human && isZoomed)
        ComputerMap_SetFollowQTaskRef(&map->tQTask, human);
    else if (hit.ptHitObject)
        ComputerMap_SetFollowQTaskRef(&map->tQTask, hit.ptHitObject);
    else
        ComputerMap_DeleteFollowQTaskRef(&map->tQTask);
}

void PointerToCentre(ComputerMenu* menu, const ComputerPageSize& s) {
    if (!menu) return;
    menu->vPointerX = s.w / 2.0f;
    menu->vPointerY = s.h / 2.0f;
}

}  // namespace

// Reads one tick of map input and moves the module camera. Run calls it before terrain seating,
// clipping and the camera update.
void ComputerMap_Trace(QTask* task) {
    ComputerMapModule& m = ComputerMap_t;
    ComputerMap* map = AsMap(task);
    ComputerMenu* menu = ComputerPage_GetMenu();
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    bool isMoved = false, isPick = false, isZoomed = false, isZoomIn = false, isZoomOut = false;
    // Pan speed scales with vFOV to the power 0.7, so zoomed in, the map pans less: at vFOV 0.0175
    // the scale is about 0.059.
    const double scale = std::pow(double(map->vFOV), 0.7);
    // While a menu item is active, mouse drag and select clicks go to the item, not the map.
    const bool isItemActive = map->ptMenuItemQTask && MenuItem_GetActiveMenuItem(map->ptMenuItemQTask);

    // Keyboard pan: every direction reads the same key, so its steps cancel.
    if (IsHeld(kKey)) {
        double px = 0.0, py = 0.0;
        const bool up = IsHeld(kKey), down = IsHeld(kKey), left = IsHeld(kKey), right = IsHeld(kKey);
        if (up) py += kPanStep;
        if (down) py -= kPanStep;
        if (left) px -= kPanStep;
        if (right) px += kPanStep;
        if (up || down || left || right) {
            ComputerMap_DeleteFollowQTaskRef(task);
            isMoved = true;
        }
        ComputerMap_tPos.x += px * scale;
        ComputerMap_tPos.y += py * scale;
    }

    // On the first held tick the drag grabs the pointer as the pick point. Each held tick moves
    // the camera against the mouse in x and with it in y, and ends any follow.
    if ((Mouse_tMouse.uiButtons & kMouseButton1) && !isItemActive) {
        isMoved = true;
        if (menu && !menu->isDrag) {
            menu->isDrag = 1;
            map->vLockX = menu->vPointerX;
            map->vLockY = menu->vPointerY;
            isPick = true;
        }
        ComputerMap_tPos.x += -double(ComputerMenu_vMouseSpeedX) * kDragScale * scale;
        ComputerMap_tPos.y += double(ComputerMenu_vMouseSpeedY) * kDragScale * scale;
        ComputerMap_DeleteFollowQTaskRef(task);
    } else if (menu) {
        menu->isDrag = 0;
    }

    const int32_t pressed = menu ? menu->nPressedButtons : 0;
    const uint64_t actions = InputPort_atInputPort[0].tInput.uiCurrent;
    // Two select presses within COMPUTERMAP_DOUBLE_CLICK_TICKS zoom in; the first only opens the
    // window. The input-port action zooms at once.
    if ((pressed & MENUITEM_INPUT_SELECT) && !isItemActive) {
        if (map->nSelectClickTicks == 0) {
            map->nSelectClickTicks = COMPUTERMAP_DOUBLE_CLICK_TICKS;
        } else {
            map->nSelectClickTicks = 0;
            isZoomIn = true;
        }
    }
    if (actions & kZoomInAction) isZoomIn = true;
    // The same double-click rule, on the second select, zooms out.
    if ((pressed & MENUITEM_INPUT_SELECT2) && !isItemActive) {
        if (map->nAltClickTicks == 0) {
            map->nAltClickTicks = COMPUTERMAP_DOUBLE_CLICK_TICKS;
        } else {
            map->nAltClickTicks = 0;
            isZoomOut = true;
        }
    }
    if (actions & kZoomOutAction) isZoomOut = true;

    // A fresh press, down now but not in the previous-tick entry, jumps to the position task and
    // forgets the remembered spot.
    if (IsHeld(kKey) && !IsHeld(kKeyPrevious) && PositionQTask()) {
        ComputerMap_tLastPos = Real64x3{0, 0, 0};
        ComputerMap_SetCameraPosFromTask(task, PositionQTask());
    }

    // If the followed task is gone, the follow and the glide both end. Otherwise the target is
    // refreshed from it each tick, so the camera keeps gliding after it.
    if (map->ptFollowQTaskRef) {
        QTask* followed = QReference_GetQTask(map->ptFollowQTaskRef);
        if (!followed) {
            ComputerMap_DeleteFollowQTaskRef(task);
            m.tTargetPos = Real64x3{0, 0, 0};
        } else {
            CameraTarget(followed, &m.tTargetPos);
        }
    }

    if (!IsZero(m.tTargetPos)) {
        const double dx = m.tTargetPos.x - ComputerMap_tPos.x, dy = m.tTargetPos.y - ComputerMap_tPos.y;
        // Each tick the camera moves a third of the remaining gap until both offsets are within
        // 409.6, then the target is cleared. From 3000 away it goes to 2000, 1333, 889, 593, 395,
        // then stops.
        if (std::fabs(dx) > kGlideStop || std::fabs(dy) > kGlideStop) {
            ComputerMap_tPos.x += dx / 3.0;
            ComputerMap_tPos.y += dy / 3.0;
        } else {
            m.tTargetPos = Real64x3{0, 0, 0};
        }
    }

    const uint32_t buttons = Mouse_tMouse.uiButtons;
    // Wheel buttons count only on the tick they appear, because last tick's buttons are masked
    // out.
    const uint32_t newButtons = buttons & ~uint32_t(map->nLastMouseButtons);
    // Zooming in also picks at the pointer and recentres it. The check on level 2 caps the level
    // at 3, the last angle.
    if ((newButtons & kWheelUp) || isZoomIn) {
        if (menu) {
            map->vLockX = menu->vPointerX;
            map->vLockY = menu->vPointerY;
        }
        PointerToCentre(menu, s);
        isPick = isZoomed = true;
        if (ComputerMap_nZoomLevel <= 2) {
            ++ComputerMap_nZoomLevel;
            ComputerMap_PlayZoomSound(task);
        }
    }
    // Zooming out stops at level 0 and does not pick.
    if (((newButtons & kWheelDown) || isZoomOut) && ComputerMap_nZoomLevel > 0) {
        --ComputerMap_nZoomLevel;
        ComputerMap_PlayZoomSound(task);
        PointerToCentre(menu, s);
    }

    // Eases vFOV toward the level's tangent rather than jumping to it.
    ComputerMap_SetFOV(task, map->vFOV + ComputerMap_SetZoomDelta(ZoomTangent(), map->vFOV));

    // The click windows count down after this tick's presses are read.
    if (map->nSelectClickTicks > 0) --map->nSelectClickTicks;
    if (map->nAltClickTicks > 0) --map->nAltClickTicks;

    // Pick runs after vFOV is updated, so its radius uses this tick's value.
    if (isPick) Pick(map, isZoomed, s);

    // The movement sound starts once and plays while moving goes on. A finished sound is dropped
    // and restarted; when moving stops, the sound is deleted.
    if (isMoved) {
        if (!QReference_GetQTask(map->ptMoveSoundRef)) {
            QTask_DeleteQTaskAndQTaskRefSafe(&map->ptMoveSoundRef);
            if (QTask* level = Level_GetDynamicQTask()) {
                if (QTask* sound = SoundSys_NewSoundFn(level, "mapcomp_04")) {
                    SoundSys_SetSoundRelativeToMicrophone(sound, 1);
                    map->ptMoveSoundRef = QTask_NewQTaskRef(sound);
                }
            }
        }
    } else {
        DeleteMoveSound(map);
    }
    // Kept for next tick's check of newly pressed wheel buttons.
    map->nLastMouseButtons = int32_t(buttons);
}

void ComputerMap_SetFOV(QTask* map, float tangent) {
    if (map && AsMap(map)->vFOV != tangent) AsMap(map)->vFOV = tangent;
}

void ComputerMap_SetNoise(QTask* map, float noise, int32_t ticks) {
    if (!map) return;
    AsMap(map)->vNoise = noise;
    AsMap(map)->nNoiseTicks = ticks;
}

// Gives a third of the gap per call: from 1.0 toward 0.268 it gives -0.244, so vFOV becomes about
// 0.756.
float ComputerMap_SetZoomDelta(float target, float current) { return (target - current) / 3.0f; }

// The zoom also kicks the static noise to 0.95 plus 0.05 times a random real, with a wait of 15
// plus a random number below 75.
void ComputerMap_PlayZoomSound(QTask* map) {
    Random* random = GameState_GetRandomState();
    const float noise = 0.95f + Random_GetRandomNumberReal32(random) * 0.05f;
    ComputerMap_SetNoise(map, noise, 15 + int32_t(Random_GetRandomNumberBelowLimit(random, 75)));
    ComputerPage_PlaySound("mapcomp_03");
}

// Sets the camera COMPUTERMAP_HEIGHT back from the point along tTilt's second column.
void ComputerMap_SetCameraPosFromWorldPos(QTask* map, const Real64x3* position) {
    const Real32x9& t = AsMap(map)->tTilt;
    ComputerMap_tPos = Real64x3{position->x - COMPUTERMAP_HEIGHT * t.m01, position->y - COMPUTERMAP_HEIGHT * t.m11,
                                  position->z - COMPUTERMAP_HEIGHT * t.m21};
}

// Searches downward by COMPUTERMAP_GROUND_SEARCH in the terrain group from the current position,
// and re-hangs the camera above the hit. With no hit or no world, the position is kept.
void ComputerMap_SetCameraPosRelativeToTerrain(QTask* map) {
    World* world = GameState_GetWorld();
    if (!world) return;
    TraceLinesResult hit{};
    const double distance = -COMPUTERMAP_GROUND_SEARCH;
    World_GetNextZ(world, &hit, &ComputerMap_tPos, 1, &distance, QTASK_EVENT_NULL, nullptr, WORLD_GROUP_TERRAIN);
    if (hit.isHit) ComputerMap_SetCameraPosFromWorldPos(map, &hit.vHitPoint);
}

// Uses tLastPos when it is set and no position task is pending, otherwise the task's camera
// target. A task that gives no target leaves the camera alone.
void ComputerMap_SetCameraPosFromTask(QTask* map, QTask* task) {
    Real64x3 at = ComputerMap_tLastPos;
    if (IsZero(ComputerMap_tLastPos) || PositionQTask()) {
        if (!CameraTarget(task, &at)) return;
    }
    ComputerMap_SetCameraPosFromWorldPos(map, &at);
}

// The old follow is dropped first, so a refused target leaves nothing followed. The target must
// handle both the camera-target and follow events and set the answer byte to nonzero.
void ComputerMap_SetFollowQTaskRef(QTask* task, QTask* target) {
    ComputerMap* map = AsMap(task);
    ComputerMap_DeleteFollowQTaskRef(task);
    if (!target || ComputerMap_t.eFollowQTaskEvent == QTASK_EVENT_NULL) return;
    if (!QTask_GetHandler(QTASK_EVENT_GET_CAMERA_TARGET, target->nType).pfContext) return;
    if (!QTask_GetHandler(ComputerMap_t.eFollowQTaskEvent, target->nType).pfContext) return;
    uint8_t answer = 0;
    QTask_TriggerQTaskEvent(target, ComputerMap_t.eFollowQTaskEvent, &answer);
    if (answer) map->ptFollowQTaskRef = QTask_NewQTaskRef(target);
}

void ComputerMap_DeleteFollowQTaskRef(QTask* task) {
    ComputerMap* map = AsMap(task);
    if (map->ptFollowQTaskRef) QTask_DeleteQTaskRef(map->ptFollowQTaskRef);
    map->ptFollowQTaskRef = nullptr;
}

// The limit is a square of vQuadrantSize metres, at 4096 units each, centred on tPos; a size of 10
// gives a half-width of 20480. With no limit, every point passes.
int32_t ComputerMap_CheckCameraPosAgainstLimit(QTask* /*map*/, const Real64x3* position) {
    const DefineComputerLimitArea* limit = DefineComputerLimit_GetLimit();
    if (!limit) return 1;
    const double half = double(limit->vQuadrantSize) * kUnitsPerMetre / 2.0;
    return std::fabs(position->x - limit->tPos.x) <= half && std::fabs(position->y - limit->tPos.y) <= half ? 1 : 0;
}

// Clamps x and y into the same square; z is left to terrain seating.
void ComputerMap_ClipCameraPosAgainstLimit() {
    const DefineComputerLimitArea* limit = DefineComputerLimit_GetLimit();
    if (!limit) return;
    const double half = double(limit->vQuadrantSize) * kUnitsPerMetre / 2.0;
    Real64x3& p = ComputerMap_tPos;
    if (p.x < limit->tPos.x - half) p.x = limit->tPos.x - half;
    if (p.x > limit->tPos.x + half) p.x = limit->tPos.x + half;
    if (p.y < limit->tPos.y - half) p.y = limit->tPos.y - half;
    if (p.y > limit->tPos.y + half) p.y = limit->tPos.y + half;
}

// Kinds 0 and 1 set flags 21, and kind 2 sets the 31 that Run also sets; other kinds change
// nothing.
void ComputerMap_LoadBarsCallback(QTask* map, int32_t kind) {
    QTask* object = map ? AsMap(map)->ptComputerObject : nullptr;
    if (!object) return;
    if (kind == 0 || kind == 1) ComputerObject_SetDrawFlags(object, 21);
    if (kind == 2) ComputerObject_SetDrawFlags(object, 31);
}

void ComputerMap_Open() {
    ComputerMapModule& m = ComputerMap_t;
    m.eQTaskType = ComputerPage_NewQTaskType("ComputerMap", sizeof(ComputerMap), Create, Run, Delete, Draw);
    m.eFollowQTaskEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "ComputerMapFollowQTask");
    // Exposes the zoom level to scripts; Close removes the symbol only if registration succeeded.
    m.isSymbolRegistered = Script_RegisterDynamicInt16(kZoomSymbol, &ComputerMap_nZoomLevel) != 0;
}

void ComputerMap_Close() {
    ComputerMapModule& m = ComputerMap_t;
    if (m.isSymbolRegistered) Script_RemoveSymbol(kZoomSymbol);
    // Drops any pending position task before the kept camera state is reset.
    ComputerMap_SetPositionTask(nullptr);
    if (m.eFollowQTaskEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eFollowQTaskEvent);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // The camera and the zoom survive openings of the page, not of the module.
    m = ComputerMapModule{};
    ComputerMap_ptComputerMap = nullptr;
    ComputerMap_nZoomLevel = 0;
    ComputerMap_tPos = ComputerMap_tLastPos = Real64x3{0, 0, 0};
}

QTask* ComputerMap_New(QTask* menu) {
    return ComputerPage_NewQTask(menu, ComputerMap_t.eQTaskType);
}

QTask* ComputerMap_GetComputerMap() { return ComputerMap_ptComputerMap ? &ComputerMap_ptComputerMap->tQTask : nullptr; }
QTaskEvent ComputerMap_GetFollowQTaskEvent() { return ComputerMap_t.eFollowQTaskEvent; }
QTaskType ComputerMap_GetQTaskType() { return ComputerMap_t.eQTaskType; }
int16_t ComputerMap_GetZoomLevel() { return ComputerMap_nZoomLevel; }
void ComputerMap_ClearZoomLevel() { ComputerMap_nZoomLevel = 0; }
// Null deletes the reference. Otherwise the existing reference is retargeted or a new one is made;
// the next Create uses it and clears it.
void ComputerMap_SetPositionTask(QTask* task) {
    QReference*& ref = ComputerMap_ptPositionQTask;
    if (!task) {
        if (ref) QTask_DeleteQTaskRef(ref);
        ref = nullptr;
    } else if (ref) {
        QTask_SetQTaskRef(ref, task);
    } else {
        ref = QTask_NewQTaskRef(task);
    }
}
const Real64x3* ComputerMap_GetCameraPos() { return &ComputerMap_tPos; }
// Null is ignored. The next Run still re-seats and clips the position.
void ComputerMap_SetCameraPos(const Real64x3* position) {
    if (position) ComputerMap_tPos = *position;
}
const Real64x3* ComputerMap_GetTargetPos() { return &ComputerMap_t.tTargetPos; }
