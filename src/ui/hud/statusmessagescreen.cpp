#include "ui/hud/statusmessagescreen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void StatusMessageScreen_Open() {}
void StatusMessageScreen_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void StatusMessageScreen_LoadResource() {}
void StatusMessageScreen_FreeResource() {}
void StatusMessageScreen_RemoveAllMessages(QTask* /*messageScreen*/) {}
