/*
 * Helpers shared by the computer pages. They provide the display size, fonts from the live game
 * screen's in-game menu, centred titles and the page backdrop. They also create page and item task
 * types, handle button presses with their sounds and step scroll positions. Every played sound is
 * counted and its name kept, which tests can read back and reset.
 */
#include "ui/computer/computerpage.h"

#include <cstdio>

#include "level/configtext.h"
#include "presentation/display.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/soundsys.h"
#include "presentation/statictilemap.h"
#include "ui/computer/computerbuttonitem.h"
#include "ui/computer/computerlog.h"
#include "ui/computer/computermenu.h"
#include "ui/computer/menuitem.h"
#include "ui/computer/menuitemqtask.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/menumanager.h"

namespace {

// Counts every ComputerPage_PlaySound call and keeps the last name, cut to 31 characters.
// ResetSounds zeroes both.
struct ComputerPageSounds {
    int32_t nCount = 0;
    char zLast[32] = "";
};
ComputerPageSounds ComputerPage_tSounds;

}  // namespace

ComputerPageSize ComputerPage_GetDisplaySize() {
    const DisplayMode* mode = Display_GetActiveMode();
    // With no active mode the size is 0 by 0.
    if (!mode) return {0.0f, 0.0f};
    return {float(mode->nWidth), float(mode->nHeight)};
}

QSprite* ComputerPage_GetFont(const char* name) {
    QTask* screen = GameScreen_GetLive();
    QTask* menu = screen ? GameScreen_GetInGameMenu(screen) : nullptr;
    // Null when there is no live game screen or no in-game menu.
    return menu ? MenuManager_GetFont(menu, name) : nullptr;
}

ComputerMenu* ComputerPage_GetMenu() {
    // The menu task's record starts with its task header.
    return reinterpret_cast<ComputerMenu*>(ComputerMenu_GetComputerMenu());
}

Text* ComputerPage_NewTitle(const char* key, ComputerPageSize size) {
    Text* title = Text_New(ComputerPage_GetFont("font3.fnt"), 0.0f, 0.0f, Config_GetLocalizedString(key));
    // x is half the width minus the full text width, so 640 wide with a 100-wide title gives x
    // 220. y is 0.078125 of the height, which is 37 on 480. Both values are truncated.
    StaticTilemap_SetPos(title, float(int32_t(size.w / 2.0f - float(Text_GetWidth(title)))),
                         float(int32_t(0.078125f * size.h)));
    return title;
}

void ComputerPage_DeleteText(Text** title) {
    // The pointer is cleared, so calling this again deletes nothing.
    if (*title) Text_Delete(*title);
    *title = nullptr;
}

void ComputerPage_DrawBackground(Text* title, ComputerPageSize size) {
    // Draws a black rectangle over the whole screen at depth 542.48, then the title if there is
    // one.
    QSprite_RegisterBlankZ(0.0f, 0.0f, size.w, size.h, 0.0f, 0.0f, 0.0f, 0x40040000, -1, 542.48f);
    if (title) Text_Register(title);
}

