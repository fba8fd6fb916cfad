// Light sources and dynamic lights.
#pragma once

void DynCubeLight_Open();
void DynCubeLight_Close();
