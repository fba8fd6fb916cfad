/*
 * Implements the laser designator's scope overlay as its own task type built on the base type
 * rather than on the sniper overlay type. Open links the create, position, delete and screen-draw
 * handlers, and links the status-display handler only if the status screen defines that event. It
 * also marks the type saved, registers a script constant and the lock-status function, and
 * registers the binocular border sprite. The position and screen-draw handlers keep the view
 * position and direction up to date. The status-display handler activates a view from them and
 * calls LaserDesignatorOverlay_Draw, which traces the range, drops the designator's lock past its
 * range, and shows range text, lock text and a crosshair.
 */
#include "ui/overlays/laserdesignatoroverlay.h"

#include <cmath>
#include <cstdio>

#include "foundation/memory.h"
#include "foundation/pc_real.h"
#include "foundation/qreference.h"
#include "humans/human.h"
#include "level/configtext.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "objects/activation.h"
#include "presentation/line.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"
#include "ui/hud/statusscreen.h"
#include "ui/overlays/binocularoverlay.h"
#include "ui/overlays/sniperoverlay.h"
#include "weapons/laserdesignator.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/gamefunctions.h"

namespace {

constexpr char kConstant[] = "TASKTYPE_LASERDESIGNATOROVERLAY";
constexpr char kFunction[] = "LaserDesignatorOverlay_SetLockedOnStatus";
constexpr char kLockedOn[] = "BOMB_LOCKED_ON";
constexpr char kNoLock[] = "NO_LOCK";
// The view angle the StatusDisplay path draws with.
constexpr float kZoom = 1.5707964f;

// isLockedOn is shared by every overlay of this type; only the script function writes it, and Draw
// and IsLockedOn read it.
struct LaserDesignatorOverlayModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GameSpriteItem* ptBorderSprite = nullptr;
    int32_t isLockedOn = 0;
};
LaserDesignatorOverlayModule LaserDesignatorOverlay_t;

LaserDesignatorOverlay* AsOverlay(QTask* task) { return reinterpret_cast<LaserDesignatorOverlay*>(task); }

// Truncates toward zero so text positions land on whole pixels.
float Whole(float v) { return std::trunc(v); }

// The designator in the first fire slot of player 0's first category-10
// weapon, or null.
const QTask* FindDesignator() {
    QTask* player = GameState_GetPlayerQTask(0);
    // Checks that the player derives from Human before the cast to Human below.
    if (!player || !QTask_IsQTaskTypeDerived(player->nType, Human_GetQTaskType())) return nullptr;
    WeaponHandler* handler = reinterpret_cast<Human*>(player)->ptWeapon;
    WeaponItem* item = handler ? Weapon_GetWeaponTypeItemFromCategory(handler, LASERDESIGNATOROVERLAY_CATEGORY)
                               : nullptr;
    WeaponType* type = item ? item->ptWeaponType : nullptr;
    const QTask* parameters = type ? QReference_GetQTask(type->atSlot[0].ptParameters) : nullptr;
    // Any break in the chain yields null: no weapon handler, no category-10 weapon, no type, no
    // parameters task, the designator type unregistered, or parameters of another type.
    if (!parameters || LaserDesignator_GetQTaskType() == QTASK_TYPE_UNDEFINED ||
        !QTask_IsQTaskTypeDerived(parameters->nType, LaserDesignator_GetQTaskType()))
        return nullptr;
    return parameters;
}

void Crosshair(float W, float H) {
    // u = 0.01 W is the half gap. Each side gets an outward horizontal arm 0.15 W long and a
    // vertical tick 2u tall. With W = 1000 and H = 800, the left arm runs from x 490 to 340 at y
    // 400, and its tick spans y 390..410 at x 490.
    const float u = 0.01f * W, cx = W / 2, cy = H / 2;
    const Real32x3 colour{0.3f, 0.8f, 0.3f};
    const Real32x3 lines[4][2] = {
        {{cx - u, cy, 1.0f}, {cx - u - 0.15f * W, cy, 1.0f}},
        {{cx - u, cy + u, 1.0f}, {cx - u, cy - u, 1.0f}},
        {{cx + u, cy, 1.0f}, {cx + u + 0.15f * W, cy, 1.0f}},
        {{cx + u, cy + u, 1.0f}, {cx + u, cy - u, 1.0f}},
    };
    for (const auto& line : lines) Line_RegisterLine2D(&line[0], &line[1], &colour, 1.0f);
}

}  // namespace

