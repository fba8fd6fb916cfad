// Screen task: the root of everything that draws, and the owner of the
// no-context event "Draw" that every drawing task links its handler to.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "presentation/display.h"

constexpr int32_t SCREEN_MAX_REDRAW_QTASKS = 64;

// Creates "Draw" and the type "Screen"; opens before every module that draws.
void Screen_Open();
void Screen_Close();

QTaskEvent Screen_GetDrawQTaskEvent();
QTaskType Screen_GetQTaskType();
QTask* Screen_New(QTask* parent);
void Screen_Delete(QTask* screen);

// 1 when taken, 0 while an earlier request still waits for a Draw pass.
int32_t Screen_RequestDisplayMode(const DisplayMode* mode, int32_t isFullScreen);
// Whether a requested mode waits for the next Draw pass.
int32_t Screen_IsDisplayModeRequested();
// The mode the last Draw pass applied; all zero until one did.
const DisplayMode* Screen_GetCurrentDisplayMode();
void Screen_EnableRendering();
void Screen_DisableRendering();
int32_t Screen_IsRenderingEnabled();

// Frames drawn so far; it does not advance while nothing is drawn.
int32_t Screen_GetFrameNumber();
// Test programs only: the frame number the next calls answer.
void Screen_SetFrameNumberForTest(int32_t frame);

// The manual redraw list, kept in ascending order of priority. A 65th entry
// is fatal, and so is removing a task that is not listed.
void Screen_RegisterRedrawQTask(QTask* task, int32_t priority);
void Screen_RemoveRedrawQTask(QTask* task);
int32_t Screen_GetRedrawQTaskCount();
// The n-th task in priority order (n from 0); null out of range.
QTask* Screen_GetRedrawQTask(int32_t n);
int32_t Screen_GetRedrawQTaskPriority(int32_t n);

// The handlers, linked at open.
void* Screen_CreateHandler(QTask* task, void* context);
void* Screen_RunHandler(QTask* task);
void* Screen_DrawHandler(QTask* task);