namespace {

// A type of the parent with the create, run, delete and draw handlers.
QTaskType NewDrawnType(const char* name, uint32_t size, QTaskType parent, QTaskEventFn create,
                       QTaskEventNoContextFn run, QTaskEventNoContextFn destroy, QTaskEventNoContextFn draw) {
    const QTaskType t = QTask_NewQTaskType(name, size, parent, 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, destroy);
    const QTaskEvent drawEvent = Screen_GetDrawQTaskEvent();
    // The draw handler is linked only when the screen's draw event exists.
    if (drawEvent != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(t, drawEvent, draw);
    return t;
}

}  // namespace

QTaskType ComputerPage_NewQTaskType(const char* name, uint32_t size, QTaskEventFn create,
                                    QTaskEventNoContextFn run, QTaskEventNoContextFn destroy,
                                    QTaskEventNoContextFn draw) {
    return NewDrawnType(name, size, QTask_GetBaseQTaskType(), create, run, destroy, draw);
}

QTaskType ComputerPage_NewItemQTaskType(const char* name, uint32_t size, QTaskEventFn create,
                                        QTaskEventNoContextFn destroy, QTaskEventNoContextFn draw,
                                        QTaskEventFn registerHitbox) {
    // Item types derive from the menu item type, do nothing on run and also answer the hitbox
    // event.
    const QTaskType t =
        NewDrawnType(name, size, MenuItem_GetQTaskType(), create, QTask_NullHandlerNoContext, destroy, draw);
    QTask_LinkQTaskEventHandlerFn(t, MenuItemQTask_GetRegisterHitboxQTaskEvent(), registerHitbox);
    return t;
}

void ComputerPage_DeleteQTaskType(QTaskType* type) {
    // Leaves the type undefined, so a second call does nothing and ComputerPage_NewQTask returns
    // null.
    if (*type != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(*type);
    *type = QTASK_TYPE_UNDEFINED;
}

QTask* ComputerPage_NewQTask(QTask* menu, QTaskType type) {
    if (type == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(menu, type, nullptr);
}

void* ComputerPage_RunItems(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void ComputerPage_NewScrollButtons(QTask* container, float x, float y,
                                   void (*callback)(MenuItem*, const MenuItemActivation*)) {
    const ComputerMenuResource* r = ComputerMenu_GetComputerMenuResource();
    const QSprite* up = r ? r->atArrowUp : nullptr;
    const QSprite* down = r ? r->atArrowDown : nullptr;
    // Each arrow resource is a run of three sprites: the normal one, then two states at +1 and +2.
    // The older button sits 36 pixels below the newer one.
    ComputerButtonItem_New(container, COMPUTERLOG_SCROLL_NEWER_ID, 0, 0, 0, 0, 0, x, y, 0, nullptr, "", up,
                           up ? up + 1 : nullptr, up ? up + 2 : nullptr, callback);
    ComputerButtonItem_New(container, COMPUTERLOG_SCROLL_OLDER_ID, 0, 0, 0, 0, 0, x, y + 36.0f, 0, nullptr, "", down,
                           down ? down + 1 : nullptr, down ? down + 2 : nullptr, callback);
}

bool ComputerPage_PressButton(MenuItem* item, const MenuItemActivation* r) {
    auto* button = reinterpret_cast<ComputerButtonItem*>(item);
    // The hover sound plays for an activating item that is not yet active. This happens before the
    // id check, so it does not depend on this activation's id.
    if (item->isActivating && !item->isActive) ComputerPage_PlaySound("mapcomp_05");
    if (r->nID != item->nID) return false;
    const ComputerMenu* menu = ComputerPage_GetMenu();
    button->wasPressed = button->isPressed;
    // wasPressed keeps the previous state. isPressed needs the select input held on the menu, and
    // only then does the press sound play and the method return true.
    button->isPressed = menu && (menu->nButtons & MENUITEM_INPUT_SELECT) ? 1 : 0;
    if (!button->isPressed) return false;
    ComputerPage_PlaySound("mapcomp_01");
    return true;
}

void ComputerPage_ScrollStep(int32_t id, int32_t* position, int32_t last) {
    // Newer steps toward 0 and older toward last. Other ids leave the position unchanged.
    if (id == COMPUTERLOG_SCROLL_NEWER_ID) {
        if (*position > 0) --*position;
    } else if (id == COMPUTERLOG_SCROLL_OLDER_ID) {
        if (*position < last) ++*position;
    }
}

void ComputerPage_PlaySound(const char* name) {
    ++ComputerPage_tSounds.nCount;
    // A null name is recorded as empty but is still passed to the sound system.
    std::snprintf(ComputerPage_tSounds.zLast, sizeof ComputerPage_tSounds.zLast, "%s", name ? name : "");
    SoundSys_PlaySimpleSoundDefFn(name, 0, nullptr);
}

int32_t ComputerPage_GetSoundCount() { return ComputerPage_tSounds.nCount; }
const char* ComputerPage_GetLastSound() { return ComputerPage_tSounds.zLast; }
void ComputerPage_ResetSounds() { ComputerPage_tSounds = ComputerPageSounds{}; }
