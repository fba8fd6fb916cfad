// Primitives: the per-frame draw commands, taken from one buffer that every
// frame reuses, filed into the buckets of the active render context and drawn
// through the active render mode's slot whose id is the primitive's type.
#pragma once
#include <cstddef>
#include <cstdint>

#include "presentation/rendermode.h"

// Every primitive begins with this header; its type's data follows.
struct Primitive {
    Primitive* ptNext;
    int32_t eType;  // method id; PRIMITIVE_BUCKET_HEAD marks a bucket head, never drawn
    int32_t nSpare;
};

constexpr int32_t PRIMITIVE_BUCKET_HEAD = -1;
constexpr int32_t PRIMITIVE_BUFFER_SIZE = 524288;
// Primitives are taken in whole multiples of this, so each is aligned for the
// pointers it holds.
constexpr int32_t PRIMITIVE_ALIGNMENT = 16;

// The screen-level primitives (types created by the display).
struct ClipWindowPrimitive {
    Primitive tHeader;
    float fX, fY, fWidth, fHeight;
    float fHalfWidth, fHalfHeight;
};

struct BlitPrimitive {
    Primitive tHeader;
    int32_t nSourceBytesPerRow;
    int32_t nX, nY;
    int32_t nWidth, nHeight;
    const uint32_t* pnSource;
    int32_t nSpare;
};

struct SnapshotPrimitive {
    Primitive tHeader;
    void* pDestination;
};

void Primitive_Open();
void Primitive_Close();
// Starts the frame's use of the buffer from its beginning.
void Primitive_InitFreePointer();
// size bytes of the buffer, rounded up to PRIMITIVE_ALIGNMENT; null (the
// primitive is dropped and counted) when they do not fit or the module is closed.
void* Primitive_GetNextFreePrimitive(int32_t size);
// Highest use of the buffer seen, in bytes.
int32_t Primitive_GetMaxUsage();
// Requests refused since open.
int32_t Primitive_GetDroppedCount();

// Links the primitive right behind bucket head number bucket of the active
// render context; a bucket outside it or a null primitive is dropped.
void Primitive_AddToList(int32_t bucket, Primitive* primitive);
// Calls the active table's slot for the primitive's type; null ends the run of
// the type drawn last.
void Primitive_Draw(Primitive* primitive);
// Draws the chain from head on, ending every run of one type with a null call.
void Primitive_DrawList(Primitive* head);
// Makes n bucket heads chained downward (head 0 ends the chain); returns the
// last one, null for n <= 0.
Primitive* Primitive_ClearList(Primitive* heads, int32_t n);

int32_t Primitive_NewPrimType(const char* name);
void Primitive_DeletePrimType(int32_t type);
// Sets the type's slot of every render mode that exists now.
void Primitive_SetGeneralPrimitiveDraw(int32_t type, RenderModeMethodFn fn);
