#include "ui/menu/menumanager.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuManager_Open() {}
void MenuManager_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* MenuManager_GetQTask() { return nullptr; }
QTask* MenuManager_New(QTask* /*screen*/, const char* /*menuScript*/, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {
    return nullptr;
}
void MenuManager_PushScreen(int32_t /*screenID*/, int32_t /*mode*/, int32_t /*flag*/) {}
