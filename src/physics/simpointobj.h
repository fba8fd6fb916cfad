// Debris points.
#pragma once

void SimpointObj_Open();
void SimpointObj_Close();
