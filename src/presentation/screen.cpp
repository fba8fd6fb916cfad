/*
 * Defines the Screen task type and the Draw event, created on the base task type so any type can
 * link a handler for it. The screen's draw handler applies a pending display-mode request, then
 * opens a display frame, passes Draw to its children, closes the frame and counts it. A separate
 * list of tasks and priorities is kept with a pointer array sorted by priority, rebuilt after
 * every insertion or removal and read back by sorted index.
 */
#include "presentation/screen.h"

#include <algorithm>

#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"

namespace {

struct RedrawEntry {
    QTask* ptTask;
    int32_t nPriority;
};

struct ScreenModule {
    QTaskEvent eDraw = QTASK_EVENT_NULL;
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    DisplayMode tCurrentMode{};
    DisplayMode tRequestedMode{};
    uint8_t isModeRequested = 0;
    uint8_t isFullScreenRequested = 0;
    uint8_t isRenderingEnabled = 0;
    uint8_t isInitialised = 0;
    int32_t nFrameNumber = 0;
    RedrawEntry atRedraw[SCREEN_MAX_REDRAW_QTASKS]{};
    int32_t nRedraw = 0;
    // Points into atRedraw; removal moves the last entry into the gap, so the pointers are rebuilt
    // rather than patched.
    const RedrawEntry* aptSorted[SCREEN_MAX_REDRAW_QTASKS]{};
};
ScreenModule Screen_t;

void SortRedrawList() {
    for (int32_t i = 0; i < Screen_t.nRedraw; ++i) Screen_t.aptSorted[i] = &Screen_t.atRedraw[i];
    // Ascending priority; std::sort is not stable, so entries of equal priority come in no set
    // order.
    std::sort(Screen_t.aptSorted, Screen_t.aptSorted + Screen_t.nRedraw,
              [](const RedrawEntry* a, const RedrawEntry* b) { return a->nPriority < b->nPriority; });
}

}  // namespace

void* Screen_CreateHandler(QTask* /*task*/, void* /*context*/) { return nullptr; }

// Protected walk over the direct children: one may delete itself or a later
// sibling during its run.
void* Screen_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* Screen_DrawHandler(QTask* task) {
    // A request is applied before the frame starts, so the whole frame is drawn in the new mode.
    if (Screen_t.isModeRequested) {
        Display_SetMode(&Screen_t.tRequestedMode);
        Screen_t.tCurrentMode = Screen_t.tRequestedMode;
        Screen_t.isModeRequested = 0;
    }
    Display_StartFrame();
    // The tasks below the screen (the game's viewport, the menus) draw here,
    // inside the frame, so their primitives reach this frame's end.
    if (AppContext_IsDraw()) QTask_TriggerQTaskEventChildrenNoContext(task, Screen_t.eDraw);
    // The frame is started, ended and counted even when AppContext_IsDraw is false.
    Display_EndFrame();
    ++Screen_t.nFrameNumber;
    return nullptr;
}

void Screen_Open() {
    Screen_t.eDraw = QTask_NewQTaskEventNoContextFn(QTask_GetBaseQTaskType(), "Draw");
    Screen_t.eType = QTask_NewQTaskType("Screen", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Screen_t.eType, QTASK_EVENT_CREATE, Screen_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Screen_t.eType, QTASK_EVENT_RUN, Screen_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Screen_t.eType, Screen_t.eDraw, Screen_DrawHandler);
    Screen_t.tCurrentMode = DisplayMode{};
    Screen_t.isModeRequested = 0;
    Screen_t.isInitialised = 1;
}

void Screen_Close() {
    // Checked against the null values so a second Close, or one without Open, deletes nothing.
    if (Screen_t.eDraw != QTASK_EVENT_NULL) QTask_DeleteQTaskEventNoContext(Screen_t.eDraw);
    Screen_t.eDraw = QTASK_EVENT_NULL;
    if (Screen_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Screen_t.eType);
    Screen_t.eType = QTASK_TYPE_UNDEFINED;
    Screen_t.isInitialised = 0;
    // A chain that opens again starts without a request or a listed task.
    Screen_t.nRedraw = 0;
    Screen_t.isModeRequested = 0;
    Screen_t.nFrameNumber = 0;
}

QTaskEvent Screen_GetDrawQTaskEvent() { return Screen_t.eDraw; }
QTaskType Screen_GetQTaskType() { return Screen_t.eType; }

QTask* Screen_New(QTask* parent) {
    // Null before Open and after Close, when no type exists.
    if (Screen_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(parent, Screen_t.eType, nullptr);
}
void Screen_Delete(QTask* screen) { QTask_Delete(screen); }

int32_t Screen_RequestDisplayMode(const DisplayMode* mode, int32_t isFullScreen) {
    // Only one request may wait: a second one before the next draw, or a null mode, is refused
    // with 0.
    if (Screen_t.isModeRequested || !mode) return 0;
    Screen_t.tRequestedMode = *mode;
    Screen_t.isFullScreenRequested = isFullScreen ? 1 : 0;
    Screen_t.isModeRequested = 1;
    return 1;
}
int32_t Screen_IsDisplayModeRequested() { return Screen_t.isModeRequested; }
const DisplayMode* Screen_GetCurrentDisplayMode() { return &Screen_t.tCurrentMode; }

void Screen_EnableRendering() { Screen_t.isRenderingEnabled = 1; }
void Screen_DisableRendering() { Screen_t.isRenderingEnabled = 0; }
int32_t Screen_IsRenderingEnabled() { return Screen_t.isRenderingEnabled; }

int32_t Screen_GetFrameNumber() { return Screen_t.nFrameNumber; }
void Screen_SetFrameNumberForTest(int32_t frame) { Screen_t.nFrameNumber = frame; }

void Screen_RegisterRedrawQTask(QTask* task, int32_t priority) {
    // A task may be listed more than once; removal takes out the first match only.
    if (Screen_t.nRedraw >= SCREEN_MAX_REDRAW_QTASKS)
        LDebug_Fatal("Screen manual redraw list is full (%d tasks)", SCREEN_MAX_REDRAW_QTASKS);
    Screen_t.atRedraw[Screen_t.nRedraw++] = RedrawEntry{task, priority};
    SortRedrawList();
}

void Screen_RemoveRedrawQTask(QTask* task) {
    for (int32_t i = 0; i < Screen_t.nRedraw; ++i) {
        if (Screen_t.atRedraw[i].ptTask != task) continue;
        // The last entry fills the gap, and the sort restores priority order.
        Screen_t.atRedraw[i] = Screen_t.atRedraw[--Screen_t.nRedraw];
        SortRedrawList();
        return;
    }
    LDebug_Fatal("Trying to remove unregisted task from screen manual redraw list");
}

int32_t Screen_GetRedrawQTaskCount() { return Screen_t.nRedraw; }
QTask* Screen_GetRedrawQTask(int32_t n) {
    // n counts in priority order, lowest first, not in registration order.
    return n >= 0 && n < Screen_t.nRedraw ? Screen_t.aptSorted[n]->ptTask : nullptr;
}
int32_t Screen_GetRedrawQTaskPriority(int32_t n) {
    return n >= 0 && n < Screen_t.nRedraw ? Screen_t.aptSorted[n]->nPriority : 0;
}
