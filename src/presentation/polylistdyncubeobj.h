// Polygon lists: world objects carrying a caller-owned array of textured,
// coloured triangles in their own frame. The owner keeps the array alive and
// forwards its draw event, unless the list is drawn through the world's manual
// list. Billboards and 3D sprites live in their own files.
#pragma once
#include <cstdint>

#include "foundation/real.h"
#include "foundation/qtask.h"
#include "world/dyncubeobj.h"

struct QReference;
struct Texture;
struct World;

// One triangle. The spare words belong to the creator.
struct PolyListPolygon {
    const Real32x3* aptVertex[3];  // in the list's frame, world units
    const Real32x3* aptColour[3];  // r, g, b on 0..1; corners may share one
    float afU[3], afV[3];
    float afAlpha[3];
    int32_t anSpare[3];
    Texture* ptTexture;  // consecutive polygons of one texture share a batch
    int32_t nSpare;
};

using PolyListDrawFn = void (*)(QTask* list);

struct PolyListDynCubeObj {
    DynCubeObj tDynCubeObj;  // its position is the list's
    World* ptWorld;
    PolyListPolygon* ptPolygons;
    Real32x9 mOrientation;
    int32_t nPolysPerItem;
    int32_t nPolygons;  // 0: nothing drawn
    uint32_t nRenderFlags;
    int32_t isAmbient;
    int32_t isManual;  // kept in the world's manual list
    int32_t nCreatorFlag;
    PolyListDrawFn pfDraw;
    int32_t nCreatorWord;
    int32_t isNormalView;  // 0: first-person field of view
    QReference* ptParentReference;
};

inline PolyListDynCubeObj* PolyListDynCubeObj_Get(QTask* task) { return reinterpret_cast<PolyListDynCubeObj*>(task); }

constexpr uint32_t POLYLIST_RENDER_GROUND_DECAL = 0x200000;
// A device batch holds at most this many polygons.
constexpr int32_t POLYLIST_BATCH_POLYGONS = 63;

void PolyListDynCubeObj_Open();
void PolyListDynCubeObj_Close();
QTaskType PolyListDynCubeObj_GetQTaskType();
// "PolyListDynCubeObjPrimitive"; -1 while closed.
int32_t PolyListDynCubeObj_GetPrimType();

QTask* PolyListDynCubeObj_New(World* world, QTask* parent, const Real64x3* position, const Real32x9* orientation,
                              PolyListPolygon* polygons, int32_t count, uint32_t renderFlags, int32_t isManual,
                              int32_t isAmbient, int32_t creatorFlag, int32_t creatorWord, PolyListDrawFn draw);
void PolyListDynCubeObj_SetPos(QTask* list, const Real64x3* position);
void PolyListDynCubeObj_SetOrientation(QTask* list, const Real32x9* orientation);
Real64x3* PolyListDynCubeObj_GetPos(QTask* list);
void PolyListDynCubeObj_SetNumPolysPerItem(QTask* list, int32_t n);

// The sort-item callback: draws the list held in the item at once.
void PolyListDynCubeObj_DrawSorted(void* data);
// Draws through a primitive of the frame's buffer.
void PolyListDynCubeObj_Draw(QTask* list);

// What the last device draw prepared: batches and their polygon counts (the
// first POLYLIST_MAX_REPORTED of them), the packed colour of the first vertex,
// the object-to-camera transform and the zoom it was drawn with.
constexpr int32_t POLYLIST_MAX_REPORTED = 64;
struct PolyListDrawStats {
    int32_t nBatches;
    int32_t anBatchPolygons[POLYLIST_MAX_REPORTED];
    uint32_t nFirstColour;
    Real32x3 vToCamera;  // object position minus camera position
    Real32x9 mToCamera;  // camera matrix times the object's orientation
    float fZoom;
};
const PolyListDrawStats* PolyListDynCubeObj_GetDrawStats();
// The render-mode-0 method of the primitive type.
void* PolyListDynCubeObj_Direct3DDrawHandler(void* primitive);

// The device's render-state setters; only the generic one prepares anything
// (a white material).
struct PolyListMaterial {
    float fDiffuse, fAmbient;
};
void PolyListDynCubeObj_SetTextureState();
void PolyListDynCubeObj_SetBlendState();
void PolyListDynCubeObj_SetGenericState();
void PolyListDynCubeObj_SetClippingState();
const PolyListMaterial* PolyListDynCubeObj_GetMaterial();

// A colour channel on 0..1 as a device byte: truncated, below 0 is 0, from 1
// up is 255 (NaN is 0).
inline uint32_t PolyListDynCubeObj_PackChannel(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}
