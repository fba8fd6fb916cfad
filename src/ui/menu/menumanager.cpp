#include "ui/menu/menumanager.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuManager_Open() {}
void MenuManager_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* MenuManager_GetQTask() { return nullptr; }
QTask* MenuManager_New(QTask* /*screen*/, const char* /*menuScript*/, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {
    return nullptr;
}
void MenuManager_PushScreen(int32_t /*screenID*/, int32_t /*mode*/, int32_t /*flag*/) {}

// STAND-IN: the menu system replaces these; each reports the call, and no
// menu is ever shown.
void MenuManager_SetActiveMenu(int32_t menu) { CallTrace_Add("MenuManager_SetActiveMenu %d", menu); }
void MenuManager_SetActiveMenuAndState(int32_t menu, int32_t state) {
    CallTrace_Add("MenuManager_SetActiveMenuAndState %d %d", menu, state);
}
void MenuManager_LeaveMenues(int32_t menu, int32_t a, int32_t b) {
    CallTrace_Add("MenuManager_LeaveMenues %d %d %d", menu, a, b);
}
void MenuManager_DisableFading() { CallTrace_Add("MenuManager_DisableFading"); }
void MenuManager_EnableNavigation(int32_t flag) { CallTrace_Add("MenuManager_EnableNavigation %d", flag); }
int32_t MenuManager_GetStatus() { return 0; }

// STAND-IN: the menu system's hiding replaces this report of the call.
void MenuManager_Hide(int32_t flag) { CallTrace_Add("MenuManager_Hide %d", flag); }

// STAND-IN: the menu manager replaces this: no in-game menu is ever up.
int32_t MenuManager_IsInGameMenuEnabled() { return 0; }
