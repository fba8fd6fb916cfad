#include "ui/menu/menumanager.h"

#include "foundation/calltrace.h"
#include "multiplayer/query/spybrowser.h"
#include "ui/menu/spybrowserview.h"

namespace {

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* GetQTask() { return nullptr; }

// STAND-IN: the menu system replaces these; each reports the call, and no
// menu is ever shown.
void SetActiveMenu(int32_t menu) { CallTrace_Add("MenuManager_SetActiveMenu %d", menu); }
void SetActiveMenuAndState(int32_t menu, int32_t state) {
    CallTrace_Add("MenuManager_SetActiveMenuAndState %d %d", menu, state);
}
void LeaveMenues(int32_t menu, int32_t a, int32_t b) { CallTrace_Add("MenuManager_LeaveMenues %d %d %d", menu, a, b); }
void DisableFading() { CallTrace_Add("MenuManager_DisableFading"); }
void EnableNavigation(int32_t flag) { CallTrace_Add("MenuManager_EnableNavigation %d", flag); }
int32_t GetStatus() { return 0; }

// STAND-IN: the menu system's hiding replaces this report of the call.
void Hide(int32_t flag) { CallTrace_Add("MenuManager_Hide %d", flag); }

// STAND-IN: the menu manager replaces this: no in-game menu is ever up.
int32_t IsInGameMenuEnabled() { return 0; }

constexpr MenuManagerTable MenuManager_tTable = {GetQTask,         SetActiveMenu, SetActiveMenuAndState,
                                                 LeaveMenues,      DisableFading, EnableNavigation,
                                                 GetStatus,        Hide,          IsInGameMenuEnabled};

}  // namespace

// STAND-IN: the module's registrations replace the rest of these bodies.
void MenuManager_Open() {
    MenuManager_SetTable(&MenuManager_tTable);
    SpyBrowserView_Link();
}
void MenuManager_Close() {
    SpyBrowser_SetView(nullptr);
    MenuManager_SetTable(nullptr);
}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* MenuManager_New(QTask* /*screen*/, const char* /*menuScript*/, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {
    return nullptr;
}
void MenuManager_PushScreen(int32_t /*screenID*/, int32_t /*mode*/, int32_t /*flag*/) {}

// STAND-IN: the manager registers its type under this name.
QTaskType MenuManager_GetQTaskType() { return QTask_GetQTaskTypeSafe("MenuManager"); }

// STAND-IN: the shared record the stand-ins below answer from.
MenuManagerStandInInput MenuManager_tStandInInput{};

// STAND-IN: the manager's own record replaces the shared one.
MenuInputContext* MenuManager_GetInputContext(QTask* /*manager*/) { return &MenuManager_tStandInInput.tInputContext; }
// STAND-IN: the cursor's moved flag replaces the shared one.
int32_t MenuManager_IsCursorMoved(QTask* /*manager*/) { return MenuManager_tStandInInput.isCursorMoved; }
// STAND-IN: no screen is ever active, so there is nothing to lay out.
void MenuManager_FormatActiveScreen(QTask* /*manager*/) {}
// STAND-IN: no menu resources are loaded yet.
QSprite* MenuManager_GetSprite(QTask* /*manager*/, const char* /*name*/) { return nullptr; }
// STAND-IN: no menu resources are loaded yet.
QSprite* MenuManager_GetFont(QTask* /*manager*/, const char* /*name*/) { return nullptr; }
