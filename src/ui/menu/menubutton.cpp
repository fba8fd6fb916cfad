/*
 * Registers the MenuButton window type and a one-entry parameter list naming its sprite. Once its
 * data is updated, a button looks that sprite up in its manager and takes the sprite's size; each
 * run hit-tests that rectangle through the window base, and each draw registers the sprite at the
 * screen position with the manager's fade alpha. Open must come before New, which returns null
 * until then.
 */
#include "ui/menu/menubutton.h"

#include <cstdio>

#include <cstddef>

#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"

namespace {

struct MenuButtonModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
MenuButtonModule MenuButton_t;

MenuButton* AsButton(QTask* task) { return reinterpret_cast<MenuButton*>(task); }

void* Create(QTask* task, void* context) {
    // The window base sets up first; the button's defaults then set its position to 320, 240.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    MenuButton* b = AsButton(task);
    b->zSprite[0] = '\0';
    b->ptSprite = nullptr;
    b->tWindow.nXPos = 320;
    b->tWindow.nYPos = 240;
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MenuButton_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    MenuButton* b = AsButton(task);
    // Without a manager the old sprite and size are kept; a missing sprite leaves a 0×0 button
    // that draws nothing.
    if (QTask* manager = b->tWindow.ptMenuManager) {
        b->ptSprite = MenuManager_GetSprite(manager, b->zSprite);
        b->tWindow.nWidth = b->ptSprite ? QSprite_GetWidth(b->ptSprite) : 0;
        b->tWindow.nHeight = b->ptSprite ? QSprite_GetHeight(b->ptSprite) : 0;
    }
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

void* Run(QTask* task) {
    const MenuWindow& w = AsButton(task)->tWindow;
    // The hit test uses the button's stored position and the sprite's size.
    MenuWindow_HitTest(task, w.nXPos, w.nYPos, w.nWidth, w.nHeight, nullptr, nullptr);
    return nullptr;
}

void* Draw(QTask* task) {
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    const MenuButton* b = AsButton(task);
    if (!b->ptSprite) return nullptr;
    const float alpha = MenuManager_GetFadeAlpha(b->tWindow.ptMenuManager);
    QSprite_RegisterAZ(b->ptSprite, static_cast<float>(MenuSpace_ToScreenX(b->tWindow.nXPos)),
                       static_cast<float>(MenuSpace_ToScreenY(b->tWindow.nYPos)), 128.0f, 128.0f, 128.0f, alpha, 1.0f,
                       0, 0x80000, 0);
    return nullptr;
}

}  // namespace

void MenuButton_Open() {
    MenuButton_t.eType = MenuWindow_NewType("MenuButton", sizeof(MenuButton),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfGetParameterList = GetParameterList,
         .pfUpdateInternalData = UpdateInternalData});
    MenuButton_t.ptParameterList =
        ParameterList_AddParameter(ParameterList_New(1), offsetof(MenuButton, zSprite),
                                   Level_GetParameterTypeString32(), "Sprite Resource", PARAMETERLIST_FLAG_SAVED,
                                   nullptr);
}

void MenuButton_Close() {
    ParameterList_Delete(MenuButton_t.ptParameterList);
    if (MenuButton_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(MenuButton_t.eType);
    // Reset so a later Open starts with no type or list.
    MenuButton_t = MenuButtonModule{};
}

QTaskType MenuButton_GetQTaskType() { return MenuButton_t.eType; }

// The window base reads the creation context as the manager: the parent's own
// manager is handed on, never the parent itself.
QTask* MenuButton_New(QTask* parent) {
    if (MenuButton_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* manager = nullptr;
    if (parent) {
        const QTaskType window = MenuWindow_GetQTaskType();
        // A window parent hands on its stored manager; any other parent has one searched for from
        // it.
        manager = window != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(parent->nType, window)
                      ? reinterpret_cast<MenuWindow*>(parent)->ptMenuManager
                      : MenuWindow_FindMenuManager(parent);
    }
    return QTask_NewFn(parent, MenuButton_t.eType, manager);
}

void MenuButton_Delete(QTask* button) {
    if (button) QTask_Delete(button);
}

void MenuButton_SetNumberedSprite(QTask* button, const char* base, int32_t n) {
    if (!button) return;
    char* out = AsButton(button)->zSprite;
    // snprintf cuts the name to the field and terminates it: base "arrow" with n 2 gives
    // "arrow_2.spr".
    std::snprintf(out, MENUBUTTON_NAME_SIZE, "%s_%d.spr", base, n);
}
