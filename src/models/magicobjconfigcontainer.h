// Containers of magic-object configuration tasks, loaded from and saved to
// their own task files.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t MAGICOBJCONFIGCONTAINER_FILE_SIZE = 256;

struct MagicObjConfigContainer {
    QTask tQTask;
    uint8_t isSave;  // push button
    int32_t nMaxAllowed;
    int32_t nUsed;  // entries of the type table that have a name
    int32_t nCounted;  // entries of the type table counted, free ones included
    char zFile[MAGICOBJCONFIGCONTAINER_FILE_SIZE];
};

void MagicObjConfigContainer_Open();
void MagicObjConfigContainer_Close();
QTaskType MagicObjConfigContainer_GetQTaskType();

// Loads the file under the parent (an empty container when it is missing or
// makes none) and releases the level ids of everything loaded.
QTask* MagicObjConfigContainer_Load(QTask* parent, const char* fileName);
// 1 when written.
int32_t MagicObjConfigContainer_Save(QTask* container, const char* fileName);
