// Plane parts.
#pragma once

void Hatch_Open();
void Hatch_Close();
