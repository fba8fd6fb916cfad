// Magic-object configuration tasks.
#pragma once
#include "foundation/qtask.h"

struct ParameterEnumList;

void MagicObjConfig_Open();
void MagicObjConfig_Close();

ParameterEnumList* MagicObjConfig_GetTaskTypeEnumList();
QTaskEvent MagicObjConfig_GetUpdateTagItemsQTaskEvent();
