// Forests: placement, data file and tree search tree.
#pragma once

void Forest_Open();
void Forest_Close();

#include <cstdint>

// The task group of forests, for world query masks in which trees count.
uint32_t Forest_GetQTaskGroup();