ScriptValue LaserDesignatorOverlay_SetLockedOnStatus(ScriptContext, ScriptArgs* args) {
    // Only a call with exactly one argument changes the lock state; any other call leaves it
    // unchanged but returns the same value.
    if (args && args->nArgs == 1) LaserDesignatorOverlay_t.isLockedOn = Script_EvalArgInt(args, 0);
    return ScriptValue{1, 1.0, ""};
}

int32_t LaserDesignatorOverlay_IsLockedOn() { return LaserDesignatorOverlay_t.isLockedOn; }

QTask* LaserDesignatorOverlay_New(QTask* parent) {
    // Returns null before Open or after Close.
    if (LaserDesignatorOverlay_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    // The push and pop bracket only the task creation, so the allocation state is back to its
    // earlier value before returning.
    Mem_PushAllocationState(1);
    QTask* task = QTask_NewFn(parent, LaserDesignatorOverlay_t.eType, nullptr);
    Mem_PopAllocationState();
    return task;
}

void* LaserDesignatorOverlay_CreateHandler(QTask* task, void*) {
    LaserDesignatorOverlay* l = AsOverlay(task);
    // Origin, zero direction and identity orientation hold until the first position or draw event
    // updates them.
    l->vViewPosition = Real64x3{0, 0, 0};
    l->vViewDirection = Real32x3{0, 0, 0};
    l->mViewOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    QSprite* font = SniperOverlay_GetFont();
    l->ptRangeText = Text_New(font, 0.0f, 0.0f, "");
    l->ptStatusText = Text_New(font, 0.0f, 0.0f, "");
    // The status text starts as the localized lock string; Draw overwrites it every time it runs.
    Text_SetString(l->ptStatusText, Config_GetLocalizedString(kLockedOn));
    return nullptr;
}

void* LaserDesignatorOverlay_StatusDisplayHandler(QTask* task, void*) {
    LaserDesignatorOverlay* l = AsOverlay(task);
    SniperOverlay_ActivateView(&l->tTransContext, l->mViewOrientation, l->vViewPosition, kZoom);
    LaserDesignatorOverlay_Draw(task);
    // Invalidating right after drawing keeps the view activated above from staying active for
    // later drawing.
    TransContext_InvalidateActiveTransContext();
    return nullptr;
}

void* LaserDesignatorOverlay_PositionOverlayHandler(QTask* task, void* context) {
    LaserDesignatorOverlay* l = AsOverlay(task);
    SniperOverlay_TakePosition(context, &l->vViewPosition, &l->mViewOrientation, &l->vViewDirection);
    return nullptr;
}

void* LaserDesignatorOverlay_DeleteHandler(QTask* task) {
    LaserDesignatorOverlay* l = AsOverlay(task);
    if (l->ptRangeText) Text_Delete(l->ptRangeText);
    if (l->ptStatusText) Text_Delete(l->ptStatusText);
    // Nulling the pointers lets a repeated delete skip the Text_Delete calls.
    l->ptRangeText = l->ptStatusText = nullptr;
    return nullptr;
}

// Under a viewport it only follows the camera.
void* LaserDesignatorOverlay_DrawHandler(QTask* task) {
    LaserDesignatorOverlay* l = AsOverlay(task);
    const TransContext& active = TransContext_tActiveTransContext;
    l->vViewPosition = active.vCamera;
    // The third row of the camera matrix is taken as the view direction.
    l->vViewDirection = Real32x3{active.mCamera.m20, active.mCamera.m21, active.mCamera.m22};
    return nullptr;
}

void LaserDesignatorOverlay_Draw(QTask* task) {
    LaserDesignatorOverlay* l = AsOverlay(task);
    const LaserDesignatorOverlayModule& m = LaserDesignatorOverlay_t;
    const SniperOverlayScreen scr = SniperOverlay_GetScreen();
    const float W = scr.fW, H = scr.fH;
    SniperOverlay_DrawHalfMask(m.ptBorderSprite ? &m.ptBorderSprite->tSprite : nullptr);
    // Passes the grandparent task to the trace, or null when the overlay has no parent.
    QTask* holder = l->tQTask.ptParent ? l->tQTask.ptParent->ptParent : nullptr;
    const double distance = SniperOverlay_TraceScopeRange(l->vViewPosition, l->vViewDirection, holder);
    // A negative distance skips the range check entirely, so the lock is kept.
    if (distance >= 0.0) {
        // Rounding up means even a fraction of a metre past the designator's range drops the lock:
        // 100.2 becomes 101, which is greater than a range of 100.
        const double metres = std::ceil(distance / SNIPEROVERLAY_UNITS_PER_METRE);
        if (const QTask* designator = FindDesignator())
            if (metres > double(LaserDesignator_GetRange(designator))) LaserDesignator_LooseLock();
    }
    if (l->ptRangeText) {
        char text[SNIPEROVERLAY_RANGE_TEXT_SIZE];
        SniperOverlay_FormatRange(text, sizeof text, distance, 1);
        Text_SetString(l->ptRangeText, text);
        // The range text sits at x = W/2 − 0.16 W, one text height below the centre; with W =
        // 1000, H = 800 and a height of 20 it lands at (340, 420).
        StaticTilemap_SetPos(l->ptRangeText, Whole(W / 2 - 0.16f * W),
                             Whole(H / 2 + float(Text_GetHeight(l->ptRangeText))));
        Text_Register(l->ptRangeText);
    }
    if (l->ptStatusText) {
        const int32_t firstHit = LaserDesignator_GetTickFirstHit();
        // A lock set from script takes precedence. Otherwise a recorded first hit shows the
        // countdown, and with neither the no-lock string is shown.
        if (LaserDesignatorOverlay_t.isLockedOn) {
            Text_SetString(l->ptStatusText, Config_GetLocalizedString(kLockedOn));
        } else if (firstHit != 0) {
            // Seconds left equal the lock time minus the elapsed ticks divided by the ticks per
            // second. For example, 90 ticks at 30 ticks per second subtract 3 seconds. The result
            // is clamped at zero below.
            float left = LASERDESIGNATOROVERLAY_LOCK_SECONDS -
                         float(ObjectActivation_LevelTick() - firstHit) / LASERDESIGNATOROVERLAY_TICKS_PER_SECOND;
            if (left < 0.0f) left = 0.0f;
            char line[32];
            // Keeps nearest rounding in force while snprintf formats the three decimals.
            const Real_NearestRoundingScope nearest;
            std::snprintf(line, sizeof line, "L: %.3f", double(left));
            Text_SetString(l->ptStatusText, line);
        } else {
            Text_SetString(l->ptStatusText, Config_GetLocalizedString(kNoLock));
        }
        const float rangeHeight = l->ptRangeText ? float(Text_GetHeight(l->ptRangeText)) : 0.0f;
        // Sits two range-text heights below the centre, (340, 440) in the example above, and falls
        // back to the centre line when there is no range text.
        StaticTilemap_SetPos(l->ptStatusText, Whole(W / 2 - 0.16f * W), Whole(H / 2 + 2.0f * rangeHeight));
        Text_Register(l->ptStatusText);
    }
    Crosshair(W, H);
}

void LaserDesignatorOverlay_Open() {
    LaserDesignatorOverlayModule& m = LaserDesignatorOverlay_t;
    m = LaserDesignatorOverlayModule{};
    const QTaskType t = m.eType = QTask_NewQTaskType("LaserDesignatorOverlay", sizeof(LaserDesignatorOverlay),
                                                     QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, LaserDesignatorOverlay_CreateHandler);
    // Without the status screen's event, the overlay only follows the camera through the draw
    // handler and never draws itself.
    if (StatusScreen_GetStatusDisplayQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, StatusScreen_GetStatusDisplayQTaskEvent(),
                                      LaserDesignatorOverlay_StatusDisplayHandler);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetPositionOverlayQTaskEvent(),
                                  LaserDesignatorOverlay_PositionOverlayHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, LaserDesignatorOverlay_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), LaserDesignatorOverlay_DrawHandler);
    Level_SetQTaskTypeSaved(t);
    Script_RegisterConst(kConstant, t);
    Script_RegisterFunction(kFunction, LaserDesignatorOverlay_SetLockedOnStatus, 0, 1);
    // Reuses the binocular border sprite, which Draw uses as the half mask.
    m.ptBorderSprite = GameFunctions_RegisterGameSprite(BINOCULAROVERLAY_SPRITE);
}

void LaserDesignatorOverlay_Close() {
    LaserDesignatorOverlayModule& m = LaserDesignatorOverlay_t;
    Symbol* symbol = nullptr;
    // Removes the script function only when its symbol exists, so Close after a failed Open or a
    // second Close does not touch a missing symbol.
    if (Symbol_Find(kFunction, &symbol)) Script_RemoveSymbol(kFunction);
    SniperOverlay_DeleteType(&m.eType, kConstant);
    // The reset also clears isLockedOn, so a reopened module starts unlocked.
    m = LaserDesignatorOverlayModule{};
}

QTaskType LaserDesignatorOverlay_GetQTaskType() { return LaserDesignatorOverlay_t.eType; }
