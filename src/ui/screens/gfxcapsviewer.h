// Graphics-capabilities viewer: an editor object that answers "PrintQTaskInfo"
// with the render back end's description of what it can do.
#pragma once

#include "foundation/qtask.h"

constexpr int32_t GFXCAPSVIEWER_TEXT_SIZE = 10004;

void GFXCapsViewer_Open();
void GFXCapsViewer_Close();

QTaskType GFXCapsViewer_GetQTaskType();
// Context: a const char** set to the capability text (empty when the active
// render mode has no capability query).
void* GFXCapsViewer_PrintQTaskInfoHandler(QTask* task, void* context);
