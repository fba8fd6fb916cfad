// Billboards: camera-facing textured quads drawn from items of the frame's
// sort list.
#pragma once
#include <cstdint>

#include "foundation/real.h"

struct Texture;

// The sort-item data a caller of SortRender_AllocItem fills for
// Billboard_DrawSorted.
struct BillboardItem {
    Real32x3 vPosition;  // of the anchor edge's middle, relative to the camera
    float fHalfWidth, fHeight;  // world units
    Texture* ptTexture;
    float fR, fG, fB;  // 0..1
    float fFarAlpha, fAnchorAlpha;
};

// One prepared device corner.
struct BillboardVertex {
    float fX, fY, fZ;  // relative to the camera
    uint32_t nColour;  // a r g b bytes, high to low
    float fU, fV;
};

// What the device would be handed: the last billboard's corners, how many
// billboards were drawn and how many of them changed the texture.
struct BillboardDrawStats {
    BillboardVertex atCorner[4];
    int32_t nDrawn;
    int32_t nTextureChanges;
};

void Billboard_Open();
void Billboard_Close();
// The sort-list callback that draws a queued billboard; null data (the end of
// a run) draws nothing.
void Billboard_DrawSorted(void* data);
void Billboard_SetTextureState();
// The fourth word of the state words.
int32_t Billboard_SetStates(const int32_t* states);
const BillboardDrawStats* Billboard_GetDrawStats();
