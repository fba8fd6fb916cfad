/*
 * Keeps a per-frame bump allocator for primitives in one aligned buffer, and draws primitives
 * through the active render mode's method for their type. Primitive_InitFreePointer rewinds the
 * buffer, while the peak usage and the count of refused requests carry over from frame to frame.
 * ClearList chains bucket heads backwards, and AddToList pushes a primitive directly after a head.
 * When the drawn type changes, the previous type's method is called with null to end its run.
 */
#include "presentation/primitive.h"

#include "foundation/memory.h"
#include "presentation/rendercontext.h"

namespace {

struct PrimitiveState {
    unsigned char* pBuffer;
    int32_t nUsed;
    int32_t nMaxUsage;
    int32_t nDropped;
    int32_t ePreviousType;  // of the primitive Primitive_Draw drew last
};

PrimitiveState Primitive_t{nullptr, 0, 0, 0, PRIMITIVE_BUCKET_HEAD};

struct GeneralDraw {
    int32_t eType;
    RenderModeMethodFn fn;
};

void Primitive_SetPrimitiveDrawCallback(const RenderModeEntry* entry, void* user) {
    const auto* draw = static_cast<const GeneralDraw*>(user);
    RenderMode_SetMethod(entry->eMode, draw->eType, draw->fn);
}

void CallType(int32_t type, Primitive* primitive) {
    if (type != PRIMITIVE_BUCKET_HEAD) RenderMode_CallActive(type, primitive);
}

}  // namespace

void Primitive_Open() {
    Primitive_t = PrimitiveState{nullptr, 0, 0, 0, PRIMITIVE_BUCKET_HEAD};
    Primitive_t.pBuffer = static_cast<unsigned char*>(Mem_AllocFn(PRIMITIVE_BUFFER_SIZE, PRIMITIVE_ALIGNMENT));
}

void Primitive_Close() {
    Mem_DeAlloc(Primitive_t.pBuffer);
    Primitive_t = PrimitiveState{nullptr, 0, 0, 0, PRIMITIVE_BUCKET_HEAD};
}

void Primitive_InitFreePointer() { Primitive_t.nUsed = 0; }

void* Primitive_GetNextFreePrimitive(int32_t size) {
    // The size is rounded up to a multiple of the alignment in 64-bit arithmetic; with an
    // alignment of 16, a size of 20 takes 32.
    const int64_t taken = (static_cast<int64_t>(size) + PRIMITIVE_ALIGNMENT - 1) & ~int64_t{PRIMITIVE_ALIGNMENT - 1};
    // A request refused for lack of a buffer, a negative size or lack of room is counted and
    // returns null.
    if (!Primitive_t.pBuffer || size < 0 || Primitive_t.nUsed + taken > PRIMITIVE_BUFFER_SIZE) {
        ++Primitive_t.nDropped;
        return nullptr;
    }
    void* primitive = Primitive_t.pBuffer + Primitive_t.nUsed;
    Primitive_t.nUsed += static_cast<int32_t>(taken);
    if (Primitive_t.nUsed > Primitive_t.nMaxUsage) Primitive_t.nMaxUsage = Primitive_t.nUsed;
    return primitive;
}

int32_t Primitive_GetMaxUsage() { return Primitive_t.nMaxUsage; }
int32_t Primitive_GetDroppedCount() { return Primitive_t.nDropped; }

void Primitive_AddToList(int32_t bucket, Primitive* primitive) {
    Primitive* head = RenderContext_GetRenderPrimitive(bucket);
    if (!head || !primitive) return;
    // The primitive is inserted right after the head, so the last one added is drawn first.
    primitive->ptNext = head->ptNext;
    head->ptNext = primitive;
}

void Primitive_Draw(Primitive* primitive) {
    if (!primitive) {
        // A null primitive only ends the run of the type drawn last.
        CallType(Primitive_t.ePreviousType, nullptr);
        return;
    }
    RenderMode_CallActive(primitive->eType, primitive);
    Primitive_t.ePreviousType = primitive->eType;
}

void Primitive_DrawList(Primitive* head) {
    int32_t last = PRIMITIVE_BUCKET_HEAD;
    for (Primitive* p = head; p; p = p->ptNext) {
        if (p->eType == PRIMITIVE_BUCKET_HEAD) continue;
        // Heads are skipped, and a change of type ends the previous type's run with a null call;
        // the call after the loop ends the final run.
        if (p->eType != last) CallType(last, nullptr);
        last = p->eType;
        RenderMode_CallActive(last, p);
    }
    CallType(last, nullptr);
}

Primitive* Primitive_ClearList(Primitive* heads, int32_t n) {
    if (n <= 0) return nullptr;
    // Each head points to the one before it, and the last head is returned, so walking from it
    // passes every head down to head 0.
    for (int32_t i = 0; i < n; ++i) heads[i] = Primitive{i > 0 ? &heads[i - 1] : nullptr, PRIMITIVE_BUCKET_HEAD, 0};
    return &heads[n - 1];
}

int32_t Primitive_NewPrimType(const char* name) { return RenderMode_NewMethod(name); }
void Primitive_DeletePrimType(int32_t type) { RenderMode_DeleteMethod(type); }

void Primitive_SetGeneralPrimitiveDraw(int32_t type, RenderModeMethodFn fn) {
    GeneralDraw draw{type, fn};
    // The method is set for every render mode that the enumeration visits.
    RenderMode_EnumerateRenderModes(Primitive_SetPrimitiveDrawCallback, &draw);
}
