// Camera tasks.
#pragma once

#include "foundation/qtask.h"

// STAND-IN: the camera tasks' own record replaces this bare header; types
// derived from "CamTask" embed it first.
struct CamQTask {
    QTask tQTask;
};

void CamQTask_Open();
void CamQTask_Close();
QTaskType CamQTask_GetQTaskType();
