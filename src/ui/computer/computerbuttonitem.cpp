#include "ui/computer/computerbuttonitem.h"

namespace {
QTaskType ComputerButtonItem_eQTaskType = QTASK_TYPE_UNDEFINED;
}  // namespace

// STAND-IN: the module's registrations replace these, which register the bare type.
void ComputerButtonItem_Open() {
    ComputerButtonItem_eQTaskType =
        QTask_NewQTaskType("ComputerButtonItem", sizeof(ComputerButtonItem), MenuItem_GetQTaskType(), 0);
}
void ComputerButtonItem_Close() {
    if (ComputerButtonItem_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ComputerButtonItem_eQTaskType);
    ComputerButtonItem_eQTaskType = QTASK_TYPE_UNDEFINED;
}

// STAND-IN: the button replaces this item, which keeps its fields but has no caption, box or drawing.
ComputerButtonItem* ComputerButtonItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                           int32_t right, int32_t isDisabled, float x, float y, int32_t isPressed,
                                           QSprite* /*font*/, const char* /*caption*/, const QSprite* sprite,
                                           const QSprite* spriteActive, const QSprite* spritePressed,
                                           MenuItem_ActivateFn callback) {
    if (ComputerButtonItem_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    auto* b = reinterpret_cast<ComputerButtonItem*>(QTask_NewFn(parent, ComputerButtonItem_eQTaskType, nullptr));
    MenuItem_Init(&b->tMenuItem, id, up, down, left, right, isDisabled, callback);
    b->vX = x;
    b->vY = y;
    b->isPressed = b->wasPressed = uint8_t(isPressed);
    b->ptText = nullptr;
    b->ptSprite = sprite;
    b->ptSpriteActive = spriteActive;
    b->ptSpritePressed = spritePressed;
    return b;
}

// STAND-IN: the button replaces this, which moves the sprite's corner only.
void ComputerButtonItem_SetPos(ComputerButtonItem* button, float x, float y) {
    if (!button) return;
    button->vX = x;
    button->vY = y;
}
