// Mine field.
#pragma once
#include "foundation/qtask.h"

void MineField_Open();
void MineField_Close();
QTaskType MineField_GetQTaskType();
