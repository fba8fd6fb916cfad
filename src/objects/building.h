// Building.
#pragma once

void Building_Open();
void Building_Close();
