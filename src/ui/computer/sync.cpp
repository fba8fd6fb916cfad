/*
 * Dirty-rectangle bookkeeping for the current Sync task, reached through a module pointer, with
 * three bounded rectangle lists. Sync_RegisterDirtyRectangle appends to both copy lists, and to
 * the redraw list unless the rectangle is copy-only. Sync_RedrawDirtyRectangleChildren sends each
 * redraw rectangle, with the buffer, to a task's children and then empties the list. Each Draw
 * flips nBuffer and drains one copy list, clipping each rectangle to the offscreen buffer and
 * sending a blit primitive to the display. A rectangle registered once is therefore copied by each
 * of the next two Draws, and every call acts on the Sync created last.
 */
#include "ui/computer/sync.h"

#include <algorithm>

#include "foundation/ldebug.h"
#include "presentation/display.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/primitive.h"
#include "presentation/screen.h"

namespace {

QTaskType Sync_eQTaskType = QTASK_TYPE_UNDEFINED;
QTaskEvent Sync_eRegisterDirtyRectangleQTaskEvent = QTASK_EVENT_NULL;
QTaskEvent Sync_eRedrawDirtyRectangleQTaskEvent = QTASK_EVENT_NULL;
// Set by Create and cleared by Delete of any Sync and by Close, so deleting an older Sync also
// leaves no current one.
Sync* Sync_ptSyncQTask = nullptr;  // the current one

Sync* AsSync(QTask* task) { return reinterpret_cast<Sync*>(task); }

void Append(SyncRectList* list, const SyncRect& rect) {
    // A full list keeps its first SYNC_MAX_RECTS entries and loses only the new rectangle; the
    // other lists may still take it.
    if (list->nRect >= SYNC_MAX_RECTS) {
        LDebug_Warning("Sync: a dirty rectangle list is full (%d); rectangle %d,%d %dx%d dropped", SYNC_MAX_RECTS,
                       rect.nX, rect.nY, rect.nWidth, rect.nHeight);
        return;
    }
    list->atRect[list->nRect++] = rect;
}

// Inside [x, x + w] x [y, y + h], edges included; sums taken wide.
bool PointIn(int64_t px, int64_t py, int64_t x, int64_t y, int64_t w, int64_t h) {
    return px >= x && px <= x + w && py >= y && py <= y + h;
}

// The copy pass: one list, straight to the back end. Each rectangle is cut to
// the source buffer, whose pixels are all a copy may read.
void Blit(const Sync* s, const SyncRect& rect) {
    const OffscreenBuffer* b = s->ptBuffer;
    // With no buffer, no pixels or an empty buffer nothing is copied, and the rectangle is still
    // dropped from the list by Draw.
    if (!b || !b->pnPixels || b->nWidth <= 0 || b->nHeight <= 0) return;
    const int64_t left = std::max<int64_t>(rect.nX, 0);
    const int64_t top = std::max<int64_t>(rect.nY, 0);
    // Example: nX -10, nWidth 30 on a 16-pixel-wide buffer gives left 0 and right min(20, 16) =
    // 16, a 16-pixel copy.
    const int64_t right = std::min<int64_t>(int64_t{rect.nX} + rect.nWidth, b->nWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.nY} + rect.nHeight, b->nHeight);
    // A rectangle wholly outside the buffer, or with zero or negative size, sends no primitive.
    if (left >= right || top >= bottom) return;
    BlitPrimitive p{};
    p.tHeader.eType = Display_GetBlitPrimitiveType();
    // Source rows are 32-bit pixels: a 640-wide buffer gives 2560 bytes per row.
    p.nSourceBytesPerRow = b->nWidth * static_cast<int32_t>(sizeof(uint32_t));
    p.nX = static_cast<int32_t>(left);
    p.nY = static_cast<int32_t>(top);
    p.nWidth = static_cast<int32_t>(right - left);
    p.nHeight = static_cast<int32_t>(bottom - top);
    // Offset in pixels to the clipped top-left corner, so the display reads from there with the
    // full row stride.
    p.pnSource = b->pnPixels + (top * b->nWidth + left);
    Display_Blit(&p.tHeader);
}

// ---- Handlers ----

void* Create(QTask* task, void*) {
    Sync* s = AsSync(task);
    // nBuffer 0 makes the first Draw drain the second copy list.
    s->nBuffer = 0;
    s->tRedrawList.nRect = 0;
    s->atBlitList[0].nRect = 0;
    s->atBlitList[1].nRect = 0;
    s->ptBuffer = nullptr;
    // The newest Sync becomes the one every module function uses.
    Sync_ptSyncQTask = s;
    return nullptr;
}

void* Delete(QTask*) {
    Sync_ptSyncQTask = nullptr;
    return nullptr;
}

