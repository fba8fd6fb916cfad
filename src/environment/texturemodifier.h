// Texture-modifier patches: a slot of the world's material-bitmap table bound
// to one cube of the cube tree; where its one-bit bitmap is set, the ground
// inside the cube has the patch's material.
#pragma once
#include <cstdint>

#include "environment/terrainpatch.h"

constexpr int32_t TEXTUREMODIFIER_STACK_SIZE = 20;

struct TextureModifier {
    TerrainPatch tPatch;
    uint8_t isSave, isFixUpAll;  // push buttons
};

void TextureModifier_Open();
void TextureModifier_Close();
QTaskType TextureModifier_GetQTaskType();
int32_t TextureModifier_SnapSize(int32_t size);
QTask* TextureModifier_NewCopy(QTask* parent, QTask* primary, const Real64x3* position);
// Writes the world's material bitmaps to the terrain's name with ".bit".
void TextureModifier_SaveBitmap(World* world);

int32_t TextureModifier_GetCount();
QTask* TextureModifier_GetPatch(int32_t index);
const WorldPatchRenderItem* TextureModifier_GetRenderItem(int32_t index);
// The texture-modifier stack (render indices from 0) and the four current ones.
int32_t TextureModifier_GetStackDepth();
int32_t TextureModifier_GetStackItem(int32_t index);
uint32_t TextureModifier_GetCurrent();
void TextureModifier_ClearStack();
void TextureModifier_ForgetBitmap(const uint8_t* bitmap);

void* TextureModifier_EnterHandler(QTask* task, void* context);
void* TextureModifier_LeaveHandler(QTask* task, void* context);
void* TextureModifier_ModifyGroundMaterialHandler(QTask* task, void* context);
