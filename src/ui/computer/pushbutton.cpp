/*
 * Push button task type: each button embeds a menu item, a hit box and a text it does not own. On
 * Draw it registers its text. On the container's "Register Hitbox" event it copies the text's
 * clipping rectangle into its own box, points the box at its menu item and links it into the list
 * passed as context. PushButton_Open must run before PushButton_New, which otherwise returns null.
 */
#include "ui/computer/pushbutton.h"

#include "presentation/screen.h"
#include "presentation/statictilemap.h"

namespace {

// Stays undefined until Open and again after Close; PushButton_New checks it before making a task.
QTaskType PushButton_eQTaskType = QTASK_TYPE_UNDEFINED;

PushButton* AsButton(QTask* task) { return reinterpret_cast<PushButton*>(task); }

// Draws its text only; a button has no children to pass Draw to.
void* Draw(QTask* task) {
    const PushButton* b = AsButton(task);
    if (b->ptText) Text_Register(b->ptText);
    return nullptr;
}

void* RegisterHitbox(QTask* task, void* context) {
    PushButton* b = AsButton(task);
    // A button without a text registers no box, so no pointer hit test can find it.
    if (!b->ptText) return nullptr;
    TextRect rect{};
    Text_GetClippingRect(b->ptText, &rect);
    // The rectangle is copied afresh at each registration, so the box follows a text that moved
    // since the last Run.
    b->tHitbox.vX = rect.fX;
    b->tHitbox.vY = rect.fY;
    b->tHitbox.vWidth = rect.fWidth;
    b->tHitbox.vHeight = rect.fHeight;
    b->tHitbox.ptMenuItem = &b->tMenuItem;
    MenuItemQTask_RegisterHitbox(context, &b->tHitbox);
    return nullptr;
}

}  // namespace

void PushButton_Open() {
    const QTaskType t = QTask_NewQTaskType("PushButton", sizeof(PushButton), MenuItem_GetQTaskType(), 0);
    PushButton_eQTaskType = t;
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    // Draw is linked only when the screen module provides its draw event; without it the button
    // never draws.
    if (draw != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(t, draw, Draw);
    QTask_LinkQTaskEventHandlerFn(t, MenuItemQTask_GetRegisterHitboxQTaskEvent(), RegisterHitbox);
}

void PushButton_Close() {
    if (PushButton_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(PushButton_eQTaskType);
    PushButton_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType PushButton_GetQTaskType() { return PushButton_eQTaskType; }

PushButton* PushButton_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                           int32_t isDisabled, MenuItem_ActivateFn callback, Text* text) {
    if (PushButton_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    PushButton* b = AsButton(QTask_NewFn(parent, PushButton_eQTaskType, nullptr));
    MenuItem_Init(&b->tMenuItem, id, up, down, left, right, isDisabled, callback);
    b->ptText = text;
    return b;
}
