// Muzzle flashes: the flash at a gun's muzzle on machines that draw. Two
// textured quads, one across the barrel and one along it, weighted by how
// straight down the barrel the camera looks; the flash fades over four drawn
// ticks.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/polylistdyncubeobj.h"

struct GameTextureItem;
struct WeaponHandler;
struct World;

// A quad of two triangles: four corners with their normals, one colour.
struct MuzzleFlashQuad {
    Real32x3 avCorner[4];  // offsets from the flash's position, world frame
    Real32x3 avNormal[4];
    Real32x3 vColour;
    float fAlpha;
};

struct MuzzleFlash {
    PolyListDynCubeObj tPolyList;
    World* ptWorld;
    float afColour[4];  // r, g, b, brightness
    GameTextureItem* ptFront;  // null: none
    GameTextureItem* ptSide;
    float fSize;  // metres
    float fSize2;
    int32_t nVariant;  // which weapon part of the model it sits on: 0 or 1
    int32_t isDrawn;
    int32_t isModelDisplayed;  // the weapon object's display flag
    Real32x9 mOrientation;  // the weapon object's
    MuzzleFlashQuad tFront;
    MuzzleFlashQuad tSide;
    PolyListPolygon atPolygon[4];  // the quads in use, front first
};

constexpr float MUZZLEFLASH_FADE = 0.3f;
constexpr float MUZZLEFLASH_GROWTH = 0.02f;

void MuzzleFlash_Open();
void MuzzleFlash_Close();
QTaskType MuzzleFlash_GetQTaskType();

// A flash under the handler on the weapon part of the variant (0 or 1); null
// when both textures are none.
QTask* MuzzleFlash_New(WeaponHandler* handler, GameTextureItem* front, GameTextureItem* side, float size,
                       int32_t variant);
// Follows the weapon part at the muzzle; a flash whose part is gone stays.
void MuzzleFlash_Update(QTask* flash, int32_t isRegister);
// The front and side weights for the dot product of the barrel with the view axis.
void MuzzleFlash_GetWeights(const MuzzleFlash* flash, float e, float* front, float* side);
