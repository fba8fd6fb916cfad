// Enumerated parameter types.
#pragma once

void ParameterEnumList_Open();
void ParameterEnumList_Close();
