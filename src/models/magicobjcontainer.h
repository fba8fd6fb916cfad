// Magic-object types and containers.
#pragma once

void MagicObjContainer_Open();
void MagicObjContainer_Close();
