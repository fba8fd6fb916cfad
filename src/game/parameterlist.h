// Parameter lists and the parameter-type registry.
#pragma once

void ParameterList_Open();
void ParameterList_Close();
