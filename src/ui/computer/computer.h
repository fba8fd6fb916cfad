// Map computer and its menus.
#pragma once

void Computer_Open();
void Computer_Close();
