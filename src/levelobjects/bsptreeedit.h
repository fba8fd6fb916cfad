// BSP-tree editor task: a BSP tree a level designer places and names; applying
// its parameters loads the named file into it. Saved without its children.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "world/bsp/bsptreedyncubeobj.h"

constexpr int32_t BSPTREEEDIT_FILE_NAME_SIZE = 32;

struct BspTreeEdit {
    BspTree tTree;
    Real64x3 vPos;    // "Pos"
    Real32x3 vSize;   // "Size"
    uint8_t isGenerate;  // "Generate": stored and saved, acted on by nothing here
    uint32_t nExtra;  // cleared at creation
    char zFileName[BSPTREEEDIT_FILE_NAME_SIZE];  // "FileName", under "LOCAL:"
};

inline BspTreeEdit* BspTreeEdit_Get(QTask* task) { return reinterpret_cast<BspTreeEdit*>(task); }

void BspTreeEdit_Open();
void BspTreeEdit_Close();
QTaskType BspTreeEdit_GetQTaskType();
QTask* BspTreeEdit_New(QTask* parent);

void* BspTreeEdit_CreateHandler(QTask* task, void* context);
void* BspTreeEdit_DeleteHandler(QTask* task);
void* BspTreeEdit_GetParameterListHandler(QTask* task, void* context);
// A file that does not exist stops the program, as other missing level data does.
void* BspTreeEdit_UpdateInternalDataHandler(QTask* task, void* context);

// Ranks a fixed random set of 4 triangles over 12 points (C library generator
// seeded with 0) as a tree under construction would; leaves no current tree.
void BspTreeEdit_Test();
