// Trees as world objects: no type is registered and nothing is drawn.
#pragma once

#include "foundation/qtask.h"

void TreeQObj_Open();
void TreeQObj_Close();
void* TreeQObj_EnterHandler(QTask* task, void* context);
void* TreeQObj_DrawHandler(QTask* task, void* context);
