// Save-game serialisation of task trees.
#pragma once

void ModelObjParameters_Open();
void ModelObjParameters_Close();
