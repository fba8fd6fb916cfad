// Computer level objects: highlights, limit and objectives.
#pragma once

void ComputerHilight_Open();
void ComputerHilight_Close();
