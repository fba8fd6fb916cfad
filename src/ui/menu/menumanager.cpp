#include "ui/menu/menumanager.h"

#include "multiplayer/query/spybrowser.h"
#include "ui/menu/spybrowserview.h"

// STAND-IN: the module's registrations and its door table replace the rest of
// these bodies; until then the door's neutral entries answer.
void MenuManager_Open() { SpyBrowserView_Link(); }
void MenuManager_Close() { SpyBrowser_SetView(nullptr); }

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
