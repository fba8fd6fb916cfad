// The on-screen debug console: one task showing console channels in a tree of
// split windows (debugconsolewindow.h), with a command line in the active
// window, a command history, and its drawing at the end of every frame over
// everything else. Its layout and history live in the task file
// "debugconsole.qsc". The running game loads it with each game and unloads it
// with the game; without a font or with drawing off it has no rows and draws
// nothing, but still runs, takes keys and keeps its history.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/rendercontext.h"

struct QSprite;
struct Text;

constexpr char DEBUGCONSOLETASK_FILE[] = "debugconsole.qsc";
constexpr char DEBUGCONSOLETASK_FONT[] = "LOCAL:debug.fnt";
constexpr int32_t DEBUGCONSOLETASK_FONT_NAME_SIZE = 256;
constexpr int32_t DEBUGCONSOLETASK_HISTORY_SLOTS = 32;
constexpr int32_t DEBUGCONSOLETASK_MAX_HISTORY = 31;
constexpr int32_t DEBUGCONSOLETASK_CONSOLE_LINES = 100;
constexpr int32_t DEBUGCONSOLETASK_DEFAULT_EXIT_KEY = 30;
// Characters a command line holds; history texts are kept to the same length.
constexpr int32_t DEBUGCONSOLETASK_LINE_LENGTH = 127;

// Key events from the key buffer: 0..255 a plain character (8 backspace, 13
// return), bits 8 to 15 a key code, this bit a window-switch key.
constexpr int32_t DEBUGCONSOLETASK_KEY_WINDOW_SWITCH = 0x40000;
constexpr int32_t DEBUGCONSOLETASK_KEY_BACKSPACE = 8;
constexpr int32_t DEBUGCONSOLETASK_KEY_RETURN = 13;
inline int32_t DebugConsoleTask_KeyCode(int32_t key) { return (key >> 8) & 0xFF; }

struct DebugConsoleTask {
    QTask tQTask;
    char zFontName[DEBUGCONSOLETASK_FONT_NAME_SIZE];
    QSprite* ptFont;  // this console's reference to the console font, or null
    int32_t isHideTitle;
    int32_t isZoom;
    int32_t isResourcesAllocated;
    uint8_t isAutoSave;
    uint8_t isSave;  // push button
    uint8_t isVisible;
    uint8_t isActive;
    RenderContext tRenderContext;
    int32_t isHighlight;
    int32_t nColumns;
    int32_t nRows;
    Text** aptRowText;  // nRows
    char** apzRowBuffer;  // nRows, each nColumns + 1 bytes, blank-filled and terminated
    int32_t nConsoleID;  // the task's own channel
    Real32x3 tBackgroundColour;
    Real32x3 tCursorColour;
    Real32x3 tFontColour;
    float fBackgroundAlpha;
    QReference* ptActiveWindowRef;
    int32_t nKeyboardHandle;  // 0: none held
    int32_t nLastActiveTime;  // Timer_Read of the last frame the console was active
    float fTitleLifetime;  // seconds
    char* apzHistory[DEBUGCONSOLETASK_HISTORY_SLOTS];  // oldest first
    int32_t nHistoryItems;
    int32_t nExitKey;
};

// Filled by the window that has the focus while the console is drawn.
struct DebugConsoleFocus {
    int32_t nX, nY, nWidth, nHeight;
    int32_t isCursor;
    int32_t nCursorX, nCursorY;
};

// Context of "DrawConsoleWindow": an area of the console's rows.
struct DebugConsoleDrawRequest {
    char** apzRows;
    int32_t nX, nY, nWidth, nHeight;
    int32_t isTitle;
    int32_t isActive;
    int32_t isZoom;
    QTask* ptActiveWindow;
    DebugConsoleFocus* ptFocus;
};

void DebugConsoleTask_Open();
void DebugConsoleTask_Close();
QTaskType DebugConsoleTask_GetQTaskType();
QTaskEvent DebugConsoleTask_GetDrawConsoleQTaskEvent();
QTaskEvent DebugConsoleTask_GetHandleConsoleKeystrokeQTaskEvent();

// Loads "debugconsole.qsc" under the parent, or makes a fresh console with a
// root window when the file gave none; then updates it and its subtree.
QTask* DebugConsoleTask_LoadQTask(QTask* parent);
void DebugConsoleTask_Unload();
// The console created last, or null.
DebugConsoleTask* DebugConsoleTask_Get();
// Writes "debugconsole.qsc" when auto save is set or forced; 1 when written.
int32_t DebugConsoleTask_SaveQTask(QTask* task, int32_t isForced);

// The rest act on the console created last and do nothing without one.
void DebugConsoleTask_SetActiveWindow(QTask* window);
QTask* DebugConsoleTask_GetActiveWindow();
void DebugConsoleTask_SplitWindow(int32_t isVertical, int32_t consoleID);
QTask* DebugConsoleTask_FindWindow(int32_t consoleID);
// The first window child of the console, or null.
QTask* DebugConsoleTask_GetRootWindow();
void DebugConsoleTask_Zoom(int32_t flag);
int32_t DebugConsoleTask_IsZoom();
void DebugConsoleTask_SetVisible(int32_t flag);
int32_t DebugConsoleTask_IsVisible();
void DebugConsoleTask_SetActive(int32_t flag);
int32_t DebugConsoleTask_IsActive();
void DebugConsoleTask_HideTitle(int32_t flag);
void DebugConsoleTask_SetExitKey(int32_t key);

// History texts are stored with the arguments of a secret-taking call masked
// and cut to the command line's length.
void DebugConsoleTask_AddHistoryItem(const char* text);
int32_t DebugConsoleTask_GetNumberOfHistoryItems();
// "" when the index is not below the count.
const char* DebugConsoleTask_GetHistoryItem(int32_t index);

// From the window down through split windows into the first child (the
// second with the flag) to a leaf.
QTask* DebugConsoleTask_FindFirstWindow(QTask* window, int32_t isSecond);
// The next leaf in tree order (the previous one backwards), or the window.
QTask* DebugConsoleTask_FindNextWindow(QTask* window, int32_t isBackwards);

void DebugConsoleTask_Clear(QTask* task);
QSprite* DebugConsoleTask_GetFont();
// Whether the windows' titles show at `now`: while active and for the title
// lifetime after, unless the titles are hidden.
int32_t DebugConsoleTask_IsTitleShown(const DebugConsoleTask* console, int32_t now);
// The display's end-of-frame callback.
void DebugConsoleTask_EndFrameCallback();

// Handlers, for the tests and the editor ones nothing links.
void* DebugConsoleTask_CreateHandler(QTask* task, void* context);
void* DebugConsoleTask_DeleteHandler(QTask* task);
void* DebugConsoleTask_RunHandler(QTask* task);
void* DebugConsoleTask_PrepareDeleteHandler(QTask* task);
void* DebugConsoleTask_UpdateInternalDataHandler(QTask* task, void* context);
void* DebugConsoleTask_GetParameterListHandler(QTask* task, void* context);
// A console may be created only while none exists; sets the create-root flag.
void* DebugConsoleTask_DUVCreateHandler(QTask* task, void* context);
// Clears auto save and removes the task file.
void* DebugConsoleTask_DUVDeleteHandler(QTask* task, void* context);
