// Edit variables.
#pragma once

void EditVariable_Open();
void EditVariable_Close();
