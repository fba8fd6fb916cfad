/*
 * Defines the computer page's sprite button: a task type made through the page's item-type helper
 * with create, delete, draw and hitbox handlers. ComputerButtonItem_New builds one under a parent,
 * sets up its menu item, sprites and optional caption, and sizes a hitbox to cover sprite plus
 * caption. Drawing picks the sprite from the menu item's active state and the pressed flag. The
 * hitbox handler hands the stored hitbox, which points back at the menu item, to the menu's
 * registration. Open must run before New, and Close deletes the type.
 */
#include "ui/computer/computerbuttonitem.h"

#include <algorithm>

#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "ui/computer/computerpage.h"
#include "ui/computer/computertextitem.h"

namespace {

// The 2D layer's draw-mode word of the buttons' sprites.
constexpr uint32_t COMPUTERBUTTONITEM_DRAW_MODE = 0x400C0000u;

// Undefined until Open and again after Close; New checks it before making a task.
QTaskType ComputerButtonItem_eQTaskType = QTASK_TYPE_UNDEFINED;

ComputerButtonItem* AsButton(QTask* task) { return reinterpret_cast<ComputerButtonItem*>(task); }

// Nulls the caption as soon as the task exists, so the Delete handler finds null rather than an
// unset pointer when no caption is made.
void* Create(QTask* task, void*) {
    AsButton(task)->ptText = nullptr;
    return nullptr;
}

// Frees the owned caption through the page helper, which is given the field's address.
void* Delete(QTask* task) {
    ComputerPage_DeleteText(&AsButton(task)->ptText);
    return nullptr;
}

// An inactive button draws the plain sprite. An active one draws the pressed sprite while
// isPressed is set, else the active sprite. A null choice skips the sprite but still draws the
// caption.
void* Draw(QTask* task) {
    ComputerButtonItem* b = AsButton(task);
    const QSprite* sprite = b->ptSprite;
    if (b->tMenuItem.isActive) sprite = b->isPressed ? b->ptSpritePressed : b->ptSpriteActive;
    if (sprite)
        QSprite_RegisterAZ(sprite, b->vX, b->vY, 128.0f, 128.0f, 128.0f, 1.0f, COMPUTERITEM_DEPTH, 0,
                           COMPUTERBUTTONITEM_DRAW_MODE, -1);
    if (b->ptText) {
        StaticTilemap_SetPri(b->ptText, -1);
        Text_Register(b->ptText);
    }
    return nullptr;
}

// Called with the menu's registration context; passes this button's hitbox, whose ptMenuItem leads
// back to tMenuItem.
void* RegisterHitbox(QTask* task, void* context) {
    MenuItemQTask_RegisterHitbox(context, &AsButton(task)->tHitbox);
    return nullptr;
}

}  // namespace

void ComputerButtonItem_Open() {
    ComputerButtonItem_eQTaskType = ComputerPage_NewItemQTaskType("ComputerButtonItem", sizeof(ComputerButtonItem),
                                                                  Create, Delete, Draw, RegisterHitbox);
}

void ComputerButtonItem_Close() {
    ComputerPage_DeleteQTaskType(&ComputerButtonItem_eQTaskType);
}

QTaskType ComputerButtonItem_GetQTaskType() { return ComputerButtonItem_eQTaskType; }

ComputerButtonItem* ComputerButtonItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                           int32_t right, int32_t isDisabled, float x, float y, int32_t isPressed,
                                           QSprite* font, const char* caption, const QSprite* sprite,
                                           const QSprite* spriteActive, const QSprite* spritePressed,
                                           MenuItem_ActivateFn callback) {
    // Gives null and makes no task when Open has not run or Close already has.
    if (ComputerButtonItem_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    ComputerButtonItem* b = AsButton(QTask_NewFn(parent, ComputerButtonItem_eQTaskType, nullptr));
    MenuItem_Init(&b->tMenuItem, id, up, down, left, right, isDisabled, callback);
    b->ptSprite = sprite;
    b->ptSpriteActive = spriteActive;
    b->ptSpritePressed = spritePressed;
    b->isPressed = static_cast<uint8_t>(isPressed);
    // wasPressed starts equal to isPressed, so a button made pressed does not count as a fresh
    // press on its first tick.
    b->wasPressed = static_cast<uint8_t>(isPressed);
    const float spriteWidth = static_cast<float>(QSprite_GetWidth(sprite));
    const float spriteHeight = static_cast<float>(QSprite_GetHeight(sprite));
    float textWidth = 0.0f;
    float textHeight = 0.0f;
    b->ptText = nullptr;
    // A null or empty caption makes no text and leaves its size at zero, so the hitbox covers the
    // sprite alone.
    if (caption && caption[0]) {
        // The caption starts at x plus the sprite's width, at the sprite's top.
        b->ptText = Text_New(font, x + spriteWidth, y, caption);
        b->ptText->nFlags |= STATICTILEMAP_FLAG_DEPTH;
        StaticTilemap_SetZ(b->ptText, COMPUTERITEM_DEPTH);
        textWidth = static_cast<float>(Text_GetWidth(b->ptText));
        textHeight = static_cast<float>(Text_GetHeight(b->ptText));
    }
    b->vX = x;
    b->vY = y;
    b->tHitbox = MenuItemHitbox{};
    b->tHitbox.vX = x;
    b->tHitbox.vY = y;
    // Sprite and caption sit side by side: a 16x16 sprite with a 60x10 caption gives a hitbox 76
    // wide and 16 high.
    b->tHitbox.vWidth = spriteWidth + textWidth;
    b->tHitbox.vHeight = std::max(spriteHeight, textHeight);
    b->tHitbox.ptMenuItem = &b->tMenuItem;
    return b;
}

// Moves the sprite and the hitbox corner together; the hitbox size and the caption's position are
// left as they were. A null button is ignored.
void ComputerButtonItem_SetPos(ComputerButtonItem* button, float x, float y) {
    if (!button) return;
    button->vX = x;
    button->vY = y;
    button->tHitbox.vX = x;
    button->tHitbox.vY = y;
}
