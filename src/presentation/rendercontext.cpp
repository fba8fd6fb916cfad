/*
 * Keeps the render contexts queued in a frame on a circular doubly linked list whose sentinel
 * lives in module state, beside a global active copy of the context being filled. Activating
 * copies a context into that copy with an advanced stamp, and queueing appends it once. RenderAll
 * activates each queued context in turn, pushes its own render mode if it has one, draws its clip
 * window and buckets, clears them and empties the list, so a context must be queued again every
 * frame. DeAlloc unlinks a context and frees its buckets.
 */
#include "presentation/rendercontext.h"

#include "foundation/memory.h"
#include "presentation/display.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"

namespace {

struct RenderContextState {
    RenderContextNode tDrawList;  // sentinel: next is the first queued, prev the last
};

RenderContextState RenderContext_t;

// A context keeps the stamp of the active one it replaces, advanced.
void Activate(const RenderContext& context) {
    RenderContext& active = RenderContext_tActiveRenderContext;
    // Read before the copy, which would otherwise bring in the context's own stamp: with the
    // active stamp at 7, any activation leaves 8.
    const uint32_t stamp = active.nTimeStamp;
    active = context;
    active.nTimeStamp = stamp + 1;
}

// The sentinel, made a valid empty list on first use.
RenderContextNode* DrawList() {
    RenderContextNode* list = &RenderContext_t.tDrawList;
    // A null next marks the unset sentinel, as after Open; once it points at itself, walks that
    // stop at the sentinel end at once on an empty list.
    if (!list->ptNext) *list = RenderContextNode{list, list, nullptr};
    return list;
}

void EmptyDrawList() {
    RenderContextNode* list = DrawList();
    for (RenderContextNode* n = list->ptNext; n && n != list;) {
        // Next is read before the node is zeroed; the null next left behind marks it unqueued, so
        // it can be queued again next frame.
        RenderContextNode* next = n->ptNext;
        *n = RenderContextNode{};
        n = next;
    }
    *list = RenderContextNode{list, list, nullptr};
}

void Unlink(RenderContextNode* node) {
    // A node that is not queued is left alone, and the zeroing below makes a second unlink do
    // nothing.
    if (!node->ptNext) return;
    node->ptPrev->ptNext = node->ptNext;
    node->ptNext->ptPrev = node->ptPrev;
    *node = RenderContextNode{};
}

Primitive* AllocBuckets(int32_t n) {
    return n > 0 ? static_cast<Primitive*>(Mem_AllocFn(sizeof(Primitive) * static_cast<size_t>(n), alignof(Primitive)))
                 : nullptr;
}

}  // namespace

// Until a context is activated, a 2 by 2 window centred on the origin.
RenderContext RenderContext_tActiveRenderContext = {-1, -1, 2, 2, 1, 1, -1, -1, 1, 1, 0};

// Contexts of an earlier chain are gone: the list is emptied without visiting them.
void RenderContext_Open() {
    RenderContext_t.tDrawList = RenderContextNode{};
    DrawList();
}

void RenderContext_Close() {}

void RenderContext_Alloc(RenderContext* context, int32_t buckets) {
    *context = RenderContext{};
    const RenderRect none{0, 0, 0, 0};
    RenderContext_SetClippingRect(context, &none);
    // Negative counts become 0, so the context has no buckets and a null head pointer.
    context->nBuckets = buckets > 0 ? buckets : 0;
    context->ptBuckets = AllocBuckets(context->nBuckets);
    Primitive_ClearList(context->ptBuckets, context->nBuckets);
    context->ptExtraBucket = AllocBuckets(1);
    Primitive_ClearList(context->ptExtraBucket, 1);
}

// The active copy forgets buckets freed here, so nothing is filed into them.
void RenderContext_DeAlloc(RenderContext* context) {
    // Taken off the queue first, so RenderAll never reaches a context whose buckets are freed.
    Unlink(&context->tNode);
    RenderContext& active = RenderContext_tActiveRenderContext;
    if (context->ptBuckets && active.ptBuckets == context->ptBuckets) {
        active.ptBuckets = nullptr;
        active.nBuckets = 0;
    }
    Mem_DeAlloc(context->ptBuckets);
    Mem_DeAlloc(context->ptExtraBucket);
    context->ptBuckets = nullptr;
    context->ptExtraBucket = nullptr;
    context->nBuckets = 0;
}

