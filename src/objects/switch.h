// Switch.
#pragma once

void Switch_Open();
void Switch_Close();
