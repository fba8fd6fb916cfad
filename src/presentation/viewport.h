// Viewport ids and depth classes.
#pragma once
#include <cstdint>

constexpr int32_t VIEWPORT_IDS = 8;

void Viewport_Open();
void Viewport_Close();
// Called when the first viewport task is made and the last one deleted.
void Viewport_Init();
void Viewport_DeInit();

// The lowest free id, stored in *id and returned; a ninth id at once is fatal.
int32_t Viewport_AllocID(int32_t* id);
// An id out of range is ignored.
void Viewport_FreeID(int32_t id);
void Viewport_SetActiveID(int32_t id);
int32_t Viewport_GetActiveID();

// The draw priority of a view depth: 0 up to 1.0, then 8 more per doubling.
int32_t Viewport_GetLogZ(float depth);
