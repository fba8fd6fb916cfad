#include "ui/computer/computertextitem.h"

namespace {
QTaskType ComputerTextItem_eQTaskType = QTASK_TYPE_UNDEFINED;
}  // namespace

// STAND-IN: the module's registrations replace these, which register the bare type.
void ComputerTextItem_Open() {
    ComputerTextItem_eQTaskType =
        QTask_NewQTaskType("ComputerTextItem", sizeof(ComputerTextItem), MenuItem_GetQTaskType(), 0);
}
void ComputerTextItem_Close() {
    if (ComputerTextItem_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ComputerTextItem_eQTaskType);
    ComputerTextItem_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType ComputerTextItem_GetQTaskType() { return ComputerTextItem_eQTaskType; }

// STAND-IN: the text item replaces this, which keeps its fields but has no text, box or drawing.
void ComputerTextItem_Init(ComputerTextItem* item, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                           int32_t isDisabled, float x, float y, QSprite* /*font*/, const char* /*text*/,
                           int32_t color, int32_t activeColor, MenuItem_ActivateFn callback) {
    if (!item) return;
    MenuItem_Init(&item->tMenuItem, id, up, down, left, right, isDisabled, callback);
    item->ptText = nullptr;
    item->nColor = color;
    item->nActiveColor = activeColor;
    item->vX = x;
    item->vY = y;
    item->vWidth = item->vHeight = 0.0f;
}

// STAND-IN: the text item replaces this, which makes the bare item.
ComputerTextItem* ComputerTextItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                       int32_t right, int32_t isDisabled, float x, float y, QSprite* font,
                                       const char* text, int32_t color, int32_t activeColor,
                                       MenuItem_ActivateFn callback) {
    if (ComputerTextItem_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    auto* item = reinterpret_cast<ComputerTextItem*>(QTask_NewFn(parent, ComputerTextItem_eQTaskType, nullptr));
    ComputerTextItem_Init(item, id, up, down, left, right, isDisabled, x, y, font, text, color, activeColor, callback);
    return item;
}
