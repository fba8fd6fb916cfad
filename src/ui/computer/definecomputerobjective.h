// Computer level objects: highlights, limit and objectives.
#pragma once

void DefineComputerObjective_Open();
void DefineComputerObjective_Close();
