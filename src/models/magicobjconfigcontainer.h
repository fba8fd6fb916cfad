// Magic-object configuration tasks.
#pragma once
#include "foundation/qtask.h"

void MagicObjConfigContainer_Open();
void MagicObjConfigContainer_Close();

QTask* MagicObjConfigContainer_Load(QTask* parent, const char* fileName);
