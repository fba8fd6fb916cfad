// Computer level objects: highlights, limit and objectives.
#pragma once

void DefineComputerLimit_Open();
void DefineComputerLimit_Close();
