// Editor-visible object base: the abstract base type of level-logic objects
// that exist in the level but not in the world's cube tree.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

QTaskType EditorRigidObj_GetQTaskType();
// The editing tools' question whether a task is displayed: never.
void* EditorRigidObj_IsDisplayedHandler(QTask* task, void* context);

void EditorRigidObj_Open();
void EditorRigidObj_Close();
