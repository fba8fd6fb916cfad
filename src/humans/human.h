// Human type and record.
#pragma once
#include "foundation/qtask.h"

void Human_Open();
void Human_Close();

QTaskEvent Human_GetUpdateAfterCarryOverQTaskEvent();
void Human_LockChannel(QTask* human);
void Human_UnlockChannel(QTask* human);
// Leaves the name as it is until the face variants exist.
void Human_MakeRandomFaceModel(char* modelName);
