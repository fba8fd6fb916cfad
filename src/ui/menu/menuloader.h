// Menu loader.
#pragma once

void MenuLoader_Open();
void MenuLoader_Close();
