// Menu items.
#pragma once

void MenuItem_Open();
void MenuItem_Close();
