// Lens flares: a Lensflare placed in a level draws, while the sun is visible,
// one sprite per LensflareItem child along the line from the sun's screen
// point through the screen centre. The sun's visibility is a line of sight
// from the camera, smoothed over frames.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "world/dyncubeobj.h"

struct Texture;
struct World;

constexpr int32_t LENSFLARE_SPRITES = 10;
// The sun point's distance from the camera, world units (100 km).
constexpr double LENSFLARE_SUN_DISTANCE = 4.096e8;
// A sun point nearer than this along the view axis is not visible.
constexpr float LENSFLARE_MIN_DEPTH = 10000.0f;
// Per drawn frame: intensity = keep x intensity + (1 - keep) x visibility.
constexpr float LENSFLARE_KEEP = 0.8f;
// Below this smoothed intensity nothing is drawn.
constexpr float LENSFLARE_MIN_INTENSITY = 0.01f;
constexpr float LENSFLARE_ITEM_DEPTH = 409.59f;
constexpr int32_t LENSFLARE_ITEM_RENDER_FLAGS = 0x1040008;

// Kept on its world's manual list, so it begins with a world object's fields.
struct Lensflare {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    Real32x3 vDirection;  // towards the sun
    Real32x3 vColour;
    int32_t nDirlightID;  // level task id of the sun; -1: the parent
    int32_t anSpare[4];
    float fIntensity;  // smoothed visibility
};

struct LensflareItem {
    QTask tQTask;
    World* ptWorld;
    float fSize;      // pixels
    float fPosition;  // on the flare line: 0 at the sun, 1 at the mirrored point
    Real32x3 vColour;
    Texture* ptTexture;  // null: draws nothing
    int32_t nSpriteIndex;  // 0..LENSFLARE_SPRITES - 1
    uint8_t isMirror;  // the sprite is a quarter drawn four times around the point
};

void LensflareQTask_Open();
void LensflareQTask_Close();
QTaskType LensflareQTask_GetQTaskType();
QTaskType LensflareItemQTask_GetQTaskType();

// Flag 0 disables flares, any other enables them (the graphics options).
void LensflareQTask_EnableLensflares(int32_t flag);
int32_t LensflareQTask_IsLensflaresEnabled();

// Loads sprite i from "<base><i>.tex" for each of the ten when that resource
// is loaded; marks the others not loaded.
void LensflareItemQTask_InitResources(const char* base);
// Frees the loaded sprites.
void LensflareItemQTask_DeinitResources();
// Sprite i when loaded, else null.
Texture* LensflareItemQTask_GetSpriteTexture(int32_t index);

// Copies the direction and colour of the flare's sun (its parent, or the task
// its id names) when that is a directional light; else keeps its own.
void* LensflareQTask_GetDirlightDirectionAndColor(QTask* task, void* context = nullptr);
// The sun's visibility from the active camera (1: clear, 0: blocked).
float Lensflaretask_CalcIntensity(Lensflare* flare);
// Registers the item's sprite at the screen position with the intensity.
void Lensflaretask_DrawLensflareItem(LensflareItem* item, float intensity, const Real32x2* position);

void* LensflareQTask_CreateHandler(QTask* task, void* context);
void* LensflareQTask_EnterHandler(QTask* task, void* context);
void* LensflareItemQTask_CreateHandler(QTask* task, void* context);
void* LensflareItemQTask_UpdateInternalDataHandler(QTask* task, void* context);
