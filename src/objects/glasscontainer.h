// The level's registry of glass panes: it names every pane by its place in
// the task tree, runs the panes once per tick through "GlassRun" and carries
// their state through save games as "GlassContainer" script calls.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QHashTable;
struct QVector;
struct ScriptArgs;

constexpr int32_t GLASSKEY_SIZE = 256;  // with the terminating zero

struct GlassContainer {
    QTask tQTask;
    QVector* ptPanes;            // order not kept on removal
    QHashTable* ptRestoreTable;  // key -> saved state + 1 while a save game is read
};

void GlassContainer_Open();
void GlassContainer_Close();
QTaskType GlassContainer_GetQTaskType();
QTaskEvent GlassContainer_GetGlassRunQTaskEvent();
// The level's container, or null.
QTask* GlassContainer_GetCurrent();

// Creates the container under the level's root task when there is none and
// appends the pane; the key is built into a module buffer that the next
// registration overwrites. Empty while the module is closed.
const char* GlassContainer_RegisterGlass(QTask* pane);
void GlassContainer_RemoveGlass(QTask* pane, const char* key);

// The task's place among the parent's children; -1 when it is not there.
int32_t GlassContainer_GetChildIndex(const QTask* task, const QTask* parent);
// The pane's path key into buffer (GLASSKEY_SIZE bytes): the pane's place, then
// every unnumbered task on the way up from its owner, ending at the first task
// with a level id. A longer key is cut with a warning.
void GlassContainer_MakeHashKey(char* buffer, QTask* pane);
