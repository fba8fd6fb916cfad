// Picture box: one picture out of a keyed set, chosen and tinted by scripts,
// clickable when it has a click script.
#pragma once
#include <cstdint>

#include "level/levelexpression.h"
#include "presentation/qsprite.h"
#include "ui/menu/menuwindow.h"

// PictureBox_AddItem, which the settings pages call.
#include "multiplayer/menulink.h"

constexpr int32_t PICTUREBOX_MAX_PICTURES = 32;
constexpr int32_t PICTUREBOX_NAME_SIZE = 64;

struct PictureBoxPicture {
    char zSprite[PICTUREBOX_NAME_SIZE];
    int32_t nKey;
    QSprite* ptSprite;  // the manager's; null when it has none of that name
};

struct PictureBox {
    MenuWindow tWindow;
    PictureBoxPicture atPicture[PICTUREBOX_MAX_PICTURES];
    int32_t nActiveIndex;  // -1 none
    int32_t nPictureCount;
    float afTint[4];
    LevelExpression tClickScript;
    LevelExpression tCollectScript;
    LevelExpression tActiveScript;
    LevelExpression tTintScript;
    char zClickSound[PICTUREBOX_NAME_SIZE];  // empty: "menu_sel"
};

// Installs the module's entry of the link; closing restores the neutral one.
void PictureBox_Open();
void PictureBox_Close();
QTaskType PictureBox_GetQTaskType();
// The box whose collect or tint script runs; null otherwise.
QTask* PictureBox_GetActivePictureBox();

// Sets the active box's tint; ignored outside its scripts.
void PictureBox_SetRGBA(float red, float green, float blue, float alpha);
