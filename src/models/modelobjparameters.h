// The save list shared by the model object types, and the load of a model
// object's saved pose.
#pragma once

struct ParameterList;

void ModelObjParameters_Open();
void ModelObjParameters_Close();

// The five save fields of every model object (tPos, tOrientation,
// tRelativeOrientation, tRelativePos, isRegisteredInWorldHack); derived types
// derive their own lists from it. Null outside the module's life.
ParameterList* ModelObj_GetSerializeParameterList();
