/*
 * Makes menu items that show one line of text on a computer page. Open registers the task type
 * with its create, delete, draw and hit-box handlers. New, or Init on a task already made, fills
 * the embedded MenuItem, builds the owned text and sizes the hit box from that text. Each draw
 * tints the text with the active or plain palette entry depending on isActive. Each container Run
 * gathers the box through RegisterHitbox, so the pointer can find the item.
 */
#include "ui/computer/computertextitem.h"

#include "presentation/statictilemap.h"
#include "ui/computer/computermenu.h"
#include "ui/computer/computerpage.h"

namespace {

// Stays undefined until Open runs, and New then returns null.
QTaskType ComputerTextItem_eQTaskType = QTASK_TYPE_UNDEFINED;

ComputerTextItem* AsTextItem(QTask* task) { return reinterpret_cast<ComputerTextItem*>(task); }

void* Create(QTask* task, void*) {
    ComputerTextItem* t = AsTextItem(task);
    // Clearing the pointer before Init runs means Draw skips an item that Init never filled.
    t->ptText = nullptr;
    return nullptr;
}

void* Delete(QTask* task) {
    ComputerPage_DeleteText(&AsTextItem(task)->ptText);
    return nullptr;
}

// Only the framework's highlight picks the colour; a disabled item still
// flagged active draws as active.
void* Draw(QTask* task) {
    ComputerTextItem* t = AsTextItem(task);
    if (!t->ptText) return nullptr;
    // An index out of range, such as -1, skips the tint and leaves the text's current colour, but
    // the text is still registered for drawing.
    const int32_t index = t->tMenuItem.isActive ? t->nActiveColor : t->nColor;
    if (index >= 0 && index < COMPUTERMENU_COLORS) {
        const ComputerMenuColor& c = ComputerMenu_atColor[index];
        StaticTilemap_SetRGB(t->ptText, c.vR, c.vG, c.vB);
    }
    StaticTilemap_SetPri(t->ptText, -1);
    Text_Register(t->ptText);
    return nullptr;
}

void* RegisterHitbox(QTask* task, void* context) {
    // The context is the List** that the container's Run passes, so the box joins this tick's
    // pointer list.
    MenuItemQTask_RegisterHitbox(context, &AsTextItem(task)->tHitbox);
    return nullptr;
}

}  // namespace

void ComputerTextItem_Open() {
    ComputerTextItem_eQTaskType = ComputerPage_NewItemQTaskType("ComputerTextItem", sizeof(ComputerTextItem), Create,
                                                                Delete, Draw, RegisterHitbox);
}

void ComputerTextItem_Close() {
    ComputerPage_DeleteQTaskType(&ComputerTextItem_eQTaskType);
}

QTaskType ComputerTextItem_GetQTaskType() { return ComputerTextItem_eQTaskType; }

ComputerTextItem* ComputerTextItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                       int32_t right, int32_t isDisabled, float x, float y, QSprite* font,
                                       const char* text, int32_t color, int32_t activeColor,
                                       MenuItem_ActivateFn callback) {
    // Returns before any task is made when Open has not run.
    if (ComputerTextItem_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    ComputerTextItem* item = AsTextItem(QTask_NewFn(parent, ComputerTextItem_eQTaskType, nullptr));
    ComputerTextItem_Init(item, id, up, down, left, right, isDisabled, x, y, font, text, color, activeColor, callback);
    return item;
}

void ComputerTextItem_Init(ComputerTextItem* item, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                           int32_t isDisabled, float x, float y, QSprite* font, const char* text, int32_t color,
                           int32_t activeColor, MenuItem_ActivateFn callback) {
    if (!item) return;
    MenuItem_Init(&item->tMenuItem, id, up, down, left, right, isDisabled, callback);
    // A null text becomes an empty line. Width and height are measured once here, so later text
    // changes resize neither the item nor its box.
    item->ptText = Text_New(font, x, y, text ? text : "");
    item->ptText->nFlags |= STATICTILEMAP_FLAG_DEPTH;
    StaticTilemap_SetZ(item->ptText, COMPUTERITEM_DEPTH);
    item->nColor = color;
    item->nActiveColor = activeColor;
    item->vX = x;
    item->vY = y;
    item->vWidth = static_cast<float>(Text_GetWidth(item->ptText));
    item->vHeight = static_cast<float>(Text_GetHeight(item->ptText));
    // Zeroing the box clears its list link before the position and size are copied in. ptMenuItem
    // lets the container name this item's id when the pointer is over the box.
    item->tHitbox = MenuItemHitbox{};
    item->tHitbox.vX = x;
    item->tHitbox.vY = y;
    item->tHitbox.vWidth = item->vWidth;
    item->tHitbox.vHeight = item->vHeight;
    item->tHitbox.ptMenuItem = &item->tMenuItem;
}
