// Camera keys.
#pragma once

void EditCamera_Open();
void EditCamera_Close();
