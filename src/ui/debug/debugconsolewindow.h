// Windows of the debug console: a tree under the console task in which a
// split window holds two child windows side by side (vertical split) or one
// above the other, and a leaf shows one console channel with a title line, the
// channel's newest lines and, in the active window, a command line. A line
// typed there runs as a console command in the window's channel.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "ui/debug/debugconsoletask.h"

// Room of the command line, terminator included.
constexpr int32_t DEBUGCONSOLEWINDOW_LINE_SIZE = DEBUGCONSOLETASK_LINE_LENGTH + 1;
// Splits nest at most this deep, so that typed commands cannot grow the tree
// past what the task traversals allow.
constexpr int32_t DEBUGCONSOLEWINDOW_MAX_DEPTH = 16;
constexpr int32_t DEBUGCONSOLEWINDOW_BLINK_PERIOD = 500;
constexpr int32_t DEBUGCONSOLEWINDOW_CURSOR_SHOWN = 250;

struct DebugConsoleWindow {
    QTask tQTask;
    uint8_t isVerticalSplit;
    uint8_t isSplitWindow;  // push button
    uint8_t isCommandLine;
    int32_t nShownConsole;
    int32_t nReadConsole;  // the channel this window counts as a reader of, 0 none
    int32_t isKill;
    int32_t nSplitPosition;  // from the middle, in characters
    int32_t nConsoleID;  // as edited and saved
    int32_t isFocus;
    int32_t nBlinkTime;
    int32_t nCursor;
    int32_t nLength;
    int32_t nHistoryIndex;  // -1: none shown
    char acLine[DEBUGCONSOLEWINDOW_LINE_SIZE];
};

void DebugConsoleWindow_Open();
void DebugConsoleWindow_Close();
QTaskType DebugConsoleWindow_GetQTaskType();
// Null when the task is no console window.
DebugConsoleWindow* DebugConsoleWindow_Get(QTask* task);

// A window as the last child of the parent, showing the console.
QTask* DebugConsoleWindow_New(QTask* parent, int32_t consoleID);
// Two child windows showing the window's console; 0 when the window is
// nested too deep to split.
int32_t DebugConsoleWindow_Split(QTask* window, int32_t isVertical);
void DebugConsoleWindow_SetID(QTask* window, int32_t consoleID);
// The first and second window children (either out may be null), skipping
// children that are no windows; how many were found (0 to 2).
int32_t DebugConsoleWindow_GetChildWindows(QTask* window, QTask** first, QTask** second);
// Depth first, the first child's subtree before the second's: the leaf
// showing the console, or null.
QTask* DebugConsoleWindow_FindWindow(QTask* window, int32_t consoleID);
// Registers the optional window commands while the argument is non-null,
// removes them with null.
void DebugConsoleWindow_EnableDebugCommands(void* enable);
// Writes the window's area of the rows; the number of channel lines written.
int32_t DebugConsoleWindow_PrintWindow(QTask* window, int32_t isTitle, int32_t isFocus, int32_t isZoom, int32_t x,
                                       int32_t y, int32_t width, int32_t height, char** rows);
// The window whose command line runs a command now, else null.
QTask* DebugConsoleWindow_GetRunningWindow();

// Handlers and command parsers (argv[0] tells "split" from "splitv" and
// "shrink" from "grow").
void* DebugConsoleWindow_CreateHandler(QTask* task, void* context);
void* DebugConsoleWindow_DeleteHandler(QTask* task);
void* DebugConsoleWindow_RunHandler(QTask* task);
void* DebugConsoleWindow_DrawConsoleHandler(QTask* task, void* context);
void* DebugConsoleWindow_UpdateInternalDataHandler(QTask* task, void* context);
void* DebugConsoleWindow_GetParameterListHandler(QTask* task, void* context);
void* DebugConsoleWindow_HandleConsoleKeystrokeHandler(QTask* task, void* context);
int32_t DebugConsoleWindow_ParseCls(int32_t argc, char** argv, intptr_t context);
int32_t DebugConsoleWindow_ListCommandParser(int32_t argc, char** argv, intptr_t context);
int32_t DebugConsoleWindow_SetConsoleParser(int32_t argc, char** argv, intptr_t context);
int32_t DebugConsoleWindow_SplitConsoleParser(int32_t argc, char** argv, intptr_t context);
int32_t DebugConsoleWindow_KillParser(int32_t argc, char** argv, intptr_t context);
int32_t DebugConsoleWindow_ChangeSizeParser(int32_t argc, char** argv, intptr_t context);
int32_t DebugConsoleWindow_ZoomCommandParser(int32_t argc, char** argv, intptr_t context);
