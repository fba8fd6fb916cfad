/*
 * Moves a menu pointer each tick and keeps it clamped to the display. In fullscreen it moves by
 * the input port's mouse axes; in a window it takes the Cursor_nMouseX/Y pair. It also keeps the
 * left button's state for this tick and the one before. When the flow clock has a draw-interpolate
 * event, the cursor moves between ticks as well, and the buttons stay untouched then. isMoved is
 * only ever set here; Cursor_ResetMoved clears it.
 */
#include "ui/menu/cursor.h"

#include <algorithm>

#include "foundation/inputdevice.h"
#include "foundation/pc_appcontext.h"
#include "level/flowclock.h"
#include "level/inputport.h"
#include "presentation/screen.h"
#include "ui/menu/menuspace.h"

// Cursor_Close zeroes both.
int32_t Cursor_nMouseX = 0;
int32_t Cursor_nMouseY = 0;

namespace {

struct CursorModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
CursorModule Cursor_t;

Cursor* AsCursor(QTask* task) { return reinterpret_cast<Cursor*>(task); }

// A mouse axis as whole pixels of its span; kept finite and in range, so
// that no device value can overflow the position.
int64_t AxisPixels(float axis, int32_t span) {
    // Half the span per unit of axis: an axis of 0.5 over a span of 640 moves 160 pixels.
    const double v = static_cast<double>(axis) * span * 0.5;
    // Only a NaN makes v != v true, so a NaN moves nothing; any value at or below -1e9 becomes
    // -1e9.
    if (!(v > -1.0e9)) return v != v ? 0 : -1000000000;
    return static_cast<int64_t>(std::min(v, 1.0e9));
}

void UpdatePosition(Cursor* c) {
    // Summed in 64 bits so a large step cannot wrap before the clamp.
    int64_t x = c->nX, y = c->nY;
    if (AppContext_IsFullscreen()) {
        const float* axis = InputPort_atInputPort[0].tInput.afAxis;
        // Fullscreen moves are relative to where the cursor stands, while the windowed pair is an
        // absolute place.
        x += AxisPixels(axis[0], 2 * MENUSPACE_HALF_WIDTH);
        y += AxisPixels(axis[1], 2 * MENUSPACE_HALF_HEIGHT);
        if (axis[0] != 0.0f || axis[1] != 0.0f) c->isMoved = 1;
    } else {
        if (Cursor_nMouseX != c->nX || Cursor_nMouseY != c->nY) c->isMoved = 1;
        x = Cursor_nMouseX;
        y = Cursor_nMouseY;
    }
    // The upper bound first: on a display of no pixels the cursor rests at 0.
    c->nX = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(x, int64_t{MenuSpace_DisplayWidth()} - 1)));
    c->nY = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(y, int64_t{MenuSpace_DisplayHeight()} - 1)));
}

void* Create(QTask* task, void* context) {
    Cursor* c = AsCursor(task);
    c->ptOwner = static_cast<QTask*>(context);
    // The start, 320 by 240, matches the place Cursor_GetPos reports when there is no cursor.
    c->nX = 320;
    c->nY = 240;
    // The sprite is drawn two pixels left of the pointed pixel.
    c->nHotSpotX = -2;
    c->nHotSpotY = 0;
    c->ptSprite = nullptr;
    c->nPrevButton = c->nButton = 0;
    c->isMoved = 0;
    c->ptInterpolateList = FlowClock_GetDrawInterpolateQTaskList();
    // Joining this list lets Interpolate move the cursor between ticks; Delete leaves the same
    // list.
    if (c->ptInterpolateList) QTaskList_Register(c->ptInterpolateList, task);
    return nullptr;
}

void* Delete(QTask* task) {
    Cursor* c = AsCursor(task);
    if (c->ptInterpolateList) QTaskList_Remove(c->ptInterpolateList, task);
    c->ptInterpolateList = nullptr;
    return nullptr;
}

void* Run(QTask* task) {
    Cursor* c = AsCursor(task);
    UpdatePosition(c);
    // Copied before the new read, so nButton 1 with nPrevButton 0 marks the tick of a press.
    c->nPrevButton = c->nButton;
    // Only bit 0 of the mouse buttons is kept.
    c->nButton = static_cast<int32_t>(Mouse_tMouse.uiButtons & 1u);
    return nullptr;
}

void* Interpolate(QTask* task) {
    UpdatePosition(AsCursor(task));
    return nullptr;
}

void* Draw(QTask* task) {
    const Cursor* c = AsCursor(task);
    if (c->ptSprite)
        QSprite_Register(c->ptSprite, static_cast<float>(int64_t{c->nX} + c->nHotSpotX),
                         static_cast<float>(int64_t{c->nY} + c->nHotSpotY), 128.0f, 128.0f, 128.0f, 0, 0, 0);
    return nullptr;
}

}  // namespace

void Cursor_Open() {
    const QTaskType t = Cursor_t.eType = QTask_NewQTaskType("Cursor", sizeof(Cursor), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
    const QTaskEvent interpolate = FlowClock_GetDrawInterpolateQTaskEvent();
    // Without a draw-interpolate event, the cursor moves only on ticks.
    if (interpolate != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(t, interpolate, Interpolate);
}

void Cursor_Close() {
    if (Cursor_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Cursor_t.eType);
    Cursor_t = CursorModule{};
    Cursor_nMouseX = Cursor_nMouseY = 0;
}

QTaskType Cursor_GetQTaskType() { return Cursor_t.eType; }

QTask* Cursor_New(QTask* manager) {
    if (Cursor_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(nullptr, Cursor_t.eType, manager);
}

void Cursor_Delete(QTask* cursor) {
    if (cursor) QTask_Delete(cursor);
}

void Cursor_SetSprite(QTask* cursor, QSprite* sprite) {
    if (cursor) AsCursor(cursor)->ptSprite = sprite;
}

void Cursor_GetPos(QTask* cursor, int32_t* x, int32_t* y, int32_t* button, int32_t* previousButton) {
    const Cursor* c = cursor ? AsCursor(cursor) : nullptr;
    if (x) *x = c ? c->nX : 320;
    if (y) *y = c ? c->nY : 240;
    if (button) *button = c ? c->nButton : 0;
    if (previousButton) *previousButton = c ? c->nPrevButton : 0;
}

// A null cursor answers 0.
int32_t Cursor_IsMoved(QTask* cursor) { return cursor ? AsCursor(cursor)->isMoved : 0; }

void Cursor_ResetMoved(QTask* cursor) {
    if (cursor) AsCursor(cursor)->isMoved = 0;
}