void RenderContext_SetClippingRect(RenderContext* context, const RenderRect* rect) {
    context->fClipX = rect->fX;
    context->fClipY = rect->fY;
    context->fClipWidth = rect->fWidth;
    context->fClipHeight = rect->fHeight;
    context->fClipHalfWidth = rect->fWidth * 0.5f;
    context->fClipHalfHeight = rect->fHeight * 0.5f;
    // The display area is the same rectangle given as corners: x 10, y 20, width 100, height 50
    // give origin (10, 20) and end (110, 70).
    RenderContext_SetDisplayArea(context, rect->fX, rect->fY, rect->fX + rect->fWidth, rect->fY + rect->fHeight);
}

void RenderContext_SetDisplayArea(RenderContext* context, float originX, float originY, float endX, float endY) {
    context->fOriginX = originX;
    context->fOriginY = originY;
    context->fEndX = endX;
    context->fEndY = endY;
    ++RenderContext_tActiveRenderContext.nTimeStamp;
}

void RenderContext_SetActiveRenderContext(RenderContext* context, int32_t queue) {
    Activate(*context);
    // Queued contexts (non-null next) stay where they are; a new node goes at the tail, between
    // the old last node and the sentinel, and the old last is read before the sentinel's prev
    // changes.
    if (!queue || context->tNode.ptNext) return;
    RenderContextNode* list = DrawList();
    context->tNode = RenderContextNode{list, list->ptPrev, context};
    list->ptPrev->ptNext = &context->tNode;
    list->ptPrev = &context->tNode;
}

uint32_t RenderContext_GetActiveRenderContextTimeStamp() { return RenderContext_tActiveRenderContext.nTimeStamp; }

void RenderContext_InvalidateActiveRenderContext() {}

int32_t RenderContext_IsValid() { return 0; }

Primitive* RenderContext_GetRenderPrimitive(int32_t bucket) {
    const RenderContext& active = RenderContext_tActiveRenderContext;
    // Checked against the active copy, whose bucket count DeAlloc sets to 0 when it frees the
    // shared buckets.
    if (bucket < 0 || bucket >= active.nBuckets || !active.ptBuckets) return nullptr;
    return &active.ptBuckets[bucket];
}

ClipWindowPrimitive RenderContext_GetClipWindow(const RenderContext* context) {
    return ClipWindowPrimitive{{nullptr, Display_GetSetClippingWindowPrimitiveType(), 0},
                               context->fClipX,
                               context->fClipY,
                               context->fClipWidth,
                               context->fClipHeight,
                               context->fClipHalfWidth,
                               context->fClipHalfHeight};
}

void RenderContext_RegisterClippingWindow(const ClipWindowPrimitive* source, int32_t bucket) {
    // Space comes from the shared primitive buffer; when none is left the primitive is dropped.
    auto* p = static_cast<ClipWindowPrimitive*>(Primitive_GetNextFreePrimitive(sizeof(ClipWindowPrimitive)));
    if (!p) return;
    *p = *source;
    p->tHeader.eType = Display_GetSetClippingWindowPrimitiveType();
    Primitive_AddToList(bucket, &p->tHeader);
}

void RenderContext_RegisterBlit(const BlitPrimitive* source, int32_t bucket) {
    auto* p = static_cast<BlitPrimitive*>(Primitive_GetNextFreePrimitive(sizeof(BlitPrimitive)));
    if (!p) return;
    *p = *source;
    p->tHeader.eType = Display_GetBlitPrimitiveType();
    Primitive_AddToList(bucket, &p->tHeader);
}

void RenderContext_RenderAll() {
    TransContext_InvalidateActiveTransContext();
    RenderContextNode* list = DrawList();
    for (RenderContextNode* n = list->ptNext; n != list; n = n->ptNext) {
        RenderContext* context = n->ptContext;
        Activate(*context);  // a new stamp, so caches of the context filled before are stale
        // -1 keeps whatever mode is active; a pushed mode is popped after this context's buckets
        // are drawn.
        const bool ownMode = context->eRenderMode != -1;
        if (ownMode) RenderMode_PushRenderMode(context->eRenderMode);
        ClipWindowPrimitive clip = RenderContext_GetClipWindow(context);
        Primitive_Draw(&clip.tHeader);
        if (context->nBuckets > 0) {
            // The list is drawn from the last bucket head; every head is then cleared so the next
            // frame files into empty buckets.
            Primitive_DrawList(&context->ptBuckets[context->nBuckets - 1]);
            Primitive_ClearList(context->ptBuckets, context->nBuckets);
        }
        if (ownMode) RenderMode_PopRenderMode();
    }
    EmptyDrawList();
    TransContext_InvalidateActiveTransContext();
    RenderContext_InvalidateActiveRenderContext();
}

int32_t RenderContext_GetQueuedCount() {
    int32_t n = 0;
    const RenderContextNode* list = DrawList();
    for (const RenderContextNode* node = list->ptNext; node != list; node = node->ptNext) ++n;
    return n;
}
