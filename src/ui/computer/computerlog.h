// Computer pages: objectives, log and plans.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct MenuItem;
struct MenuItemActivation;
struct Text;

// The log keeps the newest entries only; a mission's messages stay far below.
constexpr int32_t COMPUTERLOG_MAX_ENTRIES = 1024;
// Entries shown at once.
constexpr int32_t COMPUTERLOG_LINES = 15;
constexpr int32_t COMPUTERLOG_SCROLL_NEWER_ID = 5;
constexpr int32_t COMPUTERLOG_SCROLL_OLDER_ID = 6;

// Page 3 of the map computer: the mission's messages, newest first.
struct ComputerLog {
    QTask tQTask;
    int32_t nScroll;  // newest entries skipped
    Text* ptTitle;
};

void ComputerLog_Open();
void ComputerLog_Close();

QTaskType ComputerLog_GetQTaskType();
QTask* ComputerLog_New(QTask* menu);
// The log page while it exists, else null.
ComputerLog* ComputerLog_GetComputerLog();

// Enters a status message's text into the log; past the limit the oldest
// entry goes.
void ComputerLog_RegisterLog(const char* text);
// Empties the log.
void ComputerLog_ClearLog();
// The entries, oldest first.
int32_t ComputerLog_GetCount();
const char* ComputerLog_GetEntry(int32_t index);

void ComputerLog_ButtonItemActivateCB(MenuItem* item, const MenuItemActivation* r);
