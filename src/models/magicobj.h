// Magic-object types and containers.
#pragma once
#include "foundation/qtask.h"

void MagicObj_Open();
void MagicObj_Close();

QTaskEvent MagicObj_GetParseMagicObjParametersEvent();
QTaskEvent MagicObj_GetGetMagicObjParameterSizeEvent();
QTaskEvent MagicObj_GetMagicObjEnterEvent();
