// Render contexts: a display area with its clip rectangle and the buckets that
// draw code files primitives into; the contexts queued in a frame are drawn at
// its end.
#pragma once
#include <cstdint>

#include "presentation/primitive.h"

struct RenderContext;

struct RenderContextNode {
    RenderContextNode* ptNext;  // null: not queued
    RenderContextNode* ptPrev;
    RenderContext* ptContext;
};

struct RenderContext {
    // The clip window in pixels, drawn as a "ClipWindowPrimitive" before the buckets.
    float fClipX, fClipY, fClipWidth, fClipHeight, fClipHalfWidth, fClipHalfHeight;
    float fOriginX, fOriginY, fEndX, fEndY;  // the display area
    // Of the active context: +1 on every activation and display-area change,
    // so caches can tell a stale context.
    uint32_t nTimeStamp;
    int32_t eRenderMode = -1;  // pushed while drawn; -1: the mode active then
    int32_t nBuckets = 0;
    Primitive* ptBuckets = nullptr;      // nBuckets heads
    Primitive* ptExtraBucket = nullptr;  // kept with the context, never drawn
    RenderContextNode tNode{};           // in the frame draw list
};

// The context being filled or drawn: a copy sharing the buckets.
extern RenderContext RenderContext_tActiveRenderContext;

struct RenderRect {
    float fX, fY, fWidth, fHeight;
};

void RenderContext_Open();
void RenderContext_Close();

// Own mode -1, clip rectangle all zero, buckets empty heads.
void RenderContext_Alloc(RenderContext* context, int32_t buckets);
// Frees the buckets and takes the context off the frame draw list.
void RenderContext_DeAlloc(RenderContext* context);
void RenderContext_SetClippingRect(RenderContext* context, const RenderRect* rect);
void RenderContext_SetDisplayArea(RenderContext* context, float originX, float originY, float endX, float endY);
// Copies the context into the active one; a non-zero queue also appends it to
// the frame draw list, once per frame (a second queue leaves it where it is).
void RenderContext_SetActiveRenderContext(RenderContext* context, int32_t queue);
uint32_t RenderContext_GetActiveRenderContextTimeStamp();
void RenderContext_InvalidateActiveRenderContext();
// Nothing sets it: 0.
int32_t RenderContext_IsValid();
// Bucket head i of the active context; null outside it.
Primitive* RenderContext_GetRenderPrimitive(int32_t bucket);
// The context's clip window as a primitive.
ClipWindowPrimitive RenderContext_GetClipWindow(const RenderContext* context);
// Files a copy of the source into the bucket; dropped when the buffer is full.
void RenderContext_RegisterClippingWindow(const ClipWindowPrimitive* source, int32_t bucket);
void RenderContext_RegisterBlit(const BlitPrimitive* source, int32_t bucket);
// Draws every queued context and empties the queue.
void RenderContext_RenderAll();
// Contexts queued this frame.
int32_t RenderContext_GetQueuedCount();
