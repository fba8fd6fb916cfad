// Sub-levels: tasks whose children are built by running another task file,
// so that a level can include a shared piece of level. Saved without their
// children: they are rebuilt from the file at every load.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t SUBLEVEL_FILENAME_SIZE = 256;
// Sub-level files nest at most this deep; a deeper one stays empty.
constexpr int32_t SUBLEVEL_MAX_DEPTH = 8;

struct SubLevel {
    QTask tQTask;
    char zFileName[SUBLEVEL_FILENAME_SIZE];
};

QTaskType SubLevel_GetQTaskType();

void SubLevel_Open();
void SubLevel_Close();
