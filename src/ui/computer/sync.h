// Dirty-rectangle sync: keeps the screen areas that changed so that a menu
// drawn once into a pixel buffer is repainted and copied area by area. A
// rectangle is repainted once and copied in each of the next two Draw passes,
// one copy list per alternating screen buffer.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct OffscreenBuffer;

constexpr int32_t SYNC_MAX_RECTS = 50;

struct SyncRect {
    int32_t nX, nY;  // left, top, pixels
    int32_t nWidth, nHeight;
};

struct SyncRectList {
    int32_t nRect;  // entries in use
    SyncRect atRect[SYNC_MAX_RECTS];
};

// What "RedrawDirtyRectangle" carries.
struct SyncRedraw {
    SyncRect tRect;
    const OffscreenBuffer* ptBuffer;
};

struct Sync {
    QTask tQTask;
    int32_t nBuffer;  // non-zero: the next Draw drains the first copy list, zero the second
    SyncRectList tRedrawList;
    SyncRectList atBlitList[2];
    const OffscreenBuffer* ptBuffer;  // the source of the copies; may be null
};

void Sync_Open();
void Sync_Close();

// A Sync under parent copying from buffer; it becomes the current one. Null
// before open.
QTask* Sync_New(QTask* parent, const OffscreenBuffer* buffer);
// The current Sync (the last created), null after any Sync was deleted.
Sync* Sync_GetSync();
QTask* Sync_GetSyncQTask();
QTaskEvent Sync_GetRegisterDirtyRectangleQTaskEvent();
QTaskEvent Sync_GetRedrawDirtyRectangleQTaskEvent();

// On the current Sync (nothing without one): the rectangle goes to both copy
// lists, and with isCopyOnly 0 to the redraw list too. A full list drops it
// with a warning.
void Sync_RegisterDirtyRectangle(int32_t x, int32_t y, int32_t width, int32_t height, int32_t isCopyOnly);
// 1 when a corner of either rectangle lies in the other, edges included.
int32_t Sync_InsideDirtyRectangle(int32_t x, int32_t y, int32_t width, int32_t height, const SyncRect* rect);
// "RegisterDirtyRectangle", no context, to each child of the task.
void Sync_RegisterDirtyRectangleChildren(QTask* task);
// For each rectangle of the current Sync's redraw list in order,
// "RedrawDirtyRectangle" to each child of the task; then empties the list.
void Sync_RedrawDirtyRectangleChildren(QTask* task);