void* Draw(QTask* task) {
    Sync* s = AsSync(task);
    // The list is chosen before the flip: with nBuffer 0 this Draw drains list 1 and sets nBuffer
    // 1, so the next Draw drains list 0.
    SyncRectList& list = s->atBlitList[s->nBuffer ? 0 : 1];
    s->nBuffer = s->nBuffer ? 0 : 1;
    for (int32_t i = 0; i < list.nRect; ++i) Blit(s, list.atRect[i]);
    // The drained list is emptied even where Blit skipped rectangles.
    list.nRect = 0;
    return nullptr;
}

void DeleteEvent(QTaskEvent& event) {
    if (event != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(event);
    event = QTASK_EVENT_NULL;
}

}  // namespace

// ---- Module ----

void Sync_Open() {
    const QTaskType t = QTask_NewQTaskType("Sync", sizeof(Sync), QTask_GetBaseQTaskType(), 0);
    Sync_eQTaskType = t;
    Sync_eRegisterDirtyRectangleQTaskEvent = QTask_NewQTaskEventFn(t, "RegisterDirtyRectangle");
    Sync_eRedrawDirtyRectangleQTaskEvent = QTask_NewQTaskEventFn(t, "RedrawDirtyRectangle");
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    // A Sync does no work on Run; all of its work comes through Draw and the module functions.
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    if (draw != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(t, draw, Draw);
}

void Sync_Close() {
    DeleteEvent(Sync_eRegisterDirtyRectangleQTaskEvent);
    DeleteEvent(Sync_eRedrawDirtyRectangleQTaskEvent);
    if (Sync_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Sync_eQTaskType);
    Sync_eQTaskType = QTASK_TYPE_UNDEFINED;
    Sync_ptSyncQTask = nullptr;
}

QTask* Sync_New(QTask* parent, const OffscreenBuffer* buffer) {
    if (Sync_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, Sync_eQTaskType, nullptr);
    // Set after QTask_NewFn because Create resets ptBuffer to null.
    AsSync(task)->ptBuffer = buffer;
    return task;
}

Sync* Sync_GetSync() { return Sync_ptSyncQTask; }
QTask* Sync_GetSyncQTask() { return Sync_ptSyncQTask ? &Sync_ptSyncQTask->tQTask : nullptr; }
QTaskEvent Sync_GetRegisterDirtyRectangleQTaskEvent() { return Sync_eRegisterDirtyRectangleQTaskEvent; }
QTaskEvent Sync_GetRedrawDirtyRectangleQTaskEvent() { return Sync_eRedrawDirtyRectangleQTaskEvent; }

void Sync_RegisterDirtyRectangle(int32_t x, int32_t y, int32_t width, int32_t height, int32_t isCopyOnly) {
    Sync* s = Sync_ptSyncQTask;
    if (!s) return;
    const SyncRect rect{x, y, width, height};
    if (!isCopyOnly) Append(&s->tRedrawList, rect);
    Append(&s->atBlitList[0], rect);
    // Both copy lists get the rectangle so that each of the two alternating screen buffers
    // receives the copy.
    Append(&s->atBlitList[1], rect);
}

int32_t Sync_InsideDirtyRectangle(int32_t x, int32_t y, int32_t width, int32_t height, const SyncRect* rect) {
    if (!rect) return 0;
    const int64_t rx = rect->nX, ry = rect->nY, rw = rect->nWidth, rh = rect->nHeight;
    const int64_t qx = x, qy = y, qw = width, qh = height;
    // Four corners of the stored rectangle, then four of the queried one, each sum taken in 64
    // bits.
    const int64_t corners[8][2] = {{rx, ry},      {rx + rw, ry}, {rx, ry + rh}, {rx + rw, ry + rh},
                                   {qx, qy},      {qx + qw, qy}, {qx, qy + qh}, {qx + qw, qy + qh}};
    // Example: stored 0,0 10x10 and query 10,10 5x5 return 1, because corner 10,10 lies on both
    // edges and edges count.
    for (int32_t i = 0; i < 4; ++i)
        if (PointIn(corners[i][0], corners[i][1], qx, qy, qw, qh)) return 1;
    for (int32_t i = 4; i < 8; ++i)
        if (PointIn(corners[i][0], corners[i][1], rx, ry, rw, rh)) return 1;
    return 0;
}

void Sync_RegisterDirtyRectangleChildren(QTask* task) {
    if (!task) return;
    QTask_TriggerQTaskEventChildren(task, Sync_eRegisterDirtyRectangleQTaskEvent, nullptr);
}

void Sync_RedrawDirtyRectangleChildren(QTask* task) {
    Sync* s = Sync_ptSyncQTask;
    if (!task || !s) return;
    for (int32_t i = 0; i < s->tRedrawList.nRect; ++i) {
        SyncRedraw redraw{s->tRedrawList.atRect[i], s->ptBuffer};
        QTask_TriggerQTaskEventChildren(task, Sync_eRedrawDirtyRectangleQTaskEvent, &redraw);
        // A repaint that deleted the Sync leaves no list to go on with.
        if (Sync_ptSyncQTask != s) return;
    }
    // Reached only when every rectangle was sent; an early return keeps the list untouched.
    s->tRedrawList.nRect = 0;
}
