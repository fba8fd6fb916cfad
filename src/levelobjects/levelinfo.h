// The plain level information task: a type without behaviour or fields.
#pragma once
#include "foundation/qtask.h"

QTaskType LevelInfo_GetQTaskType();

void LevelInfo_Open();
void LevelInfo_Close();
