/*
 * Task notes are inert here; opening and closing the level only handles its parameter types.
 */
#include "game/level.h"

const char* Level_GetQTaskNote(QTask*) { return ""; }
void Level_SetQTaskNote(QTask*, const char*) {}
void Level_DeleteQTaskNote(QTask*) {}

void Level_Open() { Level_OpenParameterTypes(); }
void Level_Close() { Level_CloseParameterTypes(); }
