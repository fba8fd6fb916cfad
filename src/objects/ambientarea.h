// Ambient area.
#pragma once

void AmbientArea_Open();
void AmbientArea_Close();
